#pragma once

#include "console/base/Page.h"
#include "console/machine/AppCardCallbacks.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailTexts.h"
#include "console/machine/NotesSection.h"
#include "console/machine/RemoteCommandsSection.h"

#include <QHash>
#include <QPointer>

#include <map>

class QLabel;
class QListView;
class QPushButton;
class QScrollArea;

namespace vigilex {

struct AgentContext;

namespace kit {
class BusyIndicator;
class SegmentedControl;
class SymbolLabel;
} // namespace kit

namespace machinepage {
class LocalAppsSection;
class MachineDetailsCard;
class MachineHeader;
class NetworkEventListModel;
class RestartScheduleSheet;
class RunningAppsSection;
class ScheduleUpdateSheet;
class SectionSlot;
class SystemScoutSection;
} // namespace machinepage

// The console's page for one fleet machine: the header (name, health, last seen, mute control), the
// "Machine Details" card, and for a remote machine the Overview / Software tabs; for this computer the list
// of its applications. Each section stands in its own slot, shown and hidden by the section models' state
// (machinepage::pageBlocks); the page only lays out and binds, in a scrolling column. The load task runs
// while the page is shown.
class MachineDetailView : public view::Page
{
    Q_OBJECT
public:
    MachineDetailView(const ViewEnvironment &environment, RosterMachine machine, QWidget *parent = nullptr);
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
    // The scrolling column that holds the page's content.
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void activated() override;

private:
    QWidget *addBlock(machinepage::Block block, QWidget *content, bool divider);
    // What any section's change may move: which blocks show, and the header's ages.
    void refreshPage();
    void refreshTab();
    void refreshHeader();
    void refreshBlocks();
    void refreshUpdates();
    void refreshNetworkLog();
    RosterMachine currentMachine() const;
    // Its name as the questions and sheets say it: the serial when the fleet has no name for it.
    QString currentMachineName() const;
    machinepage::RemoteCommandsSection::Callbacks remoteCommandsCallbacks();
    machinepage::AppCardCallbacks appCardCallbacks();
    QWidget *buildAvailableUpdates();
    QWidget *buildNetworkLog();

    const ViewEnvironment &m_env;
    MachineDetailModel *m_model;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QPointer<machinepage::ScheduleUpdateSheet> m_updateSheet;
    QPointer<machinepage::RestartScheduleSheet> m_restartSheet;
    std::map<machinepage::Block, QWidget *> m_blocks;
    machinepage::MachineHeader *m_header;
    machinepage::MachineDetailsCard *m_details;
    machinepage::SystemScoutSection *m_systemScout;
    machinepage::RunningAppsSection *m_runningApps;
    machinepage::LocalAppsSection *m_localApps;
    kit::SegmentedControl *m_tabs;
    bool m_remoteCommandsShown = false;
    // Updates
    QLabel *m_updatesSummary = nullptr;
    kit::SymbolLabel *m_updatesMark = nullptr;
    QPushButton *m_updateAll = nullptr;
    // Network log
    machinepage::NetworkEventListModel *m_eventsModel = nullptr;
    QLabel *m_eventsCount = nullptr;
    QListView *m_eventsList = nullptr;
    QLabel *m_eventsMore = nullptr;
};

} // namespace vigilex
