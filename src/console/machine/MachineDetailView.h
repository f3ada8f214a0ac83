#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/machine/AppCardsSection.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailTexts.h"
#include "console/machine/NotesSection.h"
#include "console/machine/RemoteCommandsSection.h"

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
class SectionSlot;
} // namespace machinepage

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
    void refreshUpdates();
    void refreshNetworkLog();
    RosterMachine currentMachine() const;
    machinepage::RemoteCommandsSection::Callbacks remoteCommandsCallbacks();
    machinepage::NotesSection::Callbacks notesCallbacks();
    machinepage::AppCardCallbacks appCardCallbacks();
    QWidget *buildAvailableUpdates();
    QWidget *buildNetworkLog();

    ViewEnvironment m_env;
    MachineDetailModel *m_model;
    QWidget *m_content;
    std::map<machinepage::Block, QWidget *> m_blocks;
    machinepage::MachineHeader *m_header;
    machinepage::MachineDetailsCard *m_details;
    kit::SegmentedControl *m_tabs;
    bool m_remoteCommandsShown = false;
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
