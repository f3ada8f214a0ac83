#pragma once

#include "credentials/Clock.h"
#include "credentials/CredentialSchedule.h"
#include "credentials/CredentialSet.h"
#include "credentials/CredentialStorage.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace morvane {

// One folder that the scan visits.
struct CredentialScanLocation
{
    QUrl url;
    bool recursive = false;
    bool operator==(const CredentialScanLocation &) const = default;
};

// Audit event names raised by the manager.
namespace AuditEvent {
inline const QString credentialSetAdded = QStringLiteral("credentialSetAdded");
inline const QString credentialSetUpdated = QStringLiteral("credentialSetUpdated");
inline const QString credentialSetDeleted = QStringLiteral("credentialSetDeleted");
inline const QString credentialActiveSetChanged = QStringLiteral("credentialActiveSetChanged");
inline const QString seasonScheduleAdded = QStringLiteral("seasonScheduleAdded");
inline const QString seasonScheduleDeleted = QStringLiteral("seasonScheduleDeleted");
inline const QString credentialSetTested = QStringLiteral("credentialSetTested");
} // namespace AuditEvent

// The owner of this machine's upload-account credential sets and season schedules.
//
// Holds both lists as observable state (the *Changed signals fire on every assignment), keeps them and
// its bookkeeping in a CredentialStorage under keys prefixed "morvane_credentials_", imports
// credentials files from the Desktop, Documents, Documents/Credentials and the shared Morvane folder,
// answers which set is in force on a date, applies the administrator's changes (each raised as an
// audit event) and runs its own one-shot rescan timer. Main thread only.
class CredentialManager final : public QObject
{
    Q_OBJECT
public:
    struct TestResult
    {
        bool success = false;
        std::optional<QString> error;
        bool operator==(const TestResult &) const = default;
    };

    struct ActiveCredentials
    {
        QString account;
        QString location;
        bool operator==(const ActiveCredentials &) const = default;
    };

    // (level, message); the package logs only at "info".
    using Logger = std::function<void(const QString &level, const QString &message)>;
    // (event, message)
    using AuditLogger = std::function<void(const QString &event, const QString &message)>;
    using DesktopURLProvider = std::function<std::optional<QUrl>()>;
    using DesktopURLCleanup = std::function<void(const QUrl &)>;

    static inline const QString keyPrefix = QStringLiteral("morvane_credentials_");
    // Settings of the partner test upload (stored under keyPrefix + these names).
    static inline const QString partnerUploadOriginKey = QStringLiteral("partnerUploadOrigin");
    static inline const QString partnerKeyPasswordKey = QStringLiteral("partnerKeyPassword");
    static inline const QString defaultPartnerUploadOrigin = QStringLiteral("https://upload.morvane.com");
    static inline const QString defaultPartnerKeyPassword = QStringLiteral("7d41b3e6");

    // Keeps its values in `storage` (required: a null one throws std::invalid_argument) and loads the
    // stored ones; takes its time from `clock`, which must outlive the manager.
    CredentialManager(std::shared_ptr<CredentialStorage> storage, Clock &clock, QObject *parent = nullptr);
    ~CredentialManager() override;

    // --- Published state -------------------------------------------------------------------------
    const QList<CredentialSet> &currentSets() const { return m_currentSets; }
    // Does not store the list.
    void setCurrentSets(QList<CredentialSet> sets);
    const QList<CredentialSchedule> &schedules() const { return m_schedules; }
    // Stores the schedules at once.
    void setSchedules(QList<CredentialSchedule> schedules);
    QString selectedPipeline() const { return m_selectedPipeline; }
    // Stores the value at once.
    void setSelectedPipeline(const QString &pipeline);

    // --- Configuration -----------------------------------------------------------------------------
    const Logger &logger() const { return m_logger; }
    void setLogger(Logger logger) { m_logger = std::move(logger); }
    const AuditLogger &auditLogger() const { return m_auditLogger; }
    void setAuditLogger(AuditLogger logger) { m_auditLogger = std::move(logger); }
    QTimeZone locationTimezone() const { return m_locationTimezone; }
    void setLocationTimezone(const QTimeZone &zone) { m_locationTimezone = zone; }
    const DesktopURLProvider &desktopURLProvider() const { return m_desktopURLProvider; }
    void setDesktopURLProvider(DesktopURLProvider provider) { m_desktopURLProvider = std::move(provider); }
    const QList<CredentialScanLocation> &additionalScanLocations() const { return m_additionalScanLocations; }
    void setAdditionalScanLocations(QList<CredentialScanLocation> locations)
    {
        m_additionalScanLocations = std::move(locations);
    }
    const DesktopURLCleanup &desktopURLCleanup() const { return m_desktopURLCleanup; }
    void setDesktopURLCleanup(DesktopURLCleanup cleanup) { m_desktopURLCleanup = std::move(cleanup); }

    const std::shared_ptr<CredentialStorage> &storage() const { return m_storage; }
    Clock &clock() const { return m_clock; }

    // --- Rescan timer ------------------------------------------------------------------------------
    // True while a rescan timer is held.
    bool isScannerRunning() const { return m_timer != nullptr; }
    // Drops a pending timer, scans (not forced), schedules the next scan, logs "Credential scanner started".
    void startScanner();
    void stopScanner();
    // One-shot rescan: 3600 s when sets exist, 30 s when none.
    void scheduleNextScan();

    // --- Folders -----------------------------------------------------------------------------------
    // The user's real home (a sandbox container path /Users/<name>/Library/Containers/... maps to /Users/<name>).
    static QString realHomeDirectory();
    static QString realHomeDirectory(const QString &homeDirectory);
    // The XDG Desktop folder (user-dirs.dirs), else <real home>/Desktop.
    static QUrl defaultDesktopURL();
    // The XDG Documents folder (user-dirs.dirs), else <real home>/Documents.
    static QUrl defaultDocumentsURL();
    // Documents (not recursive), Documents/Credentials (not recursive), the shared Morvane folder (recursive).
    static QList<CredentialScanLocation> defaultScanLocations();
    // The shared credentials folder: $VIGILEX_MORVANE_SHARED_DIR, else $VIGILEX_SHARED_DIR/Morvane,
    // else /Users/Shared/Morvane.
    static QString sharedCredentialsFolder();

    // --- Stored values for other components ---------------------------------------------------------
    static QList<CredentialSet> storedCredentialSets(const CredentialStorage &storage);
    static QList<CredentialSchedule> storedSchedules(const CredentialStorage &storage);

    // --- Scan and parse ----------------------------------------------------------------------------
    // Imports the credentials files; returns the number of files imported.
    int scan(bool force);
    // The credentials files of a folder sorted by path, or nothing when the folder cannot be listed.
    static std::optional<QList<QUrl>> credentialFiles(const QUrl &folder, bool recursive);
    static std::optional<CredentialSet> parseCredentialsFile(const QUrl &file, const QString &setKey);
    // "credentials_Summer_2026.xml" -> "Summer_2026".
    static QString setKey(const QString &fileName);

    // --- Text utilities ----------------------------------------------------------------------------
    static std::optional<QString> tagValue(const QString &tag, const QString &text);
    // Characters as the user sees them: code points, a combining mark counting with the one before it.
    static qsizetype characterCount(const QString &text);
    static bool isValidLocation(const QString &location);
    static std::optional<QString> normalizedLocation(const QString &location);
    static QString xmlEscape(const QString &text);

    // --- The set in force --------------------------------------------------------------------------
    std::optional<CredentialSet> activeSet(const QDateTime &date) const;
    std::optional<QString> activeSetName(const QDateTime &date) const;
    std::optional<ActiveCredentials> activeCredentials(const QDateTime &date) const;
    // Over the values stored in `storage`, in `timeZone`; no fallback to the first set once schedules exist.
    static std::optional<CredentialSet> storedActiveSet(const QDateTime &date, const CredentialStorage &storage,
                                                        const QTimeZone &timeZone);

    // --- Mutations (each stores and raises one audit event) ------------------------------------------
    void upsertSet(const CredentialSet &set);
    void deleteSet(const QString &name);
    void choosePipeline(const QString &pipeline, const QString &setName);
    void addSchedule(const CredentialSchedule &schedule);
    void removeSchedule(const QUuid &id);

    // --- Partner test-connection upload --------------------------------------------------------------
    // Posts a connection test for the pair to <partner origin>/upload/ and reduces the answer to valid,
    // "Invalid credentials" or "Unexpected response"; transport failures give "Connection timed out" or
    // the error's text. Never throws. Runs on the calling thread's event loop with a network manager of
    // its own, so several tests may run at once and the manager may go away meanwhile (no audit then).
    QCoro::Task<TestResult> testConnection(QString account, QString location);
    // The partner service's origin (setting; https only, plain http allowed for loopback hosts).
    QString partnerUploadOrigin() const;
    bool setPartnerUploadOrigin(const QString &origin);
    // The key password sent with the test (setting; defaults to the service's published test value).
    QString partnerKeyPassword() const;
    bool setPartnerKeyPassword(const QString &password);
    // "<origin>/upload/" when the origin is acceptable (https, or http to a loopback host; no user
    // info, query or fragment; no path beyond "/"), else nothing.
    static std::optional<QUrl> partnerUploadURL(const QString &origin);
    // Time-out of one test: 15 s.
    std::chrono::milliseconds testConnectionTimeout() const { return m_testTimeout; }
    void setTestConnectionTimeout(std::chrono::milliseconds timeout) { m_testTimeout = timeout; }
    // Makes the network manager of one test (a plain one unless set); the test takes it over. For tests:
    // a manager that scripts its answers.
    using NetworkFactory = std::function<QNetworkAccessManager *()>;
    void setNetworkFactory(NetworkFactory factory) { m_networkFactory = std::move(factory); }

Q_SIGNALS:
    void currentSetsChanged();
    void schedulesChanged();
    void selectedPipelineChanged();

private:
    void loadStoredValues();
    void saveCredentialSets();
    void saveSchedules();
    void saveImportTimestamps();
    void savePipelineSelections();
    void saveSelectedPipeline();
    void log(const QString &message) const;
    void audit(const QString &event, const QString &message) const;

    std::shared_ptr<CredentialStorage> m_storage;
    Clock &m_clock;

    QList<CredentialSet> m_currentSets;
    QList<CredentialSchedule> m_schedules;
    QString m_selectedPipeline = QStringLiteral("kx5");
    QMap<QString, QString> m_pipelineSelections;
    std::unique_ptr<ScheduledCall> m_timer;
    quint64 m_timerGeneration = 0;
    QMap<QString, double> m_importTimestamps;
    Logger m_logger;
    AuditLogger m_auditLogger;
    QTimeZone m_locationTimezone = QTimeZone::systemTimeZone();
    DesktopURLProvider m_desktopURLProvider;
    QList<CredentialScanLocation> m_additionalScanLocations;
    DesktopURLCleanup m_desktopURLCleanup;
    std::chrono::milliseconds m_testTimeout = std::chrono::seconds(15);
    NetworkFactory m_networkFactory;
};

} // namespace morvane
