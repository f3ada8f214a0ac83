/*
 * Pure functions that turn a telemetry history into chart data. They read timestamps as UTC
 * milliseconds, build percent lines for CPU, RAM and Disk and count lines for active network
 * interfaces, step count lines, and thin dense lines per pixel column. They also choose time-axis
 * label formats and mark counts, round count-axis tops, and hold the fixed range choices. The only
 * state is the static list of range choices.
 */
#include "console/machine/TrendSeries.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace vigilex::trends {

namespace {

// Milliseconds in a day of 24 × 3600 × 1000.
constexpr qint64 kDayMs = 86'400'000;
// The Julian day number of 1970-01-01; subtracting it from QDate::toJulianDay gives the number of
// days since the epoch.
constexpr qint64 kUnixEpochJulianDay = 2'440'588;

// The number of `count` digits at `at`, or -1 when one of them is not an ASCII digit.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // The caller keeps at + count within the text; parseTelemetryTimestamp checks the length
        // before reading any digits.
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        // For example, reading "42" gives 0×10+4 = 4, then 4×10+2 = 42.
        value = value * 10 + (c - u'0');
    }
    return value;
}

double percentOf(double used, double total)
{
    // A total of 0 or less gives 0 and never divides. For example, 4 used of 16 gives 25.
    return total > 0 ? used / total * 100.0 : 0.0;
}

} // namespace

std::optional<qint64> parseTelemetryTimestamp(QStringView text)
{
    // yyyy-MM-dd HH:mm:ss
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':') {
        // The separators are checked first, so each digit group read below lies inside the 19
        // characters.
        return std::nullopt;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // QDate::isValid rejects month 13 or a 30th of February and knows leap years; the hour, minute
    // and second bounds are checked by hand.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 ||
        second > 59 || !QDate::isValid(year, month, day)) {
        return std::nullopt;
    }
    const qint64 days = QDate(year, month, day).toJulianDay() - kUnixEpochJulianDay;
    // For the time of day 01:02:03, (3600 + 120 + 3) × 1000 = 3,723,000 ms are added to the day's
    // start.
    return days * kDayMs + (qint64(hour) * 3600 + minute * 60 + second) * 1000;
}

TrendSeries buildTrendSeries(const std::vector<DeviceTelemetrySnapshot> &history)
{
    TrendSeries series;
    // Counts every snapshot, even those whose time cannot be read, so hasEnoughSnapshots can be
    // true while the lines hold fewer points.
    series.snapshotCount = static_cast<qsizetype>(history.size());
    // This order fixes the indexes used below and the order of the charts' colours.
    series.scout = {{QStringLiteral("CPU"), {}}, {QStringLiteral("RAM"), {}}, {QStringLiteral("Disk"), {}}};
    series.network = {{QStringLiteral("Wi-Fi"), {}}, {QStringLiteral("Ethernet"), {}}, {QStringLiteral("Total"), {}}};
    for (Line &line : series.scout) {
        line.points.reserve(series.snapshotCount);
    }
    for (Line &line : series.network) {
        line.points.reserve(series.snapshotCount);
    }
    // Until the first readable time, firstTime and lastTime stay 0; they are the minimum and
    // maximum, not the first and last in list order.
    bool any = false;
    for (const DeviceTelemetrySnapshot &snapshot : history) {
        const std::optional<qint64> time = parseTelemetryTimestamp(snapshot.createdAt);
        if (!time) {
            // A skipped snapshot adds to no line, so all six lines always hold the same number of
            // points.
            continue;
        }
        if (!any) {
            series.firstTime = series.lastTime = *time;
            any = true;
        } else {
            series.firstTime = std::min(series.firstTime, *time);
            series.lastTime = std::max(series.lastTime, *time);
        }
        const double x = static_cast<double>(*time);
        series.scout[0].points.append({x, snapshot.cpuUsage});
        series.scout[1].points.append({x, percentOf(snapshot.ramUsedGb, snapshot.ramTotalGb)});
        series.scout[2].points.append({x, percentOf(snapshot.diskUsedGb, snapshot.diskTotalGb)});
        // Only active interfaces count. Any active type other than exactly "Wi-Fi" lands in the
        // Ethernet line as total minus Wi-Fi.
        int wifi = 0;
        int total = 0;
        for (const DecodedNetworkInterface &interface : snapshot.decodedNetworkInterfaces) {
            if (!interface.is_active) {
                continue;
            }
            ++total;
            if (interface.type == QLatin1String("Wi-Fi")) {
                ++wifi;
            }
        }
        series.network[0].points.append({x, double(wifi)});
        series.network[1].points.append({x, double(total - wifi)});
        series.network[2].points.append({x, double(total)});
    }
    return series;
}

QVector<QPointF> steps(const QVector<QPointF> &points)
{
    QVector<QPointF> stepped;
    // n points become 2n − 1; for example, (0,2),(10,5) becomes (0,2),(10,2),(10,5).
    stepped.reserve(points.size() * 2);
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0) {
            const QPointF &a = points[i - 1];
            const QPointF &b = points[i];
            // The corner: the later time, the earlier sample's value.
            stepped.append(a.x() <= b.x() ? QPointF(b.x(), a.y()) : QPointF(a.x(), b.y()));
        }
        stepped.append(points[i]);
    }
    return stepped;
}

QVector<QPointF> thinned(const QVector<QPointF> &points, double minX, double maxX, int columns)
{
    // Returns the points as given when there are no columns, few points, or a span that is empty,
    // reversed or NaN; the !(>) form also catches NaN.
    if (columns <= 0 || points.size() <= qsizetype(2) * columns || !(maxX > minX)) {
        return points;
    }
    // For a span from 0 to 1000 over 10 columns, the scale is 0.01, so x = 250 falls in column 2.
    const double scale = columns / (maxX - minX);
    const auto columnOf = [&](double x) {
        // The clamp puts x == maxX, and any x outside the span, into the edge columns.
        return std::clamp(static_cast<int>(std::floor((x - minX) * scale)), 0, columns - 1);
    };
    QVector<QPointF> out;
    out.reserve(qsizetype(2) * columns + 2);
    out.append(points.front());
    // Starts at 0 because the first point is already out, so a run whose extreme is point 0 does
    // not add it twice.
    qsizetype taken = 0; // the index of the last point taken
    qsizetype start = 0;
    while (start < points.size()) {
        const int column = columnOf(points[start].x());
        qsizetype end = start + 1;
        qsizetype low = start;
        qsizetype high = start;
        // A run holds only neighbouring points in the same column. Since the points are not
        // sorted, a column visited again later starts a new run.
        while (end < points.size() && columnOf(points[end].x()) == column) {
            if (points[end].y() < points[low].y()) {
                low = end;
            }
            if (points[end].y() > points[high].y()) {
                high = end;
            }
            ++end;
        }
        // The run's extremes in their order; the line's first point is already in.
        for (const qsizetype pick : {std::min(low, high), std::max(low, high)}) {
            if (pick != taken) {
                out.append(points[pick]);
                taken = pick;
            }
        }
        start = end;
    }
    // The last point is added unless the final run's later extreme already was it.
    if (taken != points.size() - 1) {
        out.append(points.constLast());
    }
    return out;
}

QString timeAxisFormat(int hours)
{
    return hours <= 24 ? QStringLiteral("HH:mm") : QStringLiteral("MMM d");
}

int timeAxisTickCount(int hours)
{
    return hours > 24 ? 8 : 7;
}

CountAxis countAxis(double maxValue, int desiredTicks)
{
    const int intervals = std::max(1, desiredTicks - 1);
    // NaN, infinite and non-positive maxima count as 0.
    const double top = std::isfinite(maxValue) && maxValue > 0 ? maxValue : 0;
    // Whole steps of 1, 2 or 5 times a power of ten.
    const double raw = std::max(1.0, top / intervals);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw) {
            break;
        }
    }
    // For example, maxValue 7 with 4 marks gives intervals 3 and raw 2.33; the factors 1 and 2
    // fall short and 5 fits, so step 5, max 10 and 3 marks. The outer max keeps at least one step
    // when top is 0.
    const double max = std::max(step, std::ceil(top / step) * step);
    return CountAxis{max, static_cast<int>(std::lround(max / step)) + 1};
}

QString notEnoughDataText()
{
    return QStringLiteral("Not enough data points for this range.");
}

const std::vector<RangeChoice> &rangeChoices()
{
    static const std::vector<RangeChoice> choices{
        {QStringLiteral("1h"), 1}, {QStringLiteral("6h"), 6}, {QStringLiteral("24h"), 24}, {QStringLiteral("7d"), 168}};
    return choices;
}

int rangeIndex(int hours)
{
    const std::vector<RangeChoice> &choices = rangeChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].hours == hours) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace vigilex::trends
