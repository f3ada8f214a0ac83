/*
 * Builds the Scout Trends section: a segmented range picker in the header, and a percent-scaled
 * three-colour trend chart with a not-enough-data note in the body. Picking a range writes its
 * hours back to the history model. The model's changed signal then calls refresh. Refresh syncs
 * the picker to the model's hours, shows loading until history exists, and redraws the chart only
 * when the history version has moved.
 */
#include "console/machine/ScoutTrendsSection.h"

#include "console/kit/SegmentedControl.h"
#include "console/machine/MachineHistoryModel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

ScoutTrendsSection::ScoutTrendsSection(MachineHistoryModel &history, QWidget *parent)
    : SectionSlot(QStringLiteral("section.scoutTrends"), QStringLiteral("Scout Trends"),
                  QStringLiteral("chart.xyaxis.line"), parent),
      m_history(history)
{
    // The segments keep the order of trends::rangeChoices(), so the handler below can map a
    // segment index straight back to its choice.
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
        // Ignores an index outside the choice list, such as -1 for no selection, instead of
        // reading past the vector.
        if (index >= 0 && index < static_cast<int>(choices.size())) {
            m_history.setChartHours(choices[static_cast<size_t>(index)].hours);
        }
    });

    m_chart = new TrendChart(TrendChart::Scale::percent,
                             {kit::SystemColor::blue, kit::SystemColor::orange, kit::SystemColor::purple}, 200, this);
    m_chart->setObjectName(QStringLiteral("scoutTrendsChart"));
    m_chart->setAccessibleName(QStringLiteral("Scout Trends chart"));
    body()->addWidget(m_chart);
    m_note = TrendChart::notEnoughDataNote(this);
    body()->addWidget(m_note);

    connect(&history, &MachineHistoryModel::changed, this, &ScoutTrendsSection::refresh);
    refresh();
}

void ScoutTrendsSection::refresh()
{
    // Keeps the picker in step with the model even when the hours were changed from elsewhere;
    // rangeIndex turns the hours back into a segment.
    m_range->setCurrentIndex(trends::rangeIndex(m_history.chartHours()));
    if (!m_history.hasLoadedHistory()) {
        m_chart->showLoading(m_note);
        return;
    }
    // A new range shows the history it had until its own arrives.
    if (m_shownVersion != 0 && m_shownVersion == m_history.historyVersion()) {
        return;
    }
    // A zero m_shownVersion counts as nothing drawn yet, so the check above never skips a draw
    // while it is zero.
    m_shownVersion = m_history.historyVersion();
    const trends::TrendSeries &series = m_history.trendSeries();
    m_chart->showSeries(series, series.scout, m_history.chartHours(), m_note);
}

} // namespace vigilex::machinepage
