#pragma once

#include "console/machine/SectionSlot.h"
#include "console/machine/TrendChart.h"

class QLabel;

namespace vigilex {

class MachineHistoryModel;

namespace kit {
class SegmentedControl;
}

namespace machinepage {

// "Scout Trends": the range picker and the CPU / RAM / Disk chart of the machine's telemetry history.
class ScoutTrendsSection : public SectionSlot
{
    Q_OBJECT
public:
    ScoutTrendsSection(MachineHistoryModel &history, QWidget *parent = nullptr);
    kit::SegmentedControl *rangePicker() const { return m_range; }
    TrendChart *chart() const { return m_chart; }
    QLabel *note() const { return m_note; }
    void refresh();

private:
    MachineHistoryModel &m_history;
    quint64 m_shownVersion = 0;
    kit::SegmentedControl *m_range;
    TrendChart *m_chart;
    QLabel *m_note;
};

} // namespace machinepage
} // namespace vigilex
