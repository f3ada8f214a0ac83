/*
 * Grades how long ago a machine last checked in and turns each grade into a label, symbol and
 * colour. fromLastSeen holds the hour thresholds, and thisMac applies them to this machine's
 * heartbeat. lastCheckInText counts whole calendar days for display. ReportingHealthBadge draws
 * the grade's symbol, both as a widget and through a static paint for delegates.
 */
#include "console/shell/ReportingHealth.h"

#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "console/kit/AssistiveName.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"

#include <QPainter>

#include <cmath>

namespace vigilex {

ReportingHealth ReportingHealth::fromLastSeen(const std::optional<QDateTime> &lastSeen, const QDateTime &now)
{
    // A missing or invalid time on either side leaves nothing to measure, so the grade is unknown.
    if (!lastSeen || !lastSeen->isValid() || !now.isValid()) {
        return unknown;
    }
    // Hours as a fraction: 3 h 30 min apart gives 3.5, which falls under 6 and grades drifting.
    const double hours = static_cast<double>(lastSeen->msecsTo(now)) / 1000.0 / 3600.0;
    // A negative interval means the last time lies after `now`, which no grade fits.
    if (std::isnan(hours) || hours < 0) {
        return unknown;
    }
    // Bounds are exclusive: exactly 2.0 hours is already drifting and exactly 48.0 is offline.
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
    // With no heartbeat object there is no last success to grade.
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
    // unknown leaves the switch so that the line after it also serves any value the switch does
    // not name.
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
    // Three grades share red; only label and symbol tell them apart.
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

QString lastCheckInText(const std::optional<QDateTime> &lastCheckIn, const QDateTime &now)
{
    // A check-in after `now` returns "Unknown" before any day count, so the count below is never
    // negative.
    if (!lastCheckIn || !lastCheckIn->isValid() || !now.isValid() || *lastCheckIn > now) {
        return QStringLiteral("Unknown");
    }
    // Whole days elapsed on the local calendar: the date difference, less one when the time of day has not
    // come round yet (a check-in 23 hours ago on the previous date is still today).
    const QDateTime from = lastCheckIn->toLocalTime();
    const QDateTime to = now.toLocalTime();
    qint64 days = from.date().daysTo(to.date());
    // With a check-in three dates back at 09:00 and now at 08:00, the date difference is 3. Adding
    // 3 days to the check-in gives 09:00 today, which is later than now, so days becomes 2 and the
    // text reads "2 days ago". A check-in at 23:00 yesterday with now at 10:00 likewise drops from
    // 1 to 0 and reads "Today".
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

ReportingHealthBadge::ReportingHealthBadge(ReportingHealth health, qreal size, QWidget *parent)
    : QWidget(parent), m_health(health), m_size(size)
{
    setObjectName(QStringLiteral("reportingHealthBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setHealth sets the accessible name and tooltip, so a badge has both from the moment it is
    // built.
    setHealth(health);
}

void ReportingHealthBadge::setHealth(ReportingHealth health)
{
    m_health = health;
    // The label doubles as the assistive name, so the badge is announced by its grade's words
    // rather than its picture.
    kit::nameForAssistiveTech(this, health.label());
    setToolTip(health.label());
    update();
}

QSize ReportingHealthBadge::sizeHint() const
{
    // The hint is a square of the symbol's pixel size, which together with the fixed size policy
    // keeps the badge exactly that big.
    const int side = kit::symbolPixelSize(m_size);
    return {side, side};
}

void ReportingHealthBadge::paint(QPainter &painter, const QRectF &rect, ReportingHealth health, qreal size)
{
    const int side = kit::symbolPixelSize(size);
    // The device pixel ratio is passed so the symbol stays sharp on high-density screens.
    const QImage image =
        kit::renderSymbol(health.symbolName(), health.color(), side, painter.device()->devicePixelRatioF());
    // If the symbol cannot be rendered, nothing is drawn at all.
    if (image.isNull()) {
        return;
    }
    // The square is centred on `rect`, so a larger cell leaves even space around the badge.
    const QRectF target(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    painter.drawImage(target, image);
}

void ReportingHealthBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_health, m_size);
}

} // namespace vigilex
