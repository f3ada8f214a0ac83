#pragma once

#include "console/machine/SectionSlot.h"
#include "console/machine/ValueRowList.h"

namespace vigilex {

class MachineDetailModel;

namespace machinepage {

// The "Network Scout" card: connection, primary address and interface, the active interfaces and the network
// mounts of the latest snapshot, or "No network data available" without a primary address.
class NetworkScoutSection : public SectionSlot
{
    Q_OBJECT
public:
    NetworkScoutSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    ValueRowList *rows() const { return m_rows; }
    QWidget *emptyLine() const { return m_empty; }

    void refresh();

private:
    const MachineDetailModel &m_model;
    ValueRowList *m_rows;
    QWidget *m_empty;
};

} // namespace machinepage
} // namespace vigilex
