/*
 * Grades the time since the last check-in into fixed hour bands and maps each grade to a label and
 * a symbol name; thisMac reads the heartbeat manager's sender and defers to fromLastSeen.
 * Separately renders a check-in as whole local calendar days.
 */
#include "console/base/ReportingHealth.h"

#include "agent/heartbeat/VigilexHeartbeatManager.h"

#include <cmath>

namespace vigilex {

ReportingHealth ReportingHealth::fromLastSeen(const std::optional<QDateTime> &lastSeen, const QDateTime &now)
{
    if (!lastSeen || !lastSeen->isValid() || !now.isValid()) {
        return unknown;
    }
    // The interval is negative when lastSeen is after now. For example, 90 minutes is 5 400 000
    // ms, or 1.5 hours, which grades as healthy.
    const double hours = static_cast<double>(lastSeen->msecsTo(now)) / 1000.0 / 3600.0;
    // A future check-in gives unknown rather than healthy.
    if (std::isnan(hours) || hours < 0) {
        return unknown;
    }
    // The bands are half-open: exactly 2 hours is drifting, and exactly 48 is offline.
    if (hours < 2) {
        return healthy;
    }
    if (hours < 6) {
        return drifting;
    }
    if (hours < 12) {
        return away;
    }
    if (hours < 24) {
        return notReporting;
    }
    if (hours < 48) {
        return stale;
    }
    return offline;
}

ReportingHealth ReportingHealth::thisMac(const VigilexHeartbeatManager &manager, const QDateTime &now)
{
    const morvane::Heartbeat *heartbeat = manager.heartbeat();
    // Without a heartbeat object there is no check-in to grade.
    if (!heartbeat) {
        return unknown;
    }
    return fromLastSeen(heartbeat->lastSuccessAt(), now);
}

QString ReportingHealth::label() const
{
    switch (m_value) {
    case healthy:
        return QStringLiteral("Reporting");
    case drifting:
        return QStringLiteral("Drifting");
    case away:
        return QStringLiteral("Away");
    case notReporting:
        return QStringLiteral("Not reporting");
    case stale:
        return QStringLiteral("Silent over a day");
    case offline:
        return QStringLiteral("Silent over two days");
    case unknown:
        break;
    }
    // Reached by unknown and by any value no case matches.
    return QStringLiteral("No check-in yet");
}

QString ReportingHealth::symbolName() const
{
    switch (m_value) {
    case healthy:
        return QStringLiteral("checkmark.circle.fill");
    case drifting:
        return QStringLiteral("clock.fill");
    case away:
        return QStringLiteral("clock.badge.exclamationmark.fill");
    case notReporting:
        return QStringLiteral("exclamationmark.circle.fill");
    case stale:
        return QStringLiteral("nosign");
    case offline:
        return QStringLiteral("xmark.circle.fill");
    case unknown:
        break;
    }
    return QStringLiteral("questionmark.circle.fill");
}

QString lastCheckInText(const std::optional<QDateTime> &lastCheckIn, const QDateTime &now)
{
    // A check-in after now has no whole-day count, so it reads Unknown rather than Today.
    if (!lastCheckIn || !lastCheckIn->isValid() || !now.isValid() || *lastCheckIn > now) {
        return QStringLiteral("Unknown");
    }
    // Whole days elapsed on the local calendar: the date difference, less one when the time of day has not
    // come round yet (a check-in 23 hours ago on the previous date is still today).
    const QDateTime from = lastCheckIn->toLocalTime();
    const QDateTime to = now.toLocalTime();
    qint64 days = from.date().daysTo(to.date());
    // For example, Monday 10:00 to Wednesday 09:00 is 2 dates apart, but Wednesday 10:00 is after
    // 09:00, so days becomes 1 and the text is Yesterday.
    if (days > 0 && from.addDays(days) > to) {
        --days;
    }
    if (days == 0) {
        return QStringLiteral("Today");
    }
    if (days == 1) {
        return QStringLiteral("Yesterday");
    }
    return QStringLiteral("%1 days ago").arg(days);
}

} // namespace vigilex
