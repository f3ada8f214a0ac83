#include "console/machine/TrendChart.h"

#include "console/kit/SegmentedControl.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineDetailModel.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

namespace vigilex::machinepage {

namespace {

QLabel *noteLabel(QWidget *parent)
{
    auto *note = new QLabel(trends::notEnoughDataText(), parent);
    note->setObjectName(QStringLiteral("trendsNote"));
    note->setAccessibleName(trends::notEnoughDataText());
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setContentsMargins(0, 8, 0, 8);
    kit::styleLabel(note, kit::TextStyle::caption, kit::Foreground::secondary);
    return note;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The chart

TrendChart::TrendChart(Scale scale, std::vector<kit::SystemColor> colours, int height, QWidget *parent)
    : QChartView(parent), m_scale(scale)
{
    setRenderHint(QPainter::Antialiasing);
    setFixedHeight(height);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("background: transparent;")); // the page's own background behind the chart

    auto *chart = new QChart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 4, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(kit::textFont(kit::TextStyle::caption));
    chart->legend()->setLabelColor(kit::color(kit::Foreground::secondary));

    m_time = new QDateTimeAxis(chart);
    m_time->setTickCount(trends::timeAxisTickCount(24));
    m_time->setLabelsFont(kit::textFont(kit::TextStyle::caption2));
    m_time->setLabelsColor(kit::color(kit::Foreground::secondary));
    m_time->setGridLineVisible(false);
    m_values = new QValueAxis(chart);
    m_values->setLabelsFont(kit::textFont(kit::TextStyle::caption2));
    m_values->setLabelsColor(kit::color(kit::Foreground::secondary));
    m_values->setGridLineColor(kit::color(kit::Foreground::quaternary));
    if (scale == Scale::percent) {
        m_values->setRange(0, 100);
        m_values->setTickCount(5);
        m_values->setLabelFormat(QStringLiteral("%d%%"));
    } else {
        m_values->setLabelFormat(QStringLiteral("%d"));
        const trends::CountAxis axis = trends::countAxis(0);
        m_values->setRange(0, axis.max);
        m_values->setTickCount(axis.tickCount);
    }
    chart->addAxis(m_time, Qt::AlignBottom);
    chart->addAxis(m_values, Qt::AlignLeft);
    for (const kit::SystemColor colour : colours) {
        auto *series = new QLineSeries(chart);
        QPen pen(kit::color(colour));
        pen.setWidthF(1.5);
        series->setPen(pen);
        chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_values);
        m_series.push_back(series);
    }
    m_full.resize(m_series.size());
    // The view made a chart of its own, which it lets go of (without deleting it) when given another.
    QChart *unused = this->chart();
    setChart(chart);
    delete unused;
}

void TrendChart::setLines(const std::vector<trends::Line> &lines, qint64 firstTime, qint64 lastTime, int hours)
{
    double top = 0;
    for (size_t i = 0; i < m_series.size(); ++i) {
        const trends::Line *line = i < lines.size() ? &lines[i] : nullptr;
        m_series[i]->setName(line ? line->name : QString());
        QVector<QPointF> points = line ? line->points : QVector<QPointF>();
        if (m_scale == Scale::count) {
            for (const QPointF &point : std::as_const(points)) {
                top = std::max(top, point.y());
            }
            points = trends::steps(points);
        }
        m_full[i] = std::move(points);
    }
    m_minX = static_cast<double>(firstTime);
    m_maxX = static_cast<double>(lastTime);
    m_time->setFormat(trends::timeAxisFormat(hours));
    m_time->setTickCount(trends::timeAxisTickCount(hours));
    // A single moment still gets an axis a minute wide.
    const qint64 end = lastTime > firstTime ? lastTime : firstTime + 60'000;
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(firstTime, QTimeZone::utc()),
                     QDateTime::fromMSecsSinceEpoch(end, QTimeZone::utc()));
    if (m_scale == Scale::count) {
        const trends::CountAxis axis = trends::countAxis(top);
        m_values->setRange(0, axis.max);
        m_values->setTickCount(axis.tickCount);
    }
    m_hours = hours;
    m_thinnedFor = -1;
    replacePoints();
}

int TrendChart::columns() const
{
    // The view's width: a little more than the plot area's, which is laid out only later.
    return std::max(1, width());
}

void TrendChart::replacePoints()
{
    const int wide = columns();
    if (wide == m_thinnedFor) {
        return;
    }
    m_thinnedFor = wide;
    qsizetype drawn = 0;
    for (size_t i = 0; i < m_series.size(); ++i) {
        const QVector<QPointF> points = trends::thinned(m_full[i], m_minX, m_maxX, wide);
        drawn += points.size();
        m_series[i]->replace(points);
    }
    // What assistive technology (and the end-to-end check) reads of the chart.
    setAccessibleDescription(QStringLiteral("%1 points, %2 hours").arg(drawn).arg(m_hours));
}

qsizetype TrendChart::drawnPointCount() const
{
    qsizetype drawn = 0;
    for (const QLineSeries *series : m_series) {
        drawn += series->count();
    }
    return drawn;
}

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    replacePoints(); // only when the width in columns changed
}

// ---------------------------------------------------------------------------------------------------------
// Scout Trends

ScoutTrendsSection::ScoutTrendsSection(MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.scoutTrends"), QStringLiteral("Scout Trends"),
                  QStringLiteral("chart.xyaxis.line"), parent),
      m_model(model)
{
    QStringList labels;
    for (const trends::RangeChoice &choice : trends::rangeChoices()) {
        labels << choice.label;
    }
    m_range = new kit::SegmentedControl(labels, this);
    m_range->setObjectName(QStringLiteral("chartRange"));
    m_range->setAccessibleName(QStringLiteral("Range"));
    m_range->setMaximumWidth(200);
    head()->addWidget(m_range);
    connect(m_range, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        const std::vector<trends::RangeChoice> &choices = trends::rangeChoices();
        if (index >= 0 && index < static_cast<int>(choices.size())) {
            m_model.setChartHours(choices[static_cast<size_t>(index)].hours);
        }
    });

    m_chart = new TrendChart(TrendChart::Scale::percent,
                             {kit::SystemColor::blue, kit::SystemColor::orange, kit::SystemColor::purple}, 200, this);
    m_chart->setObjectName(QStringLiteral("scoutTrendsChart"));
    m_chart->setAccessibleName(QStringLiteral("Scout Trends chart"));
    body()->addWidget(m_chart);
    m_note = noteLabel(this);
    body()->addWidget(m_note);

    connect(&model, &MachineDetailModel::changed, this, [this](MachineDetailModel::Parts parts) {
        if (parts & MachineDetailModel::HistoryPart) {
            refresh();
        }
    });
    refresh();
}

void ScoutTrendsSection::refresh()
{
    m_range->setCurrentIndex(trends::rangeIndex(m_model.chartHours()));
    // A new range shows the history it had until its own arrives.
    if (m_shownVersion != 0 && m_shownVersion == m_model.historyVersion()) {
        return;
    }
    m_shownVersion = m_model.historyVersion();
    const trends::TrendSeries &series = m_model.trendSeries();
    m_chart->setVisible(series.hasEnoughSnapshots());
    m_note->setVisible(!series.hasEnoughSnapshots());
    m_chart->setLines(series.scout, series.firstTime, series.lastTime,
                      series.hours > 0 ? series.hours : m_model.chartHours());
}

// ---------------------------------------------------------------------------------------------------------
// Network Scout Trends

NetworkTrendsSection::NetworkTrendsSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.networkScoutTrends"), QStringLiteral("Network Scout Trends"),
                  QStringLiteral("chart.xyaxis.line"), parent),
      m_model(model)
{
    m_chart = new TrendChart(TrendChart::Scale::count,
                             {kit::SystemColor::blue, kit::SystemColor::green, kit::SystemColor::purple}, 160, this);
    m_chart->setObjectName(QStringLiteral("networkTrendsChart"));
    m_chart->setAccessibleName(QStringLiteral("Network Scout Trends chart"));
    body()->addWidget(m_chart);
    m_note = noteLabel(this);
    body()->addWidget(m_note);

    connect(&model, &MachineDetailModel::changed, this, [this](MachineDetailModel::Parts parts) {
        if (parts & MachineDetailModel::HistoryPart) {
            refresh();
        }
    });
    refresh();
}

void NetworkTrendsSection::refresh()
{
    if (m_shownVersion != 0 && m_shownVersion == m_model.historyVersion()) {
        return;
    }
    m_shownVersion = m_model.historyVersion();
    const trends::TrendSeries &series = m_model.trendSeries();
    m_chart->setVisible(series.hasEnoughSnapshots());
    m_note->setVisible(!series.hasEnoughSnapshots());
    m_chart->setLines(series.network, series.firstTime, series.lastTime,
                      series.hours > 0 ? series.hours : m_model.chartHours());
}

} // namespace vigilex::machinepage
