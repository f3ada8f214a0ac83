#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QVector>

#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class QWidget;

namespace vigilex::trendplot {

// A time chart of a few lines, drawn with Qt Charts. It lives in a library of its own, loaded the first time
// a chart is shown: most runs of the program never show one, and Qt Charts with what it pulls in (OpenGL)
// holds about a megabyte of memory once loaded. The plot only draws what it is given; the points, axes and
// their texts are worked out by its caller.
struct Style
{
    std::vector<QColor> lineColours; // one line per colour
    qreal lineWidth = 1.5;
    QFont legendFont;
    QColor legendColour;
    QFont axisFont;
    QColor axisColour;
    QColor gridColour;
    QString valueFormat; // the value axis's labels, printf style: "%d%%"
};

class TrendPlot
{
public:
    virtual ~TrendPlot() = default;

    // The plot's widget, which owns the plot: it goes with its parent.
    virtual QWidget *widget() = 0;
    virtual void setTimeAxis(const QDateTime &from, const QDateTime &to, const QString &format, int ticks) = 0;
    virtual void setValueAxis(double max, int ticks) = 0;
    // Line `index` (in the order of the style's colours): its legend name and its points (x: milliseconds
    // since 1970).
    virtual void setLine(int index, const QString &name, const QVector<QPointF> &points) = 0;
    // Points drawn over all lines.
    virtual qsizetype pointCount() const = 0;

    virtual QLineSeries *series(int index) const = 0;
    virtual QDateTimeAxis *timeAxis() const = 0;
    virtual QValueAxis *valueAxis() const = 0;
};

// What the library exports, by this name, with C linkage: makes a plot with the given style.
using MakeTrendPlot = TrendPlot *(*)(const Style &style, QWidget *parent);
inline constexpr char makeTrendPlotSymbol[] = "vigilex_make_trend_plot";
// The library's file name.
inline constexpr char libraryFileName[] = "libvigilex-trendplot.so";

} // namespace vigilex::trendplot
