/*
 * Draws a ring gauge and exposes it to assistive technology. Each setter stores its value and
 * schedules a repaint only when something changed, and setValue also posts an accessible
 * value-change event. paintEvent draws a cached faint ring from track(), which redraws its pixmap
 * only when the size, pixel ratio or tint differ. It then strokes the value arc and the centre
 * text on top. The first gauge constructed installs the accessibility factory once for the
 * process, and the factory maps a CircularGauge to a GaugeAccessible.
 */
#include "console/kit/CircularGauge.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vigilex::kit {

namespace {

// A gauge as assistive technology reads it: a progress bar with a value.
class GaugeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit GaugeAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    CircularGauge *gauge() const { return static_cast<CircularGauge *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return gauge()->centreText();
        }
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return gauge()->value(); }
    void setCurrentValue(const QVariant &) override {} // read-only
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Returning null for any other object leaves it to Qt's other factories and default interfaces.
QAccessibleInterface *gaugeAccessibleFactory(const QString &, QObject *object)
{
    if (auto *gauge = qobject_cast<CircularGauge *>(object)) {
        return new GaugeAccessible(gauge);
    }
    return nullptr;
}

void installAccessibleFactory()
{
    // A function-local static runs its initialiser once, so the factory is registered a single
    // time however many gauges are built.
    static const bool installed = [] {
        QAccessible::installFactory(gaugeAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

CircularGauge::CircularGauge(QWidget *parent)
    : CircularGauge(58, 6.0, textFont(TextStyle::subheadline, QFont::DemiBold), parent)
{
}

CircularGauge::CircularGauge(int diameter, qreal lineWidth, QFont centreFont, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_lineWidth(lineWidth), m_centreFont(std::move(centreFont))
{
    installAccessibleFactory();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CircularGauge::setValue(double fraction)
{
    // Example: 1.3 is held as 1.0, -0.2 as 0.0, and NaN or either infinity as 0.0.
    const double held = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // An unchanged value neither repaints nor notifies assistive technology.
    if (held == m_value) {
        return;
    }
    m_value = held;
    update();
    QAccessibleValueChangeEvent event(this, m_value);
    QAccessible::updateAccessibility(&event);
}

void CircularGauge::setCentreText(const QString &text)
{
    if (text == m_centreText) {
        return;
    }
    m_centreText = text;
    update();
}

void CircularGauge::setTint(const QColor &tint)
{
    if (tint == m_tint) {
        return;
    }
    m_tint = tint;
    update();
}

void CircularGauge::setDiameter(int diameter)
{
    // Diameters below 8 become 8, and updateGeometry makes layouts ask sizeHint again.
    m_diameter = std::max(8, diameter);
    updateGeometry();
    update();
}

QSize CircularGauge::sizeHint() const
{
    return {m_diameter, m_diameter};
}

QSize CircularGauge::minimumSizeHint() const
{
    return sizeHint();
}

namespace {

// The square the ring is drawn in, inset by half the line so the stroke stays inside the widget.
QRectF ringRect(const QSize &size, qreal lineWidth)
{
    // Example: a 58 x 58 widget with a 6 px line gives a 52 x 52 square at (3, 3). A 60 x 58
    // widget centres that square across its width, putting it at (4, 3).
    const qreal side = std::min(size.width(), size.height());
    return {QPointF((size.width() - side) / 2 + lineWidth / 2, (size.height() - side) / 2 + lineWidth / 2),
            QSizeF(side - lineWidth, side - lineWidth)};
}

} // namespace

const QPixmap &CircularGauge::track(const QColor &tint)
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: a 58 px gauge at ratio 2 needs 116 x 116.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_track.isNull() || m_track.size() != pixels || m_track.devicePixelRatio() != ratio ||
        m_trackTint != tint.rgba()) {
        m_track = QPixmap(pixels);
        m_track.setDevicePixelRatio(ratio);
        m_track.fill(Qt::transparent);
        QPainter painter(&m_track);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(tint, 0.2), m_lineWidth));
        painter.drawEllipse(ringRect(size(), m_lineWidth));
        m_trackTint = tint.rgba();
    }
    return m_track;
}

void CircularGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An unset tint falls back to the primary foreground colour, for the track as well as the arc.
    const QColor tint = m_tint.isValid() ? m_tint : color(Foreground::primary);
    painter.drawPixmap(0, 0, track(tint));
    painter.setRenderHint(QPainter::Antialiasing);
    // A value of zero draws no arc, leaving just the track. Example: 0.25 gives a span of -1440
    // sixteenths, a quarter ring from twelve to three o'clock.
    if (m_value > 0) {
        // A full ring uses flat caps so its two ends meet flush; partial arcs get rounded ends.
        QPen arc(tint, m_lineWidth, Qt::SolidLine, m_value >= 1.0 ? Qt::FlatCap : Qt::RoundCap);
        painter.setPen(arc);
        // From twelve o'clock, clockwise (Qt's angles run counter-clockwise, in sixteenths of a degree).
        painter.drawArc(ringRect(size(), m_lineWidth), 90 * 16, -qRound(m_value * 360 * 16));
    }
    if (!m_centreText.isEmpty()) {
        // The centre text always uses the primary foreground colour, not the tint.
        painter.setPen(color(Foreground::primary));
        painter.setFont(m_centreFont);
        painter.drawText(rect(), Qt::AlignCenter, m_centreText);
    }
}

} // namespace vigilex::kit
