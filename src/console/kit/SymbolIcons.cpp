/*
 * Paints the symbols of the table in one colour, either from the icon theme or from the built
 * paths. paintSymbol centres a square in the target. A theme icon is drawn into an offscreen image
 * and recoloured. Otherwise the cached path is scaled from the 24-unit box and filled. symbolIcon
 * wraps a table entry in an icon engine that paints at any size, while renderSymbol and
 * makeStatusItemImage draw into images. One process-wide flag decides whether theme icons are
 * looked up at paint time.
 */
#include "console/kit/SymbolIcons.h"

#include "console/kit/SymbolGeometry.h"
#include "console/kit/SymbolTable.h"
#include "console/kit/TextStyles.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

// Rendering of the symbol table: the built paths, the theme's icons, tinting and the icon engine.

namespace vigilex::kit {

namespace {

using symbols::SymbolEntry;

// Widths are in units of the 24 box, so regular is 1.9 px when the symbol is drawn 24 px wide.
qreal strokeWidth(SymbolWeight weight)
{
    return weight == SymbolWeight::semibold ? 2.4 : 1.9;
}

// Built paths, per name and weight; paths are built on first use.
const QPainterPath &glyphPath(const SymbolEntry &entry, SymbolWeight weight)
{
    // Cached by name, with "#sb" appended for semibold, so each name and weight pair is built once
    // and reused.
    static QHash<QString, QPainterPath> cache;
    const QString key = entry.name + (weight == SymbolWeight::semibold ? QStringLiteral("#sb") : QString());
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Boolean results carry the fill rule their holes need; it is kept as it is.
        it = cache.insert(key, entry.draw(strokeWidth(weight)));
    }
    return *it;
}

// Read at every paint, so changing it also affects icons made earlier by symbolIcon.
bool s_themeIconsEnabled = true;

// The theme icon for the entry, when theme icons are wanted and the current theme has one.
QIcon themeIcon(const SymbolEntry &entry)
{
    if (!s_themeIconsEnabled) {
        return {};
    }
    // The first name in `themeNames` that the theme has wins, so the list is in order of
    // preference.
    for (const QString &themeName : entry.themeNames) {
        if (QIcon::hasThemeIcon(themeName)) {
            return QIcon::fromTheme(themeName);
        }
    }
    return {};
}

void paintSymbol(QPainter &painter, const SymbolEntry &entry, const QRectF &target, const QColor &color,
                 SymbolWeight weight)
{
    // The drawing uses a square of the shorter side centred in the target; for example, 40 x 24
    // gives a 24 x 24 square offset 8 to the right.
    const qreal side = std::min(target.width(), target.height());
    const QRectF square(target.center().x() - side / 2, target.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QIcon theme = themeIcon(entry);
    if (!theme.isNull()) {
        // Theme icons are drawn, then every drawn pixel takes the colour.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const int px = std::max(1, qRound(side * dpr));
        QImage layer(px, px, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            theme.paint(&lp, QRect(0, 0, px, px));
            // SourceIn keeps each pixel's coverage from the icon and replaces its colour with
            // `color`.
            lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            lp.fillRect(layer.rect(), color);
        }
        layer.setDevicePixelRatio(dpr);
        painter.drawImage(square, layer);
    } else {
        painter.translate(square.topLeft());
        // Maps the 24-unit box onto the square; for example, side 48 gives a scale of 2.
        painter.scale(side / symbols::kBox, side / symbols::kBox);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(glyphPath(entry, weight));
    }
    painter.restore();
}

QColor paletteColor(const QColor &tint, QIcon::Mode mode)
{
    // An invalid tint is read from the application palette at each paint, so the colour follows
    // palette changes.
    QColor color = tint.isValid() ? tint : QGuiApplication::palette().color(QPalette::WindowText);
    if (mode == QIcon::Disabled) {
        // Disabled mode multiplies the alpha by 0.35, so an opaque colour becomes 35% opaque.
        color.setAlphaF(color.alphaF() * 0.35);
    }
    return color;
}

class SymbolIconEngine : public QIconEngine
{
public:
    // The engine holds a pointer to the table entry, and clone() passes the same pointer on.
    SymbolIconEngine(const SymbolEntry *entry, QColor tint) : m_entry(entry), m_tint(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        paintSymbol(*painter, *m_entry, rect, paletteColor(m_tint, mode), SymbolWeight::regular);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // `size` is in device-independent pixels; for example, 16 x 16 at scale 2 gives a 32 x 32
        // pixmap. Setting the pixel ratio lets painting use the 16 x 16 coordinates.
        const QSize device = size * scale;
        QPixmap pm(device);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(scale);
        QPainter painter(&pm);
        paintSymbol(painter, *m_entry, QRectF(QPointF(0, 0), QSizeF(size)), paletteColor(m_tint, mode),
                    SymbolWeight::regular);
        return pm;
    }
    // The drawing scales to any size, so the requested size is always the actual size.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_entry, m_tint); }
    QString key() const override { return QStringLiteral("vigilex-symbol"); }
    QString iconName() override { return m_entry->name; }
    bool isNull() override { return false; }

private:
    const SymbolEntry *m_entry;
    QColor m_tint;
};

} // namespace

bool hasSymbol(const QString &name)
{
    return symbols::findSymbol(name) != nullptr;
}

QStringList symbolNames()
{
    QStringList names;
    for (const SymbolEntry &entry : symbols::symbolTable()) {
        names << entry.name;
    }
    return names;
}

void setThemeIconsEnabled(bool enabled)
{
    s_themeIconsEnabled = enabled;
}

bool themeIconsEnabled()
{
    return s_themeIconsEnabled;
}

QIcon symbolIcon(const QString &name, const QColor &tint)
{
    const SymbolEntry *entry = symbols::findSymbol(name);
    if (!entry) {
        return {};
    }
    return QIcon(new SymbolIconEngine(entry, tint));
}

QImage renderSymbol(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio,
                    SymbolWeight weight)
{
    const SymbolEntry *entry = symbols::findSymbol(name);
    // A pixel size of zero or less gives a null image, just as an unknown name does.
    if (!entry || pixelSize <= 0) {
        return {};
    }
    // A non-positive ratio is treated as 1; for example, 20 px at ratio 1.5 gives a 30 x 30 image.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int px = std::max(1, qRound(pixelSize * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    paintSymbol(painter, *entry, QRectF(0, 0, pixelSize, pixelSize), color, weight);
    painter.end();
    return image;
}

int symbolPixelSize(qreal designPoints)
{
    // A symbol is about as tall as the line of text it stands in.
    return std::max(1, qRound(QFontMetricsF(systemFont(designPoints)).height()));
}

std::optional<QImage> makeStatusItemImage(const QString &symbolName, const QColor &color)
{
    // Point size 15 on the tray: 20 device-independent pixels at 96 dpi.
    constexpr int kStatusItemPixels = 20;
    // Without an application object the ratio falls back to 1.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QImage image = renderSymbol(symbolName, color, kStatusItemPixels, dpr, SymbolWeight::semibold);
    // renderSymbol returns a null image only for an unknown name here, since the pixel size is
    // fixed at 20.
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace vigilex::kit
