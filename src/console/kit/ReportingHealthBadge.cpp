#include "console/kit/ReportingHealthBadge.h"

#include "console/kit/AssistiveName.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"

#include <QPainter>

namespace vigilex {

QColor healthColor(ReportingHealth health)
{
    switch (health) {
    case ReportingHealth::healthy:
        return kit::color(kit::SystemColor::green);
    case ReportingHealth::drifting:
        return kit::color(kit::SystemColor::yellow);
    case ReportingHealth::away:
        return kit::color(kit::SystemColor::orange);
    case ReportingHealth::notReporting:
    case ReportingHealth::stale:
    case ReportingHealth::offline:
        return kit::color(kit::SystemColor::red);
    case ReportingHealth::unknown:
        break;
    }
    return kit::color(kit::Foreground::secondary);
}

QColor healthStatusColor(ReportingHealth health)
{
    // The tray sits on the desktop's panel, whose shade the application cannot know: the secondary
    // foreground of the application's own palette can vanish there (dark grey on a dark panel), so an
    // unknown grade takes the opaque mid grey that reads on light and dark panels alike.
    return health == ReportingHealth::unknown ? kit::color(kit::SystemColor::gray) : healthColor(health);
}

ReportingHealthBadge::ReportingHealthBadge(ReportingHealth health, qreal size, QWidget *parent)
    : QWidget(parent), m_health(health), m_size(size)
{
    setObjectName(QStringLiteral("reportingHealthBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setHealth(health);
}

void ReportingHealthBadge::setHealth(ReportingHealth health)
{
    m_health = health;
    kit::nameForAssistiveTech(this, health.label());
    setToolTip(health.label());
    update();
}

QSize ReportingHealthBadge::sizeHint() const
{
    const int side = kit::symbolPixelSize(m_size);
    return {side, side};
}

void ReportingHealthBadge::paint(QPainter &painter, const QRectF &rect, ReportingHealth health, qreal size)
{
    const int side = kit::symbolPixelSize(size);
    const QImage image =
        kit::renderSymbol(health.symbolName(), healthColor(health), side, painter.device()->devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    const QRectF target(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    painter.drawImage(target, image);
}

void ReportingHealthBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_health, m_size);
}

} // namespace vigilex
