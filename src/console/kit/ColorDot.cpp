/*
 * Paints a fixed-size filled circle in one colour, and setColor repaints only when the colour
 * actually changes.
 */
#include "console/kit/ColorDot.h"

#include <QPainter>

namespace vigilex::kit {

ColorDot::ColorDot(const QColor &color, int diameter, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(const QColor &color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // With no pen, the fill reaches the widget's edges and no stroke falls outside them.
    painter.drawEllipse(QRectF(rect()));
}

} // namespace vigilex::kit
