#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace vigilex::kit {

// System symbol names ("shield.checkered", "exclamationmark.triangle.fill", ...) as icons.
//
// One table maps every name the console uses to freedesktop icon-theme names and to a drawing of our own.
// With theme icons enabled (the default) a name whose theme icon the current theme has is drawn from the
// theme; otherwise, and always when no theme is installed, our own drawing is used. Either way the symbol
// is painted in one colour (tinted). Names the table does not know give a null icon and no image.
enum class SymbolWeight {
    regular,
    semibold,
};

// Whether the table knows the name.
bool hasSymbol(const QString &name);
// Every name the table knows, in table order.
QStringList symbolNames();

// Prefer the icon theme's icons over our drawings (default true). The screenshot tool turns it off for
// pictures that look the same on every machine.
void setThemeIconsEnabled(bool enabled);
bool themeIconsEnabled();

// An icon that draws the symbol at any size in `tint`; an invalid tint follows the palette's window text
// at paint time. Disabled mode draws at reduced opacity. Null for an unknown name.
QIcon symbolIcon(const QString &name, const QColor &tint = QColor());

// The symbol drawn in `color` on a transparent square of `pixelSize` device-independent pixels at the
// given device pixel ratio. A null image for an unknown name.
QImage renderSymbol(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0,
                    SymbolWeight weight = SymbolWeight::regular);

// Device-independent pixels of a symbol shown at `designPoints` on the 13-point body scale of TextStyles.
int symbolPixelSize(qreal designPoints);

// The tray's status image: the symbol at point size 15, semibold, drawn in `color` itself (not a
// template the tray may recolour), at the application's device pixel ratio. Nothing for an unknown name.
std::optional<QImage> makeStatusItemImage(const QString &symbolName, const QColor &color);

} // namespace vigilex::kit
