#pragma once

#include "console/kit/Palette.h"
#include "console/machine/TrendSeries.h"

#include <QWidget>

#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class QLabel;

namespace vigilex {

namespace trendplot {
class TrendPlot;
}

namespace machinepage {

// A time chart of a few lines: percent on a fixed 0–100 scale, or counts drawn as steps on a round count
// scale. New data replaces the lines' points. Lines holding more than about twice as many points as the
// chart is wide are thinned per pixel column (the extremes kept), again whenever the chart's width changes.
// The drawing itself is done by the trend plot library, loaded with the first chart; should it be missing,
// the chart says so in words.
class TrendChart : public QWidget
{
    Q_OBJECT
public:
    enum class Scale { percent, count };
    TrendChart(Scale scale, std::vector<kit::SystemColor> colours, int height, QWidget *parent = nullptr);
    // The note a trend section shows in place of its chart while the history has too few samples.
    static QLabel *notEnoughDataNote(QWidget *parent);

    // The lines (in the order of the colours), the span of their times and the range in hours (the time
    // axis's labels follow it).
    void setLines(const std::vector<trends::Line> &lines, qint64 firstTime, qint64 lastTime, int hours);
    // Shows `lines` of a history (`hours` when the history does not say its range), or, while the history
    // has too few samples, hides the chart and shows `note` in its place.
    void showSeries(const trends::TrendSeries &series, const std::vector<trends::Line> &lines, int hours, QLabel *note);
    // While the first history is on its way: the chart keeps its room with a quiet "Loading…" in place of the
    // plot, and `note` stays hidden (nothing is known yet of how many samples there are).
    void showLoading(QLabel *note);
    // Points handed to the chart over all lines, after stepping and thinning.
    qsizetype drawnPointCount() const { return m_drawn; }
    // The plot's parts; null when its library could not be loaded.
    QLineSeries *series(int index) const;
    QDateTimeAxis *timeAxis() const;
    QValueAxis *valueAxis() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void replacePoints();
    int columns() const;

    Scale m_scale;
    trendplot::TrendPlot *m_plot = nullptr; // owned through its widget, a child of this one
    QWidget *m_body = nullptr;              // the plot's widget, or the words saying it is missing
    QLabel *m_loading = nullptr;
    size_t m_lineCount;
    std::vector<QString> m_names;
    std::vector<QVector<QPointF>> m_full; // stepped where the scale asks for it
    double m_minX = 0;
    double m_maxX = 0;
    int m_thinnedFor = -1;
    int m_hours = 0;
    qsizetype m_drawn = 0;
};
} // namespace machinepage
} // namespace vigilex
