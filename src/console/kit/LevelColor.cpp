#include "console/kit/LevelColor.h"

#include "console/kit/Palette.h"

namespace vigilex::kit {

QColor levelColor(double level, double orangeAbove, double redAbove, const QColor &normal)
{
    // NaN compares false both ways and falls through to `normal`.
    if (level > redAbove) {
        return color(SystemColor::red);
    }
    if (level > orangeAbove) {
        return color(SystemColor::orange);
    }
    return normal;
}

} // namespace vigilex::kit
