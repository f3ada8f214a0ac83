/*
 * Maps named text styles onto a design scale in points, then scales that onto the application
 * font, with 13 design points equal to the application's body size. bodyPointSize reads that size
 * from QApplication::font, and systemFont and monospacedFont rescale by it. textFont and
 * styleLabel build on systemFont, and setForegroundColor writes one colour into the text roles of
 * a widget's palette.
 */
#include "console/kit/TextStyles.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace vigilex::kit {

namespace {

// Point size of the application's body text; the design scale's 13 points map onto it.
qreal bodyPointSize()
{
    const QFont base = QApplication::font();
    if (base.pointSizeF() > 0) {
        return base.pointSizeF();
    }
    // A font set in pixels has no point size. The factor 0.75 converts 96 pixels to 72 points,
    // e.g. 16 px gives 12 pt.
    if (base.pixelSize() > 0) {
        return base.pixelSize() * 0.75;
    }
    return 10.0;
}

} // namespace

qreal designPointSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    // Reached only for a value outside the listed enumerators.
    return 13;
}

QFont systemFont(qreal designPoints, QFont::Weight weight)
{
    QFont result = QApplication::font();
    // Example: with a 10 pt body, title (22) gives 22 x 10 / 13, about 16.9 pt. The floor of 1
    // keeps very small or negative inputs a usable size.
    result.setPointSizeF(std::max(1.0, designPoints * bodyPointSize() / 13.0));
    result.setWeight(weight);
    return result;
}

QFont textFont(TextStyle style)
{
    // Only headline differs from body, by weight: both are 13 design points, and headline gets
    // DemiBold.
    return textFont(style, style == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
}

QFont textFont(TextStyle style, QFont::Weight weight)
{
    return systemFont(designPointSize(style), weight);
}

QFont monospacedFont(TextStyle style)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPointSizeF(std::max(1.0, designPointSize(style) * bodyPointSize() / 13.0));
    return result;
}

void setForegroundColor(QWidget *widget, const QColor &color)
{
    // Views set their figures' colours on every refresh; most of the time nothing changes.
    const QPalette &current = widget->palette();
    bool alreadySet = true;
    // Only the Active and Inactive groups are compared and set; the Disabled group keeps its own
    // colours. isBrushSet counts only brushes set explicitly on this palette, so an inherited
    // colour that happens to match is still set.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            alreadySet = alreadySet && current.isBrushSet(group, role) && current.color(group, role) == color;
        }
    }
    if (alreadySet) {
        return;
    }
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(palette);
}

void styleLabel(QLabel *label, TextStyle style, Foreground foregroundStyle)
{
    styleLabel(label, style, color(foregroundStyle));
}

void styleLabel(QLabel *label, TextStyle style, const QColor &color)
{
    label->setFont(textFont(style));
    setForegroundColor(label, color);
}

} // namespace vigilex::kit
