#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailTexts.h"
#include "console/shell/ViewEnvironment.h"

#include <QHash>
#include <QScrollArea>

#include <map>

class QLabel;
class QListView;
class QPushButton;

namespace vigilex {

struct AgentContext;

namespace kit {
class BusyIndicator;
class SegmentedControl;
class SymbolLabel;
} // namespace kit

namespace machinepage {
class MachineDetailsCard;
class MachineHeader;
class NetworkEventListModel;
class RunningAppListModel;
class SectionSlot;
} // namespace machinepage

// The scan of this computer's maker's applications: the running set read here, the two discoveries
// (every app root, then the applications folder alone) merged on a worker, the first source winning for an
// identifier, sorted by name in the user's locale.
QCoro::Task<std::vector<InstalledApp>> collectLocalApps(const AgentContext &context);

// The console's page for one fleet machine: the header (name, health, last seen, mute control), the
// "Machine Details" card, and for a remote machine the Overview / Software tabs; for this computer the list
// of its applications. Each section stands in its own slot, shown and hidden by the page model's state
// (machinepage::pageBlocks); the page only lays out and binds. The load task runs while the page is shown.
class MachineDetailView : public QScrollArea
{
    Q_OBJECT
public:
    MachineDetailView(ViewEnvironment environment, RosterMachine machine, QWidget *parent = nullptr);
    ~MachineDetailView() override;

    MachineDetailModel &model() const { return *m_model; }
    // The slot of a block (its divider included), for the sections that fill it.
    QWidget *blockWidget(machinepage::Block block) const;
    // Opens the schedule-update sheet for one update.
    void openScheduleSheet(const AvailableUpdate &update);
    // Opens the restart-schedule sheet for the machine (no bundle id) or one app.
    void openRestartSchedule(const RestartScheduleTarget &target);
    // Asks "Restart Computer?" and sends the restart when confirmed.
    void confirmRestartComputer();
    // Asks "Restart App?" for one app and sends "restart_app" when confirmed.
    void confirmRestartApp(const QString &bundleId);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *addBlock(machinepage::Block block, QWidget *content, bool divider);
    void refresh(MachineDetailModel::Parts parts);
    void refreshHeader();
    void refreshBlocks();
    void refreshRemoteCommands();
    void refreshRunningApps();
    void refreshUpdates();
    void refreshNetworkLog();
    void sendSelectedAppCommand(const QString &command);
    QString selectedApp() const;
    RosterMachine currentMachine() const;
    QWidget *buildRemoteCommands();
    QWidget *buildRunningApps();
    QWidget *buildAvailableUpdates();
    QWidget *buildNetworkLog();

    ViewEnvironment m_env;
    MachineDetailModel *m_model;
    QWidget *m_content;
    std::map<machinepage::Block, QWidget *> m_blocks;
    machinepage::MachineHeader *m_header;
    machinepage::MachineDetailsCard *m_details;
    kit::SegmentedControl *m_tabs;
    // Remote commands
    kit::BusyIndicator *m_sendingIndicator = nullptr;
    kit::SymbolLabel *m_feedbackMark = nullptr;
    QLabel *m_feedback = nullptr;
    bool m_remoteCommandsShown = false;
    // Running apps
    machinepage::RunningAppListModel *m_runningModel = nullptr;
    QListView *m_runningList = nullptr;
    QWidget *m_appActions = nullptr;
    QList<QPushButton *> m_appButtons;
    QLabel *m_appStatus = nullptr;
    QString m_lastCommandedApp;
    // Updates
    QLabel *m_updatesSummary = nullptr;
    kit::SymbolLabel *m_updatesMark = nullptr;
    QPushButton *m_updateAll = nullptr;
    // Network log
    machinepage::NetworkEventListModel *m_eventsModel = nullptr;
    QLabel *m_eventsCount = nullptr;
    QLabel *m_eventsMore = nullptr;
};

} // namespace vigilex
