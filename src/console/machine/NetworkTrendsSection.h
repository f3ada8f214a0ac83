#pragma once

#include "console/machine/SectionSlot.h"
#include "console/machine/TrendChart.h"

class QLabel;

namespace vigilex {

class MachineDetailModel;

namespace machinepage {

// "Network Scout Trends": active interfaces by kind over the same history, as steps.
class NetworkTrendsSection : public SectionSlot
{
    Q_OBJECT
public:
    NetworkTrendsSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    TrendChart *chart() const { return m_chart; }
    QLabel *note() const { return m_note; }
    void refresh();

private:
    const MachineDetailModel &m_model;
    quint64 m_shownVersion = 0;
    TrendChart *m_chart;
    QLabel *m_note;
};

} // namespace machinepage
} // namespace vigilex
