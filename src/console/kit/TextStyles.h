#pragma once

#include "console/kit/Palette.h"

#include <QFont>

class QLabel;
class QWidget;

namespace vigilex::kit {

// Text styles by role. Sizes are given on the 13-point body scale of the console's design and scaled to
// the application font, so a user's larger desktop font makes every style larger.
enum class TextStyle {
    largeTitle,  // 26
    title,       // 22
    title2,      // 17
    title3,      // 15
    headline,    // 13, bold
    body,        // 13
    callout,     // 12
    subheadline, // 11
    footnote,    // 10
    caption,     // 10
    caption2,    // 10 (a touch lighter than caption where the font allows)
};

// The design size of a style on the 13-point body scale.
qreal designPointSize(TextStyle style);

// A system font of `designPoints` on the 13-point body scale, scaled to the application font.
QFont systemFont(qreal designPoints, QFont::Weight weight = QFont::Normal);

// The font of a text style, optionally with another weight.
QFont textFont(TextStyle style);
QFont textFont(TextStyle style, QFont::Weight weight);

// The fixed-pitch font at a style's size.
QFont monospacedFont(TextStyle style);

// Sets the widget's text colour (window text, text and button text roles).
void setForegroundColor(QWidget *widget, const QColor &color);

// Styles a label: font of `style`, colour of `foreground`.
void styleLabel(QLabel *label, TextStyle style, Foreground foreground = Foreground::primary);
void styleLabel(QLabel *label, TextStyle style, const QColor &color);

} // namespace vigilex::kit
