#pragma once

#include <QColor>

namespace vigilex::kit {

// The console's named colours. Views name a colour by its role; the values follow the light or dark
// appearance of the application palette at the moment they are asked for.
enum class SystemColor {
    blue,
    green,
    yellow,
    orange,
    red,
    gray,
    purple,
    teal,
};

// Foreground styles of text and symbols, from most to least prominent.
enum class Foreground {
    primary,
    secondary,
    tertiary,
    quaternary,
};

// Whether the application palette is a dark one (window colour darker than mid-grey).
bool isDarkAppearance();

// The one way views get a colour: by its role. A status colour follows the light or dark appearance; a
// foreground style is the palette's window text, at full strength for primary and fading for the others.
// Both are read at the moment they are asked for, so a view asks when it paints or restyles.
QColor color(SystemColor role);
QColor color(Foreground style);

// `color` with its alpha multiplied by `opacity` (0...1).
QColor withOpacity(QColor color, qreal opacity);

// The colour as "rgba(...)" text for style sheets.
QString styleSheetColor(const QColor &color);

} // namespace vigilex::kit
