/*
 * Draws the network series of the history model's trend data as a count-scaled chart in blue,
 * green and purple, with a note label under it for too little data. refresh runs once at
 * construction and again on every history change.
 */
#include "console/machine/NetworkTrendsSection.h"

#include "console/machine/MachineHistoryModel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

NetworkTrendsSection::NetworkTrendsSection(MachineHistoryModel &history, QWidget *parent)
    : SectionSlot(QStringLiteral("section.networkScoutTrends"), QStringLiteral("Network Scout Trends"),
                  QStringLiteral("chart.xyaxis.line"), parent),
      m_history(history)
{
    m_chart = new TrendChart(TrendChart::Scale::count,
                             {kit::SystemColor::blue, kit::SystemColor::green, kit::SystemColor::purple}, 160, this);
    m_chart->setObjectName(QStringLiteral("networkTrendsChart"));
    m_chart->setAccessibleName(QStringLiteral("Network Scout Trends chart"));
    body()->addWidget(m_chart);
    m_note = TrendChart::notEnoughDataNote(this);
    body()->addWidget(m_note);

    connect(&history, &MachineHistoryModel::changed, this, &NetworkTrendsSection::refresh);
    refresh();
}

void NetworkTrendsSection::refresh()
{
    // Until history has loaded, the chart shows its loading state on each change.
    if (!m_history.hasLoadedHistory()) {
        m_chart->showLoading(m_note);
        return;
    }
    // Version 0 means nothing drawn yet, so the first loaded history always draws. Later change
    // signals that leave the history version unchanged skip the redraw.
    if (m_shownVersion != 0 && m_shownVersion == m_history.historyVersion()) {
        return;
    }
    m_shownVersion = m_history.historyVersion();
    const trends::TrendSeries &series = m_history.trendSeries();
    m_chart->showSeries(series, series.network, m_history.chartHours(), m_note);
}

} // namespace vigilex::machinepage
