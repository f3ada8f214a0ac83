#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/alerts/AlertSink.h"
#include "agent/alerts/TelemetryReading.h"
#include "agent/alerts/TelemetryRules.h"
#include "agent/alerts/VigilexAlert.h"
#include "platform/Clock.h"
#include "records/AlertMuteRecords.h"
#include "records/RosterMachine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

class FleetAPIClient;
class FleetSettingsStore;
class SystemMonitor;

// The agent's alert hub, on the main thread: the alerts in force now (this machine's telemetry alerts,
// the fleet's silent machines, unavailable network shares), the recent history, the throttles of reports
// and notifications, the location codes learned for fleet machines, the rule limits and the push-token
// state. Nothing of it is stored: every launch starts afresh (machine mutes and location rules live in
// the settings store).
//
// Every property has a change signal. Writing a value equal to the current one notifies nobody, except
// that each replacement of activeAlerts by an evaluation, each resolve() and each offline check's
// recovery step notify even when nothing differs.
//
// What other services call:
//   start(monitor)                  the service host, each time it starts the services
//   raise(alert) / resolve(cat, t)  the network share monitor, when a share goes away / comes back
//   suppress(serial, duration)      the alerts page and the machine page (mute a machine)
//   checkOfflineMachines(roster, 2) the main window, every 1200 s
//   registerPushToken()             the application delegate after a token arrives; the settings
//   handleNotificationAuthorization the completion of the notification permission request
//   setCachedPushToken(token)       the application delegate
class AlertService : public QObject, public AlertSink
{
    Q_OBJECT
public:
    using AlertThresholds = vigilex::AlertThresholds;
    // Where the evaluation loop takes its readings from.
    using ReadingSource = std::function<TelemetryReading()>;

    // History length; the throttles' spans in seconds.
    static constexpr int historyLimit = 50;
    static constexpr qint64 reportIntervalSeconds = 300;
    static constexpr qint64 offlineReportIntervalSeconds = 14400;
    static constexpr int summaryNameLimit = 5;
    static inline const QString alertNotificationCategory = QStringLiteral("VIGILEX_ALERT");
    static inline const QString offlineNotificationCategory = QStringLiteral("VIGILEX_OFFLINE");
    static inline const QString offlineSummaryIdentifier = QStringLiteral("offline_summary");

    // Sets the start values; starts nothing.
    explicit AlertService(const AgentContext &context, QObject *parent = nullptr);

    // ---- State ----
    // The alerts in force now: the last evaluation's telemetry alerts first, then the offline and network
    // alerts in the order they were added.
    const QList<VigilexAlert> &activeAlerts() const { return m_activeAlerts; }
    // Recorded alerts, newest first, at most 50.
    const QList<VigilexAlert> &alertHistory() const { return m_alertHistory; }
    FleetSettingsStore &settings() const;
    // This machine's serial: of its own alerts and of its reports.
    const QString &serial() const { return m_context.serial; }
    FleetAPIClient &api() const;
    // The push token in lower-case hexadecimal, as last delivered in this run.
    const std::optional<QString> &cachedPushToken() const { return m_cachedPushToken; }
    void setCachedPushToken(std::optional<QString> token);
    // The fleet server accepted the cached token in this run.
    bool pushTokenRegistered() const { return m_pushTokenRegistered; }
    // The evaluation loop's task.
    ServiceTask *task() const { return m_task; }
    // The monitor whose readings the loop evaluates.
    SystemMonitor *monitor() const;
    // Throttle key ("<category>_<severity>") -> when an alert with that key was last recorded.
    const QMap<QString, QDateTime> &lastReported() const { return m_lastReported; }
    // Fleet serial -> when its offline alert was last reported to the fleet server.
    const QMap<QString, QDateTime> &lastOfflineNotified() const { return m_lastOfflineNotified; }
    // Fleet serial -> location code, learned at each offline check.
    const QMap<QString, QString> &serialLocationCodes() const { return m_serialLocationCodes; }
    const AlertThresholds &thresholds() const { return m_thresholds; }
    void setThresholds(const AlertThresholds &thresholds);

    // ---- The evaluation loop ----
    // The loop evaluates this monitor's latest reading.
    void setSystemMonitor(SystemMonitor *monitor);
    // The loop evaluates the readings of any source (none: empty readings).
    void setReadingSource(ReadingSource source);
    // Unless the task exists: a loop that sleeps 30 s (300 s in low-data mode, read before each sleep) and
    // then evaluates the latest reading, until stopped. The first evaluation thus comes one interval after
    // the start.
    void start();
    // Cancels and clears the evaluation loop's task.
    void stop();
    // Rebuilds the telemetry alerts of activeAlerts from `reading` (keeping the offline and network
    // alerts, after the new ones) and records the new ones through recordAndReport().
    void evaluate(const TelemetryReading &reading);

    // ---- Recording, notifications and reports ----
    // Per alert, in order: skipped when its throttle key was recorded less than 300 s ago; otherwise
    // stamped, put at the front of the history, notified and reported.
    void recordAndReport(const QList<VigilexAlert> &alerts);
    // Adds an alert unless one of the same category and title is in force: history, notification, report.
    void raise(const VigilexAlert &alert) override;
    // Removes every active alert of that category and title (nothing else happens).
    void resolve(VigilexAlert::Category category, const QString &title) override;
    // False only when the alert's machine has a learned location whose rule does not allow its category.
    bool shouldNotify(const VigilexAlert &alert) const;
    // Shows the alert as a local notification unless shouldNotify() says no.
    void postLocalNotification(const VigilexAlert &alert);
    // The report: serial, severity, category, title, message, timestamp (an internet date-time in UTC with
    // whole seconds) and "photographer" when that setting holds a text.
    AlertReport alertReport(const VigilexAlert &alert) const;
    // The report's wire form, the body of the post.
    QJsonObject alertPayload(const VigilexAlert &alert) const;
    // Posts the alert to "device_alert"; a failure is logged ("Alert report failed: ..."), never thrown.
    QCoro::Task<> reportToFleet(VigilexAlert alert);

    // ---- Offline detection and machine mutes ----
    // Raises warnings for machines silent longer than `thresholdHours`, critical alerts beyond six times
    // that (reported at most every 4 hours per machine), removes the alerts of machines that are back or
    // gone, ends "until recovery" mutes of machines that came back, and posts one summary notification.
    void checkOfflineMachines(const std::vector<RosterMachine> &machines, double thresholdHours);
    // Yes (and stamps the serial) unless an offline report for it was made less than 14400 s ago.
    bool shouldReportOffline(const QString &serial);
    // One notification "offline_summary" for the offline alerts of one check that the location rules let
    // through; it takes the place of the previous summary.
    void postOfflineSummary(const QList<VigilexAlert> &alerts);
    // Mutes a machine, drops its offline alert and its report stamp.
    void suppress(const QString &serial, AlertSuppression::Duration duration);

    // ---- Push token ----
    // When notifications are allowed, asks the platform (on the next turn) for a push token.
    void handleNotificationAuthorization(bool granted);
    // When this machine is paired and a token is cached, registers it with the fleet server in a task of
    // its own; the outcome lands in pushTokenRegistered (a failure is logged, never thrown).
    void registerPushToken();

    // "<category>_<severity>", e.g. "app_hung_critical".
    static QString throttleKey(const VigilexAlert &alert);

Q_SIGNALS:
    void activeAlertsChanged();
    void alertHistoryChanged();
    void cachedPushTokenChanged();
    void pushTokenRegisteredChanged();
    void lastReportedChanged();
    void lastOfflineNotifiedChanged();
    void serialLocationCodesChanged();
    void thresholdsChanged();

private:
    QCoro::Task<NextPass> evaluationPass(CancelToken token);
    Millis evaluationInterval() const;
    void setActiveAlerts(QList<VigilexAlert> alerts);
    void insertIntoHistory(const VigilexAlert &alert);
    void setPushTokenRegistered(bool registered);
    void startReport(const VigilexAlert &alert, const QString &failurePrefix);
    static QCoro::Task<> report(QPointer<AlertService> self, VigilexAlert alert, QString failurePrefix);
    static QCoro::Task<> sendPushToken(QPointer<AlertService> self, QString token, std::optional<QString> photographer,
                                       std::optional<QString> eventcode, QString alertScope);
    static QCoro::Task<> askForPushToken(QPointer<AlertService> self);
    bool locationAllows(const QString &serial, VigilexAlert::Category category) const;

    const AgentContext &m_context;
    Clock &m_clock;
    QList<VigilexAlert> m_activeAlerts;
    QList<VigilexAlert> m_alertHistory;
    std::optional<QString> m_cachedPushToken;
    bool m_pushTokenRegistered = false;
    ServiceTask *m_task;
    QPointer<SystemMonitor> m_monitor;
    ReadingSource m_readingSource;
    QMap<QString, QDateTime> m_lastReported;
    QMap<QString, QDateTime> m_lastOfflineNotified;
    QMap<QString, QString> m_serialLocationCodes;
    AlertThresholds m_thresholds;
};

} // namespace vigilex
