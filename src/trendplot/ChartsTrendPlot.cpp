/*
 * Implements the trend plot interface on a Qt Charts view and hands it out through a C-linkage
 * factory that a loader can look up by name. The constructor builds one chart with a shared time
 * axis, a shared value axis and one line series per style colour, each attached to both axes. The
 * setters afterwards only change ranges, formats and series data on those same objects. The view
 * is both the plot and its widget, so deleting the widget, or its parent, deletes the plot.
 */
#include "trendplot/TrendPlot.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

namespace vigilex::trendplot {

namespace {

class ChartsTrendPlot final : public QChartView, public TrendPlot
{
public:
    ChartsTrendPlot(const Style &style, QWidget *parent) : QChartView(parent)
    {
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setStyleSheet(QStringLiteral("background: transparent;")); // the page's own background behind it

        auto *chart = new QChart();
        // With animations off, points replaced by setLine appear at once rather than moving into
        // place.
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setBackgroundVisible(false);
        chart->setMargins(QMargins(0, 4, 0, 0));
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->legend()->setAlignment(Qt::AlignBottom);
        chart->legend()->setFont(style.legendFont);
        chart->legend()->setLabelColor(style.legendColour);

        m_time = new QDateTimeAxis(chart);
        m_time->setLabelsFont(style.axisFont);
        m_time->setLabelsColor(style.axisColour);
        m_time->setGridLineVisible(false);
        m_values = new QValueAxis(chart);
        m_values->setLabelsFont(style.axisFont);
        m_values->setLabelsColor(style.axisColour);
        m_values->setGridLineColor(style.gridColour);
        m_values->setLabelFormat(style.valueFormat);
        chart->addAxis(m_time, Qt::AlignBottom);
        chart->addAxis(m_values, Qt::AlignLeft);
        // The series are pushed in colour order, so line index i is drawn in lineColours[i]; an
        // empty colour list gives a plot with no lines.
        for (const QColor &colour : style.lineColours) {
            auto *series = new QLineSeries(chart);
            QPen pen(colour);
            pen.setWidthF(style.lineWidth);
            series->setPen(pen);
            chart->addSeries(series);
            series->attachAxis(m_time);
            series->attachAxis(m_values);
            m_series.push_back(series);
        }
        // The view made a chart of its own, which it lets go of (without deleting it) when given another.
        QChart *unused = this->chart();
        setChart(chart);
        // Deleted only after setChart has swapped it out, so the view never points at a freed
        // chart.
        delete unused;
    }

    QWidget *widget() override { return this; }

    void setTimeAxis(const QDateTime &from, const QDateTime &to, const QString &format, int ticks) override
    {
        m_time->setFormat(format);
        m_time->setTickCount(ticks);
        m_time->setRange(from, to);
    }

    void setValueAxis(double max, int ticks) override
    {
        // The value axis always starts at zero; the caller sets only its top.
        m_values->setRange(0, max);
        m_values->setTickCount(ticks);
    }

    void setLine(int index, const QString &name, const QVector<QPointF> &points) override
    {
        // An index outside the series list gives null, so a line the style has no colour for is
        // ignored.
        if (QLineSeries *line = series(index)) {
            line->setName(name);
            line->replace(points);
        }
    }

    qsizetype pointCount() const override
    {
        qsizetype drawn = 0;
        for (const QLineSeries *series : m_series) {
            drawn += series->count();
        }
        return drawn;
    }

    QLineSeries *series(int index) const override
    {
        return index >= 0 && index < static_cast<int>(m_series.size()) ? m_series[static_cast<size_t>(index)] : nullptr;
    }
    QDateTimeAxis *timeAxis() const override { return m_time; }
    QValueAxis *valueAxis() const override { return m_values; }

private:
    std::vector<QLineSeries *> m_series;
    QDateTimeAxis *m_time;
    QValueAxis *m_values;
};

} // namespace

} // namespace vigilex::trendplot

extern "C" Q_DECL_EXPORT vigilex::trendplot::TrendPlot *vigilex_make_trend_plot(const vigilex::trendplot::Style &style,
                                                                                QWidget *parent)
{
    return new vigilex::trendplot::ChartsTrendPlot(style, parent);
}
