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

QColor systemColor(SystemColor color);

inline QColor systemBlue()
{
    return systemColor(SystemColor::blue);
}
inline QColor systemGreen()
{
    return systemColor(SystemColor::green);
}
inline QColor systemYellow()
{
    return systemColor(SystemColor::yellow);
}
inline QColor systemOrange()
{
    return systemColor(SystemColor::orange);
}
inline QColor systemRed()
{
    return systemColor(SystemColor::red);
}
inline QColor systemGray()
{
    return systemColor(SystemColor::gray);
}

// The text colour of a foreground style: the palette's window text, at full strength for primary and
// fading for the others.
QColor foreground(Foreground style);

inline QColor labelColor()
{
    return foreground(Foreground::primary);
}
inline QColor secondaryLabelColor()
{
    return foreground(Foreground::secondary);
}
inline QColor tertiaryLabelColor()
{
    return foreground(Foreground::tertiary);
}
inline QColor quaternaryLabelColor()
{
    return foreground(Foreground::quaternary);
}

// `color` with its alpha multiplied by `opacity` (0...1).
QColor withOpacity(QColor color, qreal opacity);

// The colour as "#aarrggbb" or "rgba(...)" text for style sheets.
QString styleSheetColor(const QColor &color);

} // namespace vigilex::kit
