#pragma once

#include "console/machine/SectionSlot.h"
#include "console/machine/TrendChart.h"

class QLabel;

namespace vigilex {

class MachineHistoryModel;

namespace machinepage {

// "Network Scout Trends": active interfaces by kind over the same history, as steps.
class NetworkTrendsSection : public SectionSlot
{
    Q_OBJECT
public:
    NetworkTrendsSection(MachineHistoryModel &history, QWidget *parent = nullptr);
    TrendChart *chart() const { return m_chart; }
    QLabel *note() const { return m_note; }
    void refresh();

private:
    const MachineHistoryModel &m_history;
    quint64 m_shownVersion = 0;
    TrendChart *m_chart;
    QLabel *m_note;
};

} // namespace machinepage
} // namespace vigilex
