/*
 * Translates dashboard tones into palette foreground and system colours and applies them to
 * labels, so every card colours text and dots the same way.
 */
#include "console/dashboard/DashboardTone.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QLabel>

namespace vigilex::dashboard {

QColor toneColor(Tone tone)
{
    switch (tone) {
    case Tone::primary:
        return kit::color(kit::Foreground::primary);
    case Tone::secondary:
        return kit::color(kit::Foreground::secondary);
    case Tone::tertiary:
        return kit::color(kit::Foreground::tertiary);
    case Tone::green:
        return kit::color(kit::SystemColor::green);
    case Tone::yellow:
        return kit::color(kit::SystemColor::yellow);
    case Tone::orange:
        return kit::color(kit::SystemColor::orange);
    case Tone::red:
        return kit::color(kit::SystemColor::red);
    case Tone::gray:
        return kit::color(kit::SystemColor::gray);
    }
    // Reached only by a value outside the enum, which falls back to the primary text colour.
    return kit::color(kit::Foreground::primary);
}

void setTone(QLabel *label, Tone tone)
{
    kit::setForegroundColor(label, toneColor(tone));
    // The tone also stays on the label as an int property, readable after the colour is set.
    label->setProperty("tone", static_cast<int>(tone));
}

} // namespace vigilex::dashboard
