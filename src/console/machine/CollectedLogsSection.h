#pragma once

#include "console/machine/MachineDetailModel.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
} // namespace kit

namespace machinepage {

// "Collected Logs": the first five log entries loaded for the machine and "Collect Now". Bound to the page model.
class CollectedLogsSection : public QFrame
{
    Q_OBJECT
public:
    explicit CollectedLogsSection(MachineDetailModel &model, QWidget *parent = nullptr);
    QPushButton *collectButton() const { return m_collect; }
    void refresh(MachineDetailModel::Parts parts);

private:
    void rebuildCards();

    MachineDetailModel &m_model;
    kit::BusyIndicator *m_loading;
    QPushButton *m_collect;
    QVBoxLayout *m_cards;
    QLabel *m_empty;
    std::vector<AppLogEntry> m_shown;
};

} // namespace machinepage
} // namespace vigilex
