#pragma once

#include "records/DevicePolicy.h"
#include "records/RetentionRecords.h"
#include "records/ShareRecords.h"

#include "core/DescribedError.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vigilex {

struct AgentContext;
class FolderRetentionService;
class NetworkShareMonitor;
class PolicyEngine;
class UserDefaults;

// The settings file: this computer's console set-up carried to another computer. It holds the console's and
// the agent routine's user defaults, the policy library ("policies.json"), and this computer's own clean-up
// rules and network shares. It never holds a password, a password hash, the fleet secret or a share
// password.
//
// Stateless operations, main thread only: export (build and encode), decode, import.
class SettingsTransferService
{
public:
    // The carried user defaults, each optional: an absent value is neither written to the file nor
    // imported.
    struct Preferences
    {
        std::optional<bool> lowDataMode;
        std::optional<QString> alertScope;
        std::optional<QString> photographer;
        std::optional<QString> eventcode;
        std::optional<bool> workflowShowSoftware;
        std::optional<bool> workflowShowUpdates;
        std::optional<bool> workflowShowInstalledApps;
        std::optional<bool> workflowShowPolicies;
        std::optional<bool> workflowShowPolicyManager;
        std::optional<bool> workflowShowEnforcementLog;
        std::optional<bool> workflowShowFolderCleanup;
        std::optional<bool> workflowShowNetworkShares;
        std::optional<bool> workflowShowFleetManagement;
        std::optional<bool> hideWindowAtLaunch;
        std::optional<bool> autoStartServices;
        std::optional<bool> autoRestartServices;
        std::optional<bool> scheduledRestartEnabled;
        std::optional<qint64> scheduledRestartHour;
        std::optional<qint64> scheduledRestartMinute;
        std::optional<qint64> scheduledRestartDays;
        std::optional<bool> autoLockOnLaunch;
        std::optional<QMap<QString, QString>> pinnedVersions;

        bool operator==(const Preferences &) const = default;
    };

    struct SettingsSnapshot
    {
        qint64 formatVersion = 1;
        std::optional<QDateTime> exportedAt;
        std::optional<QString> appVersion;
        Preferences preferences;
        std::vector<DevicePolicy> policies;
        std::vector<RetentionRule> retentionRules;
        std::vector<MonitoredShare> monitoredShares;

        bool operator==(const SettingsSnapshot &) const = default;
    };

    // What went wrong; description() is the text shown after "Export failed: " or "Import failed: ".
    class TransferError : public DescribedError
    {
    public:
        enum class Kind {
            unreadableFile,      // "The file could not be read."
            notASettingsFile,    // "This isn't a QUAV Vigilex settings file."
            fileTooLarge,        // the chosen file is larger than any settings file
            policiesUnreadable,  // export: policies.json exists but cannot be read or decoded
            notWritten,          // export or import: a file could not be written (which one in the text)
            preferencesNotSaved, // import: the files were imported, the user defaults could not be saved
        };
        TransferError(Kind kind, const QString &description);
        explicit TransferError(Kind kind);
        Kind kind() const { return m_kind; }

        static QString text(Kind kind);

    private:
        Kind m_kind;
    };

    // The services an export or import reads and changes.
    struct Services
    {
        const AgentContext &agent;
        PolicyEngine &policyEngine;
        FolderRetentionService &folderRetention;
        NetworkShareMonitor &shareMonitor;
    };

    // The largest file import reads.
    static constexpr qint64 maximumFileSize = 16 * 1024 * 1024;

    // The carried user defaults as they stand, with the values of absent keys that every reader sees.
    static Preferences readPreferences(const AgentContext &agent);
    // Writes the present members, in table order; empty account or location texts remove their keys.
    // Returns whether every write reached the defaults file.
    static bool writePreferences(const AgentContext &agent, const Preferences &preferences);

    // This computer's snapshot, exported now. Throws TransferError (policiesUnreadable) when policies.json
    // exists but cannot be read: an empty list would wipe the policies of whoever imports the file.
    static SettingsSnapshot snapshot(const Services &services);
    // snapshot() encoded.
    static QByteArray exportSnapshot(const Services &services);
    // Pretty-printed JSON with sorted keys; exportedAt as ISO 8601 UTC text with whole seconds.
    static QByteArray encode(const SettingsSnapshot &snapshot);
    // Throws TransferError (notASettingsFile) for anything that is not a settings file.
    static SettingsSnapshot decode(const QByteArray &bytes);

    // Writes exported bytes to the chosen file, readable by its owner only. Throws TransferError
    // (notWritten).
    static void writeExportFile(const QString &path, const QByteArray &bytes);
    // The bytes of a file chosen for import. Throws TransferError (unreadableFile, fileTooLarge).
    static QByteArray readImportFile(const QString &path);

    // Applies a snapshot to this computer and returns the summary ("Imported <n> policies, <m> cleanup
    // rules, <k> network shares."), followed by the preferences that were left out because their values are
    // impossible. The three lists are written first and all or none of them take effect; then the
    // preferences. Share passwords of shares that no longer exist are deleted only once the new shares are
    // saved; a password still used by a share of the file, of its policies or of the active policy stays.
    // When the account changes, the fleet pairing's status flags are cleared.
    // With PolicyPart::keep the policy library is left as it is (the policies are locked by their password)
    // and the summary says so instead of counting the file's policies.
    // Throws TransferError: notWritten (nothing changed) or preferencesNotSaved (the lists were imported).
    enum class PolicyPart { replace, keep };
    static QString importSnapshot(const SettingsSnapshot &snapshot, const Services &services,
                                  PolicyPart policyPart = PolicyPart::replace);
    // The sentence the summary ends with when the policies were kept.
    static inline const QString policiesKeptText =
        QStringLiteral("Policies were not imported: they are locked by the Policy Password. Unlock them in the Policy "
                       "Manager, then import again to replace them.");

    // The names of the preferences whose values no reader could use (a restart hour outside 0-23, a minute
    // outside 0-59, a day mask outside 0-127); import leaves them out.
    static QStringList impossiblePreferences(const Preferences &preferences);
};

} // namespace vigilex
