#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/SectionParts.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class SegmentedControl;
} // namespace kit

namespace machinepage {

// "Installed QUAV Apps" of this computer's page: the filter, the cards, the count line and the rescan button.
// Bound to the page's local apps model.
class LocalAppsSection : public QFrame
{
    Q_OBJECT
public:
    explicit LocalAppsSection(MachineDetailModel &model, QWidget *parent = nullptr);
    AppCardGrid *grid() const { return m_grid; }
    void refresh();

private:
    MachineDetailModel &m_model;
    kit::BusyIndicator *m_scanning;
    kit::SegmentedControl *m_filter;
    QToolButton *m_rescan;
    AppCardGrid *m_grid;
    QLabel *m_empty;
    QLabel *m_count;
};

} // namespace machinepage
} // namespace vigilex
