#pragma once

#include "console/machine/SectionSlot.h"
#include "console/machine/ValueRowList.h"

#include <vector>

class QLabel;

namespace vigilex {

class MachineDetailModel;

namespace kit {
class RingGauge;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// The "System Scout" card of the page model's latest telemetry snapshot: CPU, RAM and Disk gauges, the
// machine's model, system version, uptime, thermal state and battery, and when the snapshot was taken.
class SystemScoutSection : public SectionSlot
{
    Q_OBJECT
public:
    SystemScoutSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    kit::RingGauge *gauge(int index) const { return m_gauges[static_cast<size_t>(index)]; }
    ValueRowList *rows() const { return m_rows; }
    QLabel *updatedLabel() const { return m_updated; }
    QLabel *batteryLabel() const { return m_battery; }
    kit::SymbolLabel *boltSymbol() const { return m_bolt; }

    void refresh();

private:
    const MachineDetailModel &m_model;
    std::vector<kit::RingGauge *> m_gauges;
    std::vector<QLabel *> m_titles;
    std::vector<QLabel *> m_captions;
    ValueRowList *m_rows;
    QWidget *m_batteryRow;
    kit::SymbolLabel *m_bolt;
    QLabel *m_battery;
    QLabel *m_updated;
};

} // namespace machinepage
} // namespace vigilex
