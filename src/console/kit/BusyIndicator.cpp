/*
 * Paints a faint full ring with a 100-degree arc over it. A QBasicTimer runs only between show and
 * hide and advances the angle 30 degrees every 50 ms, so one turn takes 12 frames, 0.6 seconds.
 */
#include "console/kit/BusyIndicator.h"

#include "console/kit/Palette.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace vigilex::kit {

namespace {
constexpr int kFrameMs = 50; // 20 frames a second
constexpr int kStepDegrees = 30;
} // namespace

// The diameter is never below 8 px. The fixed size policy makes sizeHint the widget's size.
BusyIndicator::BusyIndicator(int diameter, QWidget *parent) : QWidget(parent), m_diameter(std::max(8, diameter))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setAccessibleName(QStringLiteral("Loading"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusyIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize BusyIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start(kFrameMs, this);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusyIndicator::timerEvent(QTimerEvent *event)
{
    // Other timers' events go to the base class unchanged.
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_angle = (m_angle + kStepDegrees) % 360;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The stroke is an eighth of the shorter side but at least 1.5, so 2 at the default 16 px. The
    // ring is inset by half the stroke so that none of it is clipped.
    const qreal line = std::max(1.5, side / 8);
    const QRectF ring(QPointF((width() - side) / 2 + line / 2, (height() - side) / 2 + line / 2),
                      QSizeF(side - line, side - line));
    const QColor ink = m_color.isValid() ? m_color : color(Foreground::secondary);
    painter.setPen(QPen(withOpacity(ink, 0.2), line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting
    // at 90 − angle begins at twelve o'clock and moves clockwise as the angle grows; the negative
    // span draws 100 degrees clockwise.
    painter.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

} // namespace vigilex::kit
