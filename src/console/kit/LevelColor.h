#pragma once

#include <QColor>

namespace vigilex::kit {

// The colour of a measured level (a gauge's fill, a usage figure): red above `redAbove`, else orange above
// `orangeAbove`, else `normal`. Both comparisons are strict, so a level exactly on a threshold takes the
// lower colour; a level that is not a number takes `normal`.
QColor levelColor(double level, double orangeAbove, double redAbove, const QColor &normal);

} // namespace vigilex::kit
