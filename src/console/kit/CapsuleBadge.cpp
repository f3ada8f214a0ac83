/*
 * A QLabel that paints itself as a capsule. Its size comes from the text metrics plus fixed
 * padding, and it takes colours from setColors or falls back to palette roles.
 */
#include "console/kit/CapsuleBadge.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

namespace vigilex::kit {

namespace {
constexpr int kHorizontalPadding = 6;
constexpr int kVerticalPadding = 2;
} // namespace

CapsuleBadge::CapsuleBadge(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(textFont(TextStyle::caption2));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void CapsuleBadge::setColors(const QColor &text, const QColor &fill)
{
    m_text = text;
    m_fill = fill;
    update();
}

QColor CapsuleBadge::fillColor() const
{
    return m_fill.isValid() ? m_fill : color(Foreground::quaternary);
}

QColor CapsuleBadge::textColor() const
{
    return m_text.isValid() ? m_text : color(Foreground::secondary);
}

QSize CapsuleBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // For example, text 30 px wide in a 14 px high font gives a 42 × 18 badge.
    return QSize(metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding);
}

QSize CapsuleBadge::minimumSizeHint() const
{
    return sizeHint();
}

void CapsuleBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath capsule;
    // The corner radius is half the height, so both ends are semicircles at any width.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fillColor());
    painter.setPen(textColor());
    painter.setFont(font());
    // The text is drawn here with textColor, replacing QLabel's own painting, so the label's
    // palette colours are not used.
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace vigilex::kit
