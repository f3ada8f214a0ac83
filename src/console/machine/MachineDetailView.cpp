/*
 * Builds and drives one fleet machine's page inside a scroll area. The constructor creates a
 * MachineDetailModel and every block widget once, in a fixed layout order, each wrapped by
 * addBlock and registered by its Block key. After that, nothing is added or removed: refreshBlocks
 * only shows or hides holders according to machinepage::pageBlocks. Model change signals, roster
 * and app-lock signals, and minute and second ticks call the refresh methods that keep the header,
 * updates summary, network log, tab picker and open scheduling sheets current.
 */
#include "console/machine/MachineDetailView.h"

#include "agent/AgentContext.h"
#include "agent/BlockingWork.h"
#include "agent/alerts/AlertService.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/Palette.h"
#include "console/kit/Prompter.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/machine/AppScoutSection.h"
#include "console/machine/CollectedLogsSection.h"
#include "console/machine/InstalledAppsSection.h"
#include "console/machine/LocalAppsSection.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineDetailsCard.h"
#include "console/machine/MachineHeader.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachinePayloadsModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/NetworkChangeLog.h"
#include "console/machine/NetworkEventListModel.h"
#include "console/machine/NetworkScoutSection.h"
#include "console/machine/NetworkTrendsSection.h"
#include "console/machine/NotesSection.h"
#include "console/machine/RemoteCommandsSection.h"
#include "console/machine/RestartScheduleSheet.h"
#include "console/machine/RunningAppsSection.h"
#include "console/machine/ScheduleUpdateSheet.h"
#include "console/machine/ScoutTrendsSection.h"
#include "console/machine/SectionSlot.h"
#include "console/machine/SystemScoutSection.h"
#include "console/machine/TrendChart.h"
#include "console/machine/ValueRowList.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex {

using machinepage::Block;

namespace {

void setPlainText(QLabel *label, const QString &text)
{
    // Setting the accessible name to the same text lets assistive tools read what is shown. Every
    // label here that changes at run time goes through this helper.
    label->setText(text);
    label->setAccessibleName(text);
}

// A busy indicator and its sentence, centred, in place of a block whose data is on its way ("<name>Text" names
// the sentence).
QWidget *loadingRow(const QString &name, const QString &text, QWidget *parent)
{
    // The object name is set on the row so that addBlock, which names its holder after the
    // content, gives the holder "block.<name>".
    auto *loading = new QWidget(parent);
    loading->setObjectName(name);
    loading->setAccessibleName(text);
    auto *row = new QHBoxLayout(loading);
    // The stretches on both sides keep the indicator and its sentence centred whatever the page
    // width.
    row->addStretch(1);
    row->addWidget(new kit::BusyIndicator(16, loading));
    auto *label = kit::plainLabel(name + QStringLiteral("Text"), loading);
    setPlainText(label, text);
    kit::styleLabel(label, kit::TextStyle::callout, kit::Foreground::secondary);
    row->addWidget(label);
    row->addStretch(1);
    return loading;
}

// Starts a command of the page model in a task of its own.
void start(QCoro::Task<> task)
{
    Q_UNUSED(task)
}

} // namespace

MachineDetailView::MachineDetailView(const ViewEnvironment &environment, RosterMachine machine, QWidget *parent)
    : view::Page(environment, parent), m_env(view::Page::environment())
{
    setObjectName(QStringLiteral("machinePage"));
    setAccessibleName(machine.shownName());
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("machinePageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_scroll);

    const AgentContext &agent = m_env.agent;
    const ThisComputerApps &apps = m_env.thisComputerApps;
    // The serial is copied into its lambda once. The local-apps lambda captures
    // m_env.thisComputerApps by reference, so that object must outlive the model. The model is
    // parented to the page, which deletes it.
    m_model = new MachineDetailModel(
        machine,
        MachineDetailModel::Services{*agent.fleet, *agent.clock, [serial = agent.serial] { return serial; },
                                     [&apps] { return MachineLocalAppsModel::scanOf(apps); }, m_env.actions},
        this);

    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("machinePageContent"));
    m_content->setBackgroundRole(QPalette::Base);
    m_content->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Header and details.
    const QString serial = machine.serialNumber;
    machinepage::MachineHeader::Callbacks callbacks;
    // The roster's result is returned as is. A successful rename then reaches the header through
    // the roster's machinesChanged connection below.
    callbacks.saveName = [this, serial](const QString &name) { return m_env.roster.setNameOverride(serial, name); };
    callbacks.mute = [this, serial](AlertSuppression::Duration duration) {
        m_env.alertService.suppress(serial, duration);
        // The header is refreshed at once, so the mute control and remaining time change without
        // waiting for the minute tick.
        refreshHeader();
    };
    callbacks.unmute = [this, serial] {
        m_env.alertService.settings().removeSuppression(serial);
        refreshHeader();
    };
    m_header = new machinepage::MachineHeader(std::move(callbacks), m_content);
    // Each block is added in the order it should stand on the page. pageBlocks' order does not
    // matter, because refreshBlocks only uses membership to decide visibility.
    addBlock(Block::header, m_header, false);
    m_details = new machinepage::MachineDetailsCard(m_content);
    addBlock(Block::details, m_details, true);

    // The tab picker.
    auto *tabRow = new QWidget(m_content);
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new kit::SegmentedControl({machinepage::tabTitle(MachineDetailModel::DetailTab::overview),
                                        machinepage::tabTitle(MachineDetailModel::DetailTab::software)},
                                       tabRow);
    m_tabs->setObjectName(QStringLiteral("detailTab"));
    m_tabs->setAccessibleName(QStringLiteral("Tab"));
    tabLayout->addWidget(m_tabs);
    tabLayout->addStretch(1);
    connect(m_tabs, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        // Index 1 means Software and any other index means Overview. The model then emits
        // tabChanged, which runs refreshTab.
        m_model->setDetailTab(index == 1 ? MachineDetailModel::DetailTab::software
                                         : MachineDetailModel::DetailTab::overview);
    });
    addBlock(Block::tabPicker, tabRow, false);

    // The telemetry block while it loads.
    addBlock(Block::telemetryLoading,
             loadingRow(QStringLiteral("telemetryLoading"), QStringLiteral("Loading telemetry\u2026"), m_content),
             true);

    // The telemetry cards and trend charts.
    m_systemScout = new machinepage::SystemScoutSection(*m_model, m_content);
    addBlock(Block::systemScout, m_systemScout, true);
    addBlock(Block::scoutTrends, new machinepage::ScoutTrendsSection(m_model->history(), m_content), true);
    addBlock(Block::networkScout, new machinepage::NetworkScoutSection(*m_model, m_content), true);
    addBlock(Block::networkScoutTrends, new machinepage::NetworkTrendsSection(m_model->history(), m_content), true);
    addBlock(Block::networkScoutLog, buildNetworkLog(), true);
    addBlock(Block::appScout, new machinepage::AppScoutSection(*m_model, m_content), true);
    // The command, notes, logs and app sections, bound to the page model.
    m_model->setLockCheck([&lock = m_env.appLock] { return lock.isLocked(); });
    addBlock(Block::notes, new machinepage::NotesSection(*m_model, m_content), true);
    addBlock(Block::collectedLogs, new machinepage::CollectedLogsSection(*m_model, m_content), true);
    addBlock(Block::remoteCommands,
             new machinepage::RemoteCommandsSection(*m_model, remoteCommandsCallbacks(), m_content), true);
    m_runningApps = new machinepage::RunningAppsSection(*m_model, m_env.appCatalogue, appCardCallbacks(), m_content);
    addBlock(Block::runningApps, m_runningApps, true);
    m_localApps = new machinepage::LocalAppsSection(*m_model, m_content);
    addBlock(Block::localApps, m_localApps, true);
    addBlock(Block::availableUpdates, buildAvailableUpdates(), true);
    addBlock(Block::installedApps, new machinepage::InstalledAppsSection(*m_model, appCardCallbacks(), m_content),
             true);
    addBlock(Block::softwareLoading,
             loadingRow(QStringLiteral("softwareLoading"), QStringLiteral("Loading installed apps\u2026"), m_content),
             true);
    auto *empty =
        new kit::EmptyStateView(QStringLiteral("No App Data"), QStringLiteral("app.dashed"),
                                QStringLiteral("Waiting for this machine to report its installed apps."), m_content);
    empty->setObjectName(QStringLiteral("softwareEmptyState"));
    empty->setAccessibleName(QStringLiteral("No App Data"));
    empty->setContentsMargins(0, 40, 0, 40);
    addBlock(Block::softwareEmpty, empty, true);
    // The trailing stretch keeps the blocks at the top when they are shorter than the viewport.
    column->addStretch(1);
    m_scroll->setWidget(m_content);

    // The blocks shown follow the sections' state, and the header ages with each change.
    connect(&m_model->status(), &MachineStatusModel::changed, this, &MachineDetailView::refreshPage);
    connect(&m_model->history(), &MachineHistoryModel::changed, this, &MachineDetailView::refreshPage);
    connect(&m_model->apps(), &MachineAppsModel::changed, this, &MachineDetailView::refreshPage);
    connect(&m_model->localApps(), &MachineLocalAppsModel::changed, this, &MachineDetailView::refreshPage);
    connect(&m_model->commands(), &MachineCommandsModel::changed, this, &MachineDetailView::refreshPage);
    // Connected after refreshPage on the same signal, so Qt runs the block refresh first, then the
    // updates summary, then the catalogue report.
    connect(&m_model->apps(), &MachineAppsModel::changed, this, &MachineDetailView::refreshUpdates);
    // The console's app names take the machine's report as soon as it lands; the cards redraw on the change.
    connect(&m_model->apps(), &MachineAppsModel::changed, this,
            [this] { m_env.appCatalogue.takeReport(m_model->apps().remoteInstalledApps()); });
    connect(&m_model->history(), &MachineHistoryModel::changed, this, &MachineDetailView::refreshNetworkLog);
    connect(m_model, &MachineDetailModel::tabChanged, this, &MachineDetailView::refreshTab);
    connect(&m_env.roster, &MachineRosterProvider::machinesChanged, this, &MachineDetailView::refreshHeader);
    connect(&m_env.appLock, &AppLock::isLockedChanged, this, [this] {
        m_model->noteLockChanged();
        refreshUpdates();
    });
    // No signal has fired yet, so each view part is filled once here. refreshTab also syncs the
    // picker to the model's starting tab.
    refreshPage();
    refreshUpdates();
    refreshNetworkLog();
    refreshTab();
    watch(m_model);
    // Each minute while shown, the times the page shows age, whether or not a load lands meanwhile.
    tickEvery(view::PageTick::minute, [this] {
        refreshHeader();
        m_systemScout->refresh();
        m_runningApps->refresh();
        m_localApps->refresh();
        m_eventsModel->refreshTimes();
    });
    // Each second while shown: the open scheduling sheet moves its earliest time on and checks "Schedule".
    tickEvery(view::PageTick::second, [this] {
        // Only a sheet that is still set is refreshed, so ticks with no open sheet do nothing.
        if (m_updateSheet) {
            m_updateSheet->refreshEnabling();
        }
        if (m_restartSheet) {
            m_restartSheet->refreshEnabling();
        }
    });
}

MachineDetailView::~MachineDetailView() = default;

QWidget *MachineDetailView::addBlock(Block block, QWidget *content, bool withDivider)
{
    // The holder, not the content, is what refreshBlocks shows and hides. This lets the divider
    // above a block disappear together with it.
    auto *holder = new QWidget(m_content);
    // The content's object name must already be set when this runs, because it is copied into the
    // holder's name here.
    holder->setObjectName(QStringLiteral("block.") + content->objectName());
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (withDivider) {
        column->addWidget(kit::divider(holder));
    }
    content->setParent(holder);
    column->addWidget(content);
    static_cast<QVBoxLayout *>(m_content->layout())->addWidget(holder);
    // Assigning through operator[] means a second call for the same block would replace the entry,
    // while the first holder would stay in the layout.
    m_blocks[block] = holder;
    return holder;
}

QWidget *MachineDetailView::blockWidget(Block block) const
{
    const auto found = m_blocks.find(block);
    // Returns null for a block never added. Every Block value is added in the constructor, so
    // callers here use the result directly.
    return found == m_blocks.end() ? nullptr : found->second;
}

RosterMachine MachineDetailView::currentMachine() const
{
    // The roster's current copy is preferred so that renames and new check-ins show. The model's
    // own copy is used when the roster no longer lists the serial.
    const RosterMachine *listed = m_env.roster.machine(m_model->serial());
    return listed ? *listed : m_model->machine();
}

QString MachineDetailView::currentMachineName() const
{
    return currentMachine().shownName();
}

void MachineDetailView::activated()
{
    // Clearing the flag makes the next refreshBlocks treat a visible commands card as newly on
    // screen.
    m_remoteCommandsShown = false; // loads the payloads again when the card shows
    refreshBlocks();
}

void MachineDetailView::refreshPage()
{
    refreshBlocks();
    // The times shown age with every change the loop brings.
    refreshHeader();
}

void MachineDetailView::refreshTab()
{
    // The blocker stops setCurrentIndex from emitting currentIndexChanged, which would otherwise
    // send the tab straight back to the model.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(m_model->detailTab() == MachineDetailModel::DetailTab::software ? 1 : 0);
    refreshPage();
}

void MachineDetailView::refreshBlocks()
{
    const std::vector<Block> shown = machinepage::pageBlocks(*m_model);
    for (const auto &[block, widget] : m_blocks) {
        const bool visible = std::find(shown.begin(), shown.end(), block) != shown.end();
        // setVisible is called only when the state differs, so an unchanged holder is not shown or
        // hidden again on every model change.
        if (widget->isVisibleTo(m_content) != visible) {
            widget->setVisible(visible);
        }
    }
    // The commands card counts as on screen only while the page itself is visible and the card's
    // holder is not hidden within the content.
    const bool commandsOnScreen = isVisible() && blockWidget(Block::remoteCommands)->isVisibleTo(m_content);
    // The payload load is requested only on the change from off-screen to on-screen. Repeated
    // refreshes while the card stays visible request nothing more.
    if (commandsOnScreen && !m_remoteCommandsShown) {
        start(m_model->payloadsModel().loadPayloads()); // each time the card comes on screen
    }
    m_remoteCommandsShown = commandsOnScreen;
}

void MachineDetailView::refreshHeader()
{
    const QDateTime now = m_model->now();
    const RosterMachine machine = currentMachine();
    // The mute comes from the agent settings by serial on every refresh, so a mute set or removed
    // elsewhere shows on the next refresh.
    m_header->show(machine, m_model->isThisComputer(), m_env.agent.settings->activeSuppression(machine.serialNumber),
                   now);
    m_details->show(machinepage::detailTiles(machine, now));
}

// ---------------------------------------------------------------------------------------------------------
// Remote commands, notes and app cards

machinepage::RemoteCommandsSection::Callbacks MachineDetailView::remoteCommandsCallbacks()
{
    machinepage::RemoteCommandsSection::Callbacks callbacks;
    callbacks.confirmRestart = [this] { confirmRestartComputer(); };
    callbacks.scheduleRestart = [this] {
        // No app in the target means the schedule is for the whole machine, named by its current
        // shown name.
        openRestartSchedule(RestartScheduleTarget{std::nullopt, currentMachineName()});
    };
    return callbacks;
}

machinepage::AppCardCallbacks MachineDetailView::appCardCallbacks()
{
    machinepage::AppCardCallbacks callbacks;
    callbacks.confirmRestartApp = [this](const QString &bundleId) { confirmRestartApp(bundleId); };
    callbacks.scheduleUpdate = [this](const AvailableUpdate &update) { openScheduleSheet(update); };
    callbacks.scheduleRestart = [this](const RestartScheduleTarget &target) { openRestartSchedule(target); };
    return callbacks;
}

void MachineDetailView::confirmRestartComputer()
{
    // The name is read before the prompt opens, so the message names the machine as it was when
    // asked.
    const QString name = currentMachineName();
    // The guarded pointer lets the confirm callback do nothing if the model has been deleted by
    // the time the user answers.
    QPointer<MachineDetailModel> model(m_model);
    m_env.prompter.confirm(
        this, QStringLiteral("Restart Computer?"), machinepage::restartComputerMessage(name), QStringLiteral("Restart"),
        [model] {
            if (model) {
                start(model->commands().sendRestartNow());
            }
        },
        kit::AlertRequest::Style::critical);
}

void MachineDetailView::confirmRestartApp(const QString &bundleId)
{
    // The app name and machine name are both resolved when the prompt opens, not when it is
    // answered.
    const QString app = machinepage::restartAppName(bundleId, m_env.appCatalogue);
    QPointer<MachineDetailModel> model(m_model);
    m_env.prompter.confirm(
        this, QStringLiteral("Restart App?"), machinepage::restartAppMessage(app, currentMachineName()),
        QStringLiteral("Restart"),
        [model, bundleId] {
            if (model) {
                start(model->apps().sendAppCommand(bundleId, QStringLiteral("restart_app")));
            }
        },
        kit::AlertRequest::Style::critical);
}

void MachineDetailView::openRestartSchedule(const RestartScheduleTarget &target)
{
    // The model is told the target before the sheet is made on that model.
    m_model->commands().beginRestartSchedule(target);
    auto *sheet = new machinepage::RestartScheduleSheet(*m_model, currentMachineName(), this);
    // The sheet is kept so that the second tick can refresh its enabling while it is open.
    m_restartSheet = sheet;
    kit::openSheet(sheet);
}

void MachineDetailView::openScheduleSheet(const AvailableUpdate &update)
{
    auto *sheet = new machinepage::ScheduleUpdateSheet(*m_model, update, this);
    m_updateSheet = sheet;
    kit::openSheet(sheet);
}

// ---------------------------------------------------------------------------------------------------------
// Available updates

QWidget *MachineDetailView::buildAvailableUpdates()
{
    auto *section =
        new machinepage::SectionSlot(QStringLiteral("section.availableUpdates"), QStringLiteral("Available Updates"),
                                     QStringLiteral("arrow.down.circle"), m_content);
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    // The mark starts with no symbol or colour. refreshUpdates sets both on its first run from the
    // constructor.
    m_updatesMark = new kit::SymbolLabel(QString(), QColor(), 12, section);
    row->addWidget(m_updatesMark);
    m_updatesSummary = kit::plainLabel(QStringLiteral("updatesSummary"), section);
    row->addWidget(m_updatesSummary);
    m_updateAll = kit::actionButton(QStringLiteral("Update All"), QStringLiteral("updateAllButton"), section);
    connect(m_updateAll, &QPushButton::clicked, this,
            [this] { m_model->apps().updateAll(m_model->apps().appsWithUpdates()); });
    row->addWidget(m_updateAll);
    row->addStretch(1);
    section->body()->addLayout(row);
    return section;
}

void MachineDetailView::refreshUpdates()
{
    // For example, 2 apps with updates give a primary "2 updates available" with a blue mark,
    // while 0 gives the secondary up-to-date text with a green mark.
    const qsizetype count = static_cast<qsizetype>(m_model->apps().appsWithUpdates().size());
    if (count > 0) {
        setPlainText(m_updatesSummary, machinepage::updatesSummaryText(count));
        kit::styleLabel(m_updatesSummary, kit::TextStyle::callout, kit::Foreground::primary);
        m_updatesMark->setSymbolAndColor(QStringLiteral("arrow.down.circle.fill"), kit::color(kit::SystemColor::blue));
    } else {
        setPlainText(m_updatesSummary, machinepage::upToDateText());
        kit::styleLabel(m_updatesSummary, kit::TextStyle::callout, kit::Foreground::secondary);
        m_updatesMark->setSymbolAndColor(QStringLiteral("checkmark.circle.fill"), kit::color(kit::SystemColor::green));
    }
    // "Update All" shows only when there is at least one update and the app lock is off. For this
    // reason, lock changes also call this method.
    m_updateAll->setVisible(count > 0 && !m_env.appLock.isLocked());
}

// ---------------------------------------------------------------------------------------------------------
// Network Scout Log

QWidget *MachineDetailView::buildNetworkLog()
{
    auto *section =
        new machinepage::SectionSlot(QStringLiteral("section.networkScoutLog"), QStringLiteral("Network Scout Log"),
                                     QStringLiteral("network"), m_content);
    m_eventsCount = kit::plainLabel(QStringLiteral("networkEventCount"), section);
    kit::styleLabel(m_eventsCount, kit::TextStyle::caption, kit::Foreground::secondary);
    section->head()->addWidget(m_eventsCount);
    Clock &clock = *m_env.agent.clock;
    // The clock is captured by reference, so the agent's clock must outlive the events model,
    // which the page owns.
    m_eventsModel = new machinepage::NetworkEventListModel([&clock] { return clock.now(); }, this);
    // The rows stand one under another on the page: the list is as tall as its rows and never scrolls.
    m_eventsList = new QListView(section);
    m_eventsList->setObjectName(QStringLiteral("networkEvents"));
    m_eventsList->setAccessibleName(QStringLiteral("Network Scout Log"));
    m_eventsList->setModel(m_eventsModel);
    m_eventsList->setItemDelegate(new machinepage::NetworkEventDelegate(m_eventsList));
    m_eventsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_eventsList->setSelectionMode(QAbstractItemView::NoSelection);
    m_eventsList->setFrameShape(QFrame::NoFrame);
    m_eventsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eventsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eventsList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_eventsList->viewport()->setAutoFillBackground(false);
    section->body()->addWidget(m_eventsList);
    m_eventsMore = kit::plainLabel(QStringLiteral("networkEventsMore"), section);
    kit::styleLabel(m_eventsMore, kit::TextStyle::caption2, kit::Foreground::tertiary);
    m_eventsMore->setAlignment(Qt::AlignHCenter);
    section->body()->addWidget(m_eventsMore);
    return section;
}

void MachineDetailView::refreshNetworkLog()
{
    const std::vector<NetworkEvent> &events = m_model->history().networkEvents();
    m_eventsModel->setEvents(events);
    int height = 0;
    // The list is fixed to the sum of its rows' size hints. With no rows it collapses to zero
    // height.
    for (int row = 0; row < m_eventsModel->rowCount(); ++row) {
        height += m_eventsList->sizeHintForRow(row);
    }
    m_eventsList->setFixedHeight(height);
    const qsizetype count = static_cast<qsizetype>(events.size());
    // Zero events use the log's empty text in the head, and any other count uses its count text.
    setPlainText(m_eventsCount, count == 0 ? networklog::emptyText() : networklog::countText(count));
    const QString more = networklog::moreText(count);
    setPlainText(m_eventsMore, more);
    // The "more" line is hidden whenever its text is empty for this count.
    m_eventsMore->setVisible(!more.isEmpty());
}

} // namespace vigilex
