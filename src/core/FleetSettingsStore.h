#pragma once

#include "core/UserDefaults.h"
#include "platform/Clock.h"
#include "records/AlertMuteRecords.h"
#include "records/CommandRecords.h"

#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

namespace vigilex {

// Where software updates look for installed applications. Stored as its raw value under "updateSearchScope".
enum class UpdateSearchScope { applicationsFolder, entireMachine };

inline std::span<const RawValue<UpdateSearchScope>> rawValues(UpdateSearchScope)
{
    static constexpr RawValue<UpdateSearchScope> table[] = {
        {UpdateSearchScope::applicationsFolder, "applicationsFolder"},
        {UpdateSearchScope::entireMachine, "entireMachine"},
    };
    return table;
}

// The one settings store of the program, over the program's user defaults; main thread only.
//
// It keeps no copy of anything: every accessor reads the defaults when called and every change is written
// back at once. Other components read and write their own keys through defaults().
//
// JSON values kept here ("vigilex_suppressedSerials", "vigilex_locationNotificationRules",
// "vigilex_scheduledActions", "vigilex_activeRemoteMessage") are data values holding compact JSON in the
// file key style (dates as 2001-epoch seconds). They are read leniently: a missing or undecodable value
// reads as an empty list or no message (one bad entry loses the whole list), and reading never rewrites
// it, except the one-time migration of the legacy mute list (an array of serial strings).
class FleetSettingsStore
{
public:
    // Keys of the seven reporting and management switches (registered defaults).
    static inline const QString fleetReportingEnabledKey = QStringLiteral("fleetReportingEnabled");
    static inline const QString systemHealthReportingKey = QStringLiteral("systemHealthReporting");
    static inline const QString appStateReportingKey = QStringLiteral("appStateReporting");
    static inline const QString appManagementEnabledKey = QStringLiteral("appManagementEnabled");
    static inline const QString foregroundAppReportingKey = QStringLiteral("foregroundAppReporting");
    static inline const QString sensitiveTelemetryEnabledKey = QStringLiteral("sensitiveTelemetryEnabled");
    static inline const QString remoteCommandsEnabledKey = QStringLiteral("remoteCommandsEnabled");
    // Agent switches that count as on while absent.
    static inline const QString autoStartServicesKey = QStringLiteral("vigilex_autoStartServices");
    static inline const QString autoRestartServicesKey = QStringLiteral("vigilex_autoRestartServices");
    static inline const QString keepAliveAgentEnabledKey = QStringLiteral("vigilex_keepAliveAgentEnabled");
    static inline const QString updateSearchScopeKey = QStringLiteral("updateSearchScope");
    // JSON values.
    static inline const QString suppressionsKey = QStringLiteral("vigilex_suppressedSerials");
    static inline const QString locationRulesKey = QStringLiteral("vigilex_locationNotificationRules");
    static inline const QString scheduledActionsKey = QStringLiteral("vigilex_scheduledActions");
    static inline const QString activeRemoteMessageKey = QStringLiteral("vigilex_activeRemoteMessage");
    // The fleet server's base URL (an origin followed by "/api"); the environment variable
    // VIGILEX_FLEET_URL overrides it.
    static inline const QString fleetServerURLKey = QStringLiteral("vigilex_fleetServerURL");
    // The app lock's switch and the prefix of its recovery codes.
    static inline const QString autoLockOnLaunchKey = QStringLiteral("autoLockOnLaunch");
    static inline const QString recoveryCodePrefixKey = QStringLiteral("vigilex_recoveryCodePrefix");
    // Keys other components keep through defaults().
    static inline const QString photographerKey = QStringLiteral("vigilex_photographer");
    static inline const QString hideWindowAtLaunchKey = QStringLiteral("vigilex_hideWindowAtLaunch");
    static inline const QString didApplyDefaultLoginItemKey = QStringLiteral("vigilex_didApplyDefaultLoginItem");
    static inline const QString eventCodeKey = QStringLiteral("vigilex_eventcode");
    // Names the administrator gave machines on this computer: a dictionary from serial to name.
    static inline const QString machineNameOverridesKey = QStringLiteral("vigilex_machineNameOverrides");
    static inline const QString alertScopeKey = QStringLiteral("vigilex_alert_scope");
    // Agent switches read by the services.
    // The console sidebar's page rows (true when absent) and its focus on this computer (false when absent).
    static inline const QString workflowShowSoftwareKey = QStringLiteral("workflow_showSoftware");
    static inline const QString workflowShowUpdatesKey = QStringLiteral("workflow_showUpdates");
    static inline const QString workflowShowInstalledAppsKey = QStringLiteral("workflow_showInstalledApps");
    static inline const QString workflowShowPoliciesKey = QStringLiteral("workflow_showPolicies");
    static inline const QString workflowShowPolicyManagerKey = QStringLiteral("workflow_showPolicyManager");
    static inline const QString workflowShowEnforcementLogKey = QStringLiteral("workflow_showEnforcementLog");
    static inline const QString workflowShowFolderCleanupKey = QStringLiteral("workflow_showFolderCleanup");
    static inline const QString workflowShowNetworkSharesKey = QStringLiteral("workflow_showNetworkShares");
    static inline const QString workflowShowFleetManagementKey = QStringLiteral("workflow_showFleetManagement");
    static inline const QString workflowFocusThisMacKey = QStringLiteral("workflow_focusThisMac");
    static inline const QString lowDataModeKey = QStringLiteral("lowDataMode");
    static inline const QString agentModeKey = QStringLiteral("agentMode");
    // App Management was once found granted (false while absent): the permission check trusts it.
    static inline const QString appManagementConfirmedKey = QStringLiteral("vigilex.appManagementConfirmed");
    // The policy engine's two remembered moments, as seconds since 1970 (0 while absent): the start of
    // the last scheduled-restart warning and the last successful policy sync.
    static inline const QString lastPolicyRestartKey = QStringLiteral("lastPolicyRestart");
    static inline const QString lastPolicySyncTimestampKey = QStringLiteral("lastPolicySyncTimestamp");
    // The last self-update attempt (JSON data), kept until the build it installs runs.
    static inline const QString selfUpdateAttemptKey = QStringLiteral("vigilex_selfUpdateAttempt");
    // The daily restart of the settings: switch, local hour and minute, days (a Weekdays mask), and when the
    // schedule last started a restart (seconds since 1970).
    static inline const QString scheduledRestartEnabledKey = QStringLiteral("scheduledRestartEnabled");
    static inline const QString scheduledRestartHourKey = QStringLiteral("scheduledRestartHour");
    static inline const QString scheduledRestartMinuteKey = QStringLiteral("scheduledRestartMinute");
    static inline const QString scheduledRestartDaysKey = QStringLiteral("scheduledRestartDays");
    static inline const QString lastScheduledRestartKey = QStringLiteral("lastScheduledRestart");
    // Bundle identifier -> the only version updates may install (a dictionary of texts).
    static inline const QString pinnedVersionsKey = QStringLiteral("pinnedVersions");
    // When an application's scheduled update is due (seconds since 1970): the prefix, then the bundle id.
    static inline const QString scheduledUpdateKeyPrefix = QStringLiteral("scheduledUpdate_");
    static QString scheduledUpdateKey(const QString &bundleId) { return scheduledUpdateKeyPrefix + bundleId; }

    // A store over the given defaults and clock (both must outlive it). The program builds one, over its
    // own defaults, and hands it on.
    FleetSettingsStore(UserDefaults &defaults, Clock &clock);

    UserDefaults &defaults() const { return m_defaults; }
    Clock &clock() const { return m_clock; }

    // Registers the seven switch defaults in the registration domain (never written to the file).
    void registerDefaults();

    // True while the key is absent; otherwise the stored value read as a Boolean.
    bool autoStartServices() const;
    bool autoRestartServices() const;
    bool keepAliveAgentEnabled() const;
    // Low-data mode stretches the services' periods (false while absent).
    bool lowDataMode() const;
    // This machine runs as an unattended agent (false while absent).
    bool agentMode() const;

    // Exactly "applicationsFolder" gives applicationsFolder; anything else, or nothing, entireMachine.
    UpdateSearchScope updateSearchScope() const;

    // Stores any value under a key; an invalid QVariant removes the key.
    void set(const QString &key, const QVariant &value);

    // ---- Machine mutes ----
    // The stored mutes; a legacy array of serials is migrated once (indefinite mutes created now, rewritten
    // in the JSON form).
    std::vector<AlertSuppression> suppressions();
    void setSuppressions(const std::vector<AlertSuppression> &suppressions);
    // Mutes one machine: drops its earlier mutes and appends a new one created now.
    void suppress(const QString &serial, AlertSuppression::Duration duration);
    void removeSuppression(const QString &serial);
    // Keeps the mutes in force; writes only when something was dropped.
    void pruneExpiredSuppressions();
    QSet<QString> activeSuppressedSerials();
    // The first mute in force for the serial.
    std::optional<AlertSuppression> activeSuppression(const QString &serial);

    // ---- Location rules ----
    std::vector<LocationNotificationRule> locationRules() const;
    void setLocationRules(const std::vector<LocationNotificationRule> &rules);
    std::optional<LocationNotificationRule> locationRule(const QString &locationCode) const;
    // Replaces the location's rule (moving it to the end), or removes it when the rule is neither muted
    // now nor switches any category off.
    void upsertLocationRule(const LocationNotificationRule &rule);
    // Ends timed location mutes whose time is up and drops rules left with nothing in them.
    void pruneExpiredLocationRules();

    // ---- Scheduled actions ----
    std::vector<ScheduledDeviceAction> scheduledActions() const;
    void setScheduledActions(const std::vector<ScheduledDeviceAction> &actions);
    void removeScheduledAction(const QUuid &id);

    // ---- Version pins ----
    // The stored pins; empty when absent or when the value is not a dictionary of texts.
    QMap<QString, QString> pinnedVersions() const;
    void setPinnedVersions(const QMap<QString, QString> &pins);

    // ---- Administrator message ----
    std::optional<RemoteMessage> activeRemoteMessage() const;
    // No message removes the key.
    void setActiveRemoteMessage(const std::optional<RemoteMessage> &message);

private:
    bool absentIsTrue(const QString &key) const;
    QDateTime now() const { return m_clock.now(); }

    UserDefaults &m_defaults;
    Clock &m_clock;
};

} // namespace vigilex
