#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineLogsModel.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
} // namespace kit

namespace machinepage {

// "Collected Logs": the first five log entries loaded for the machine and "Collect Now". Bound to the logs model
// (and to the page model for the lock).
class CollectedLogsSection : public QFrame
{
    Q_OBJECT
public:
    explicit CollectedLogsSection(MachineDetailModel &model, QWidget *parent = nullptr);
    QPushButton *collectButton() const { return m_collect; }

private:
    void refreshLock();
    void refreshLogs();
    void rebuildCards();

    MachineDetailModel &m_model;
    MachineLogsModel &m_logs;
    kit::BusyIndicator *m_loading;
    QPushButton *m_collect;
    QVBoxLayout *m_cards;
    QLabel *m_empty;
    std::vector<AppLogEntry> m_shown;
};

} // namespace machinepage
} // namespace vigilex
