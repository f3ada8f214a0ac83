#pragma once

#include "records/DeviceStatusRecords.h"

#include <QPointF>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

namespace vigilex {

// The points of the machine page's two trend charts, worked out from a telemetry history without a screen.
// x is a time in milliseconds since 1970 (UTC), as the charts' time axis takes it.
namespace trends {

// A telemetry time text of exactly the form "yyyy-MM-dd HH:mm:ss", read as UTC, in milliseconds since 1970.
// None for any other text (a "T" between date and time, a zone, a fraction, missing digits) and for a date or
// time out of range.
std::optional<qint64> parseTelemetryTimestamp(QStringView text);

// One line of a chart: its name (the legend's text) and its points in the order of the history.
struct Line
{
    QString name;
    QVector<QPointF> points;
};

// The lines of both charts for one history. Only snapshots whose time reads give points; the lines keep
// the history's order (no sorting), so a line joins its points as the server listed them.
struct TrendSeries
{
    // "CPU", "RAM", "Disk": percent (RAM and Disk 0 when their total is not above 0).
    std::vector<Line> scout;
    // "Wi-Fi", "Ethernet", "Total": counts of active interfaces, as given (not yet stepped).
    std::vector<Line> network;
    // How many snapshots the history held (the charts show only for more than one, points or not).
    qsizetype snapshotCount = 0;
    // The time span of the points; both 0 when there is none.
    qint64 firstTime = 0;
    qint64 lastTime = 0;
    // The range in hours the history was asked for (0 when not known).
    int hours = 0;

    bool hasEnoughSnapshots() const { return snapshotCount > 1; }
};

TrendSeries buildTrendSeries(const std::vector<DeviceTelemetrySnapshot> &history);

// A line drawn as level runs joined by vertical jumps: between two neighbours a corner at the later one's time
// with the earlier one's value, so a level holds until the sample that changed it. Works in either time order.
QVector<QPointF> steps(const QVector<QPointF> &points);

// The points to draw in `columns` pixel columns spanning [minX, maxX]: unchanged while there are at most
// twice as many points as columns; otherwise the line's first and last points and, of each run of neighbouring
// points that falls into one column, its lowest and highest (in their order), so every spike keeps its
// extreme.
QVector<QPointF> thinned(const QVector<QPointF> &points, double minX, double maxX, int columns);

// The labels of the time axis: "HH:mm" for ranges up to a day, "MMM d" beyond.
QString timeAxisFormat(int hours);
// How many marks the time axis has: one a day over a week (8), else 7 (every 10 minutes of an hour, every
// hour of six, every four hours of a day).
int timeAxisTickCount(int hours);

// A count axis from 0 with round steps and about `desiredTicks` marks covering `maxValue`.
struct CountAxis
{
    double max = 1;
    int tickCount = 2;
};
CountAxis countAxis(double maxValue, int desiredTicks = 4);

// The charts' fixed texts.
QString notEnoughDataText();

// The range choices of the "Range" picker, in order: "1h" 1, "6h" 6, "24h" 24, "7d" 168.
struct RangeChoice
{
    QString label;
    int hours;
};
const std::vector<RangeChoice> &rangeChoices();
// The index of `hours` among the choices; -1 when it is none of them.
int rangeIndex(int hours);

} // namespace trends
} // namespace vigilex
