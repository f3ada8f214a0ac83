#pragma once

#include "agent/AgentContext.h"
#include "core/ServiceLoop.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

// The two access grants the agent needs and their checks.
//
// App Management is the right to change other applications' bundles. It is found by a test write: an
// empty file "Contents/.quav-vigilex-permission-probe" created in another app bundle under the apps
// folders (the system one, then the user's) and removed at once. A write refused with EACCES, EPERM or
// EROFS is a refusal of the system; any other failure (no Contents folder, not a bundle, ...) tells
// nothing and passes on to the next bundle.
//
// Full Disk Access is read access to the folders the agent must read: the Desktop, Documents and the
// shared folder. It is granted when every one of them that exists can be listed.
//
// This system has no code signatures: the application's own signature always counts as valid.
class SystemPermissions : public QObject
{
    Q_OBJECT
public:
    enum class Status { granted, denied, unknown };
    Q_ENUM(Status)

    // A place a probe was refused: the folder or bundle, and the error number of the refusal.
    struct Refusal
    {
        QString path;
        int error = 0;
        bool operator==(const Refusal &) const = default;
    };

    // The anchors of the two grants' help (openSystemSettings).
    static inline const QString appManagementAnchor = QStringLiteral("Privacy_AppBundles");
    static inline const QString fullDiskAccessAnchor = QStringLiteral("Privacy_AllFiles");
    // The file the App Management test write creates inside another bundle.
    static inline const QString probeFileName = QStringLiteral("Contents/.quav-vigilex-permission-probe");
    // The bundle identifier used when the program has none.
    static inline const QString fallbackBundleId = QStringLiteral("com.morvane.QUAV-Vigilex");

    // Shows the help for a grant (the console's window); the anchor names the grant.
    using SettingsOpener = std::function<void(const QString &anchor)>;

    // Both statuses unknown, no detail texts, no signature problem, the launch question not yet asked,
    // no grant watch.
    explicit SystemPermissions(const AgentContext &context, QObject *parent = nullptr);
    ~SystemPermissions() override;

    Status appManagement() const { return m_appManagement; }
    Status fullDiskAccess() const { return m_fullDiskAccess; }
    const std::optional<QString> &appManagementDetail() const { return m_appManagementDetail; }
    const std::optional<QString> &fullDiskAccessDetail() const { return m_fullDiskAccessDetail; }
    // Always none here: there are no code signatures to be damaged.
    const std::optional<QString> &signatureProblem() const { return m_signatureProblem; }
    // Every bundle whose test write the system refused at the last probe, in probe order (empty when App
    // Management was confirmed before and not probed).
    const std::vector<Refusal> &appManagementRefusals() const { return m_appManagementRefusals; }
    // Every folder to read that could not be listed at the last check.
    const std::vector<Refusal> &fullDiskAccessRefusals() const { return m_fullDiskAccessRefusals; }
    // The folders the test write looks in and the folders that must be readable, in check order.
    QStringList appRoots() const;
    QStringList foldersToRead() const;

    // Whether the main window's launch-time permission prompt ran in this run (memory only).
    bool launchAskCompleted() const { return m_launchAskCompleted; }
    void setLaunchAskCompleted(bool completed);

    // The grant watch: replaced by each start, left in place (not running) when it ends by itself; null
    // before the first start.
    ServiceLoop *grantWatchTask() const { return m_grantWatchTask; }

    // Refreshes both statuses, their detail texts and the signature problem, and logs the summary line
    // in category "permissions". App Management is not probed while it is confirmed from before.
    void check();
    // Probes App Management only, whatever the confirmed flag says; no log line.
    void recheckAppManagement();

    // Shows the help for the grant the anchor names (appManagementAnchor or fullDiskAccessAnchor) and
    // starts the grant watch. Any other anchor does nothing.
    void openSystemSettings(const QString &anchor);
    // (Re)starts the grant watch: a check every 3 seconds, at most 40, ending early once both grants are
    // in force.
    void startGrantWatch();
    // Returns at once; on the next turn logs the repair, checks again and shows the Full Disk Access help
    // (with a new grant watch). There are no privacy entries to reset on this system, and nothing is run
    // with administrator rights.
    void repairPermissions();

    // Where openSystemSettings shows its help; none set shows nothing (the watch still runs).
    void setSettingsOpener(SettingsOpener opener) { m_settingsOpener = std::move(opener); }

    // "granted", "denied", "unknown".
    static QString statusText(Status status);
    // The summary line's words: "granted", "denied", "unconfirmed".
    static QString logWord(Status status);

Q_SIGNALS:
    // Any status, detail, refusal or the signature problem changed.
    void changed();
    // A check (or App Management re-check) finished, whatever it found.
    void checked();
    void grantWatchTaskChanged();
    void launchAskCompletedChanged(bool completed);

private:
    // One check of the grant watch; ends the watch once both grants are in or after the last check.
    QCoro::Task<NextPass> grantWatchPass(CancelToken token);
    struct Finding
    {
        Status status = Status::unknown;
        QString detail;
        std::vector<Refusal> refusals;
    };

    QString bundleIdentifier() const;
    Finding checkFullDiskAccess() const;
    Finding appManagementStatus() const;
    Finding probeAppManagementByTestWrite() const;
    void applyAppManagement(const Finding &finding);
    void setAppManagement(Status status, std::optional<QString> detail, std::vector<Refusal> refusals);
    void setFullDiskAccess(Status status, std::optional<QString> detail, std::vector<Refusal> refusals);
    void setSignatureProblem(std::optional<QString> problem);

    const AgentContext &m_context;
    Status m_appManagement = Status::unknown;
    Status m_fullDiskAccess = Status::unknown;
    std::optional<QString> m_appManagementDetail;
    std::optional<QString> m_fullDiskAccessDetail;
    std::optional<QString> m_signatureProblem;
    std::vector<Refusal> m_appManagementRefusals;
    std::vector<Refusal> m_fullDiskAccessRefusals;
    bool m_launchAskCompleted = false;
    QPointer<ServiceLoop> m_grantWatchTask;
    // Checks made by the current grant watch.
    int m_grantWatchChecks = 0;
    SettingsOpener m_settingsOpener;
};

// The error number of a refusal: EACCES, EPERM and EROFS (a read-only file system refuses every write).
bool isPermissionDenialErrno(int errorNumber);
// The POSIX error number an exception carries: a std::system_error (std::filesystem errors included) of
// the generic or system category, found in the exception itself or, through std::nested_exception, in
// the one it wraps; none when there is no such cause.
std::optional<int> posixErrno(const std::exception &error);
// Whether an error is the operating system refusing to read or write: its POSIX error number is a denial.
bool isPermissionDenial(const std::exception &error);
bool isPermissionDenial(const std::exception_ptr &error);
// "errno <n> — <the system's message for n>".
QString describeError(int errorNumber);

} // namespace vigilex
