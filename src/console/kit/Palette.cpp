/*
 * Every colour here is worked out from the application palette at the moment of the call, so
 * nothing is cached and a palette change shows at the next ask. A status colour picks one of two
 * fixed RGB values, depending on whether the window colour is dark. A foreground style is the
 * palette's window text faded by withOpacity. styleSheetColor turns any result into style-sheet
 * text.
 */
#include "console/kit/Palette.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace vigilex::kit {

bool isDarkAppearance()
{
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so 128 splits at mid grey: a window of lightness 40 counts as
    // dark, and one of 200 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor color(SystemColor role)
{
    const bool dark = isDarkAppearance();
    switch (role) {
    case SystemColor::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case SystemColor::green:
        return dark ? QColor(48, 209, 88) : QColor(40, 180, 70);
    case SystemColor::yellow:
        return dark ? QColor(255, 214, 10) : QColor(230, 180, 0);
    case SystemColor::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case SystemColor::red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case SystemColor::gray:
        return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    case SystemColor::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case SystemColor::teal:
        return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    }
    // Reached only by a value outside the named cases; it gives an invalid QColor.
    return {};
}

QColor color(Foreground style)
{
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    switch (style) {
    case Foreground::primary:
        return withOpacity(text, 0.88);
    case Foreground::secondary:
        return withOpacity(text, 0.55);
    case Foreground::tertiary:
        return withOpacity(text, 0.42);
    case Foreground::quaternary:
        return withOpacity(text, 0.12);
    }
    return text;
}

QColor withOpacity(QColor color, qreal opacity)
{
    // The alpha is multiplied, not replaced: a colour already at alpha 0.5 given 0.88 ends at
    // 0.44. The clamp keeps the result between 0 and the colour's own alpha.
    color.setAlphaF(color.alphaF() * std::clamp(opacity, 0.0, 1.0));
    return color;
}

QString styleSheetColor(const QColor &color)
{
    // All four channels are written as 0–255 integers, alpha included: opaque red (255, 59, 48)
    // gives "rgba(255, 59, 48, 255)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace vigilex::kit
