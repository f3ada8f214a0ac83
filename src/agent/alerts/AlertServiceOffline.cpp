// Offline detection of the fleet's machines, machine mutes and the offline summary notification.
#include "agent/alerts/AlertService.h"

#include "core/FleetSettingsStore.h"
#include "platform/Notifications.h"

#include <QSet>
#include <QStringList>

namespace vigilex {

namespace {

// Both category and serial must match, so a disk or other alert for the same machine never counts
// as its offline alert.
bool isOfflineAlertOf(const VigilexAlert &alert, const QString &serial)
{
    return alert.category == VigilexAlert::Category::offline && alert.serial == serial;
}

// The first machine of the roster with that serial.
const RosterMachine *machineWithSerial(const std::vector<RosterMachine> &machines, const QString &serial)
{
    // Linear scan. With duplicate serials in the roster, the recovery and mute checks below
    // consult only the first entry.
    for (const RosterMachine &machine : machines) {
        if (machine.serialNumber == serial) {
            return &machine;
        }
    }
    return nullptr;
}

// Hours since the last contact, with the fraction (negative for a time in the future).
double hoursSince(const QDateTime &lastCheckIn, const QDateTime &now)
{
    // msecsTo counts from lastCheckIn to now. A check-in 90 minutes ago gives 5,400,000 ms /
    // 3,600,000 = 1.5 hours.
    return static_cast<double>(lastCheckIn.msecsTo(now)) / 3'600'000.0;
}

} // namespace

// Uses one clock reading for three passes over the roster: raising new offline alerts, dropping
// alerts of machines that left or recovered, and ending until-recovery mutes. It then posts one
// summary for the alerts raised in this call.
void AlertService::checkOfflineMachines(const std::vector<RosterMachine> &machines, double thresholdHours)
{
    const QDateTime now = m_clock.now();
    FleetSettingsStore &store = settings();
    // Pruning runs before the mute set is read and before store.suppressions() is iterated below,
    // so both work on the pruned store.
    store.pruneExpiredSuppressions();
    store.pruneExpiredLocationRules();

    // Learn the machines' locations; entries are never removed.
    QMap<QString, QString> codes = m_serialLocationCodes;
    for (const RosterMachine &machine : machines) {
        if (machine.locationCode) {
            codes.insert(machine.serialNumber, *machine.locationCode);
        }
    }
    if (codes != m_serialLocationCodes) {
        m_serialLocationCodes = std::move(codes);
        Q_EMIT serialLocationCodesChanged();
    }

    const QSet<QString> muted = store.activeSuppressedSerials();
    // Critical means silent for more than six times the threshold. With a 4-hour threshold, 10
    // hours gives a warning and 30 hours a critical alert.
    const double criticalHours = thresholdHours * 6;
    QList<VigilexAlert> fresh;
    for (const RosterMachine &machine : machines) {
        // A machine that never checked in raises nothing, and muted serials are skipped before any
        // alert is built.
        if (!machine.lastCheckIn || muted.contains(machine.serialNumber)) {
            continue;
        }
        const double hours = hoursSince(*machine.lastCheckIn, now);
        // An alert in force stays as it is: a warning is not turned into a critical alert.
        const bool alerted =
            std::any_of(m_activeAlerts.cbegin(), m_activeAlerts.cend(),
                        [&](const VigilexAlert &alert) { return isOfflineAlertOf(alert, machine.serialNumber); });
        // The threshold is exclusive. With threshold 4, exactly 4.0 hours is skipped and 4.01
        // hours raises a warning.
        if (alerted || !(hours > thresholdHours)) {
            continue;
        }
        VigilexAlert alert;
        alert.timestamp = now;
        alert.category = VigilexAlert::Category::offline;
        alert.serial = machine.serialNumber;
        // wholeNumber truncates, so 29.9 hours reads as 29 in the message.
        const QString wholeHours = alerttext::wholeNumber(hours);
        if (hours > criticalHours) {
            alert.severity = VigilexAlert::Severity::critical;
            alert.title = machine.shownName() + QStringLiteral(" Offline");
            alert.message = QStringLiteral("No contact for %1 hours").arg(wholeHours);
        } else {
            alert.severity = VigilexAlert::Severity::warning;
            alert.title = machine.shownName() + QStringLiteral(" \u2014 No Recent Data");
            alert.message = QStringLiteral("Last seen %1 hours ago").arg(wholeHours);
        }
        // Each new alert goes into the active list, the history and `fresh`, and the signal fires
        // once per alert raised.
        m_activeAlerts.append(alert);
        Q_EMIT activeAlertsChanged();
        insertIntoHistory(alert);
        fresh.append(alert);
        // Only critical alerts are reported, at most once every 4 hours per machine.
        if (alert.severity == VigilexAlert::Severity::critical && shouldReportOffline(alert.serial)) {
            // Because of short-circuit order, only critical alerts reach shouldReportOffline,
            // which stamps the serial whenever it returns true. Warnings therefore never use up
            // the report interval.
            startReport(alert, QStringLiteral("Offline alert report failed: "));
        }
    }

    // Recovery: machines that are gone from the roster or report again lose their offline alert.
    bool stampsChanged = false;
    // An offline alert is dropped when its serial is no longer in the roster, or when the last
    // check-in is newer than the threshold. An alert whose machine has no check-in stays.
    m_activeAlerts.removeIf([&](const VigilexAlert &alert) {
        if (alert.category != VigilexAlert::Category::offline) {
            return false;
        }
        const RosterMachine *machine = machineWithSerial(machines, alert.serial);
        if (!machine) {
            return true;
        }
        // Recovery needs strictly less than the threshold, while raising needed strictly more. A
        // machine at exactly the threshold keeps an existing alert and raises no new one.
        if (machine->lastCheckIn && hoursSince(*machine->lastCheckIn, now) < thresholdHours) {
            // The remove call comes before `||`, so it runs for every recovered alert. Clearing
            // the stamp lets the next outage of that machine be reported at once.
            stampsChanged = m_lastOfflineNotified.remove(alert.serial) > 0 || stampsChanged;
            return true;
        }
        return false;
    });
    Q_EMIT activeAlertsChanged();
    if (stampsChanged) {
        Q_EMIT lastOfflineNotifiedChanged();
    }

    // A mute "until recovery" ends once its machine has been in contact since the mute was made and its
    // last contact lies within the threshold.
    for (const AlertSuppression &mute : store.suppressions()) {
        if (mute.duration != AlertSuppression::Duration::untilRecovery) {
            continue;
        }
        // A mute whose machine is gone from the roster, or has no check-in, is kept.
        const RosterMachine *machine = machineWithSerial(machines, mute.serial);
        if (machine && machine->lastCheckIn && *machine->lastCheckIn > mute.createdAt &&
            hoursSince(*machine->lastCheckIn, now) < thresholdHours) {
            store.removeSuppression(mute.serial);
        }
    }

    // Posted once per call, after all passes, covering warnings and critical alerts alike. A call
    // that raised nothing posts nothing.
    if (!fresh.isEmpty()) {
        postOfflineSummary(fresh);
    }
}

// Returns false while the serial's last report is younger than offlineReportIntervalSeconds
// (compared in milliseconds). Otherwise it stamps now and returns true, so calling it claims the
// report slot. A serial without a stamp always reports.
bool AlertService::shouldReportOffline(const QString &serial)
{
    const QDateTime now = m_clock.now();
    const auto last = m_lastOfflineNotified.constFind(serial);
    if (last != m_lastOfflineNotified.cend() && last->msecsTo(now) < offlineReportIntervalSeconds * 1000) {
        return false;
    }
    m_lastOfflineNotified.insert(serial, now);
    Q_EMIT lastOfflineNotifiedChanged();
    return true;
}

void AlertService::postOfflineSummary(const QList<VigilexAlert> &alerts)
{
    // Location rules filter only the summary. Alerts left out here stay active and in the history.
    QList<VigilexAlert> kept;
    for (const VigilexAlert &alert : alerts) {
        if (locationAllows(alert.serial, VigilexAlert::Category::offline)) {
            kept.append(alert);
        }
    }
    NotificationCenter *center = m_context.platform.notifications;
    // Nothing is posted when every alert is filtered out or when there is no notification center.
    if (kept.isEmpty() || !center) {
        return;
    }
    const qsizetype critical = std::count_if(kept.cbegin(), kept.cend(), [](const VigilexAlert &alert) {
        return alert.severity == VigilexAlert::Severity::critical;
    });

    LocalNotification notification;
    // Every summary carries the same identifier.
    notification.identifier = offlineSummaryIdentifier;
    notification.categoryIdentifier = offlineNotificationCategory;
    // The notification is critical if any kept alert is critical.
    notification.critical = critical > 0;
    // A single alert shows its own title and message. Several give a count title and a body of up
    // to summaryNameLimit titles. Example: three kept alerts, one critical, with a limit of 2,
    // give "1 critical — A Offline, B — No Recent Data…".
    if (kept.size() == 1) {
        notification.title = kept.constFirst().title;
        notification.body = kept.constFirst().message;
    } else {
        notification.title = QStringLiteral("%1 machines offline").arg(kept.size());
        QStringList names;
        for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), summaryNameLimit); ++i) {
            names.append(kept.at(i).title);
        }
        if (critical > 0) {
            notification.body = QStringLiteral("%1 critical \u2014 ").arg(critical);
        }
        notification.body += names.join(QStringLiteral(", "));
        if (kept.size() > summaryNameLimit) {
            notification.body += QStringLiteral("\u2026");
        }
    }
    center->notify(notification);
}

// Stores the mute first, then drops the serial's active offline alert and its report stamp. Each
// signal fires only when something was removed. Alerts of other categories for that serial stay.
void AlertService::suppress(const QString &serial, AlertSuppression::Duration duration)
{
    settings().suppress(serial, duration);
    if (m_activeAlerts.removeIf([&](const VigilexAlert &alert) { return isOfflineAlertOf(alert, serial); }) > 0) {
        Q_EMIT activeAlertsChanged();
    }
    if (m_lastOfflineNotified.remove(serial) > 0) {
        Q_EMIT lastOfflineNotifiedChanged();
    }
}

} // namespace vigilex
