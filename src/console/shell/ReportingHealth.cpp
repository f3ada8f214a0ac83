#include "console/shell/ReportingHealth.h"

#include "agent/telemetry/VigilexHeartbeatManager.h"
#include "console/kit/Palette.h"

#include <cmath>

namespace vigilex {

ReportingHealth ReportingHealth::fromLastSeen(const std::optional<QDateTime> &lastSeen, const QDateTime &now)
{
    if (!lastSeen || !lastSeen->isValid() || !now.isValid()) {
        return unknown;
    }
    const double hours = static_cast<double>(lastSeen->msecsTo(now)) / 1000.0 / 3600.0;
    if (std::isnan(hours) || hours < 0) {
        return unknown;
    }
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

QColor ReportingHealth::color() const
{
    switch (m_value) {
    case healthy:
        return kit::color(kit::SystemColor::green);
    case drifting:
        return kit::color(kit::SystemColor::yellow);
    case away:
        return kit::color(kit::SystemColor::orange);
    case notReporting:
    case stale:
    case offline:
        return kit::color(kit::SystemColor::red);
    case unknown:
        break;
    }
    return kit::color(kit::Foreground::secondary);
}

QColor ReportingHealth::statusColor() const
{
    // The tray sits on the desktop's panel, whose shade the application cannot know: the secondary
    // foreground of the application's own palette can vanish there (dark grey on a dark panel), so an
    // unknown grade takes the opaque mid grey that reads on light and dark panels alike.
    return m_value == unknown ? kit::color(kit::SystemColor::gray) : color();
}

} // namespace vigilex
