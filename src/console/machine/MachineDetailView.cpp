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
#include "console/machine/MachineDetailParts.h"
#include "console/machine/NetworkChangeLog.h"
#include "console/machine/ScoutCards.h"
#include "console/machine/TrendChart.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/AppLock.h"
#include "core/Clock.h"
#include "core/FleetSettingsStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex {

using machinepage::Block;

namespace {

void setPlainText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPushButton *actionButton(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    return button;
}

// Starts a command of the page model in a task of its own.
void start(QCoro::Task<> task)
{
    Q_UNUSED(task)
}

} // namespace

QCoro::Task<std::vector<InstalledApp>> collectLocalApps(const AgentContext &context)
{
    const QStringList roots = InstalledAppsDiscovery(context).appRoots();
    // The process table lives on the main thread: the running set is read here.
    const QSet<QString> running = AppWorkspace(context.platform).runningBundleIds();
    auto work = runBlocking([roots, running] {
        const InstalledAppsDiscovery discovery(roots, AppWorkspace(nullptr, nullptr));
        QMap<QString, InstalledApp> byId;
        for (InstalledApp &app : discovery.discoverInstalledApps()) {
            byId.insert(app.bundleId, std::move(app));
        }
        for (InstalledApp &app : discovery.discoverInstalledAppsAsync()) {
            if (!byId.contains(app.bundleId)) {
                byId.insert(app.bundleId, std::move(app));
            }
        }
        std::vector<InstalledApp> apps;
        apps.reserve(static_cast<size_t>(byId.size()));
        for (InstalledApp &app : byId) {
            app.isRunning = running.contains(app.bundleId);
            apps.push_back(std::move(app));
        }
        std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp &a, const InstalledApp &b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        return apps;
    });
    co_return co_await std::move(work);
}

MachineDetailView::MachineDetailView(ViewEnvironment environment, RosterMachine machine, QWidget *parent)
    : QScrollArea(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("machinePage"));
    setAccessibleName(machine.displayName.isEmpty() ? machine.serialNumber : machine.displayName);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);

    const AgentContext &agent = m_env.agent;
    MachineRosterProvider &roster = m_env.roster;
    m_model = new MachineDetailModel(machine,
                                     MachineDetailModel::Services{*agent.fleet, *agent.clock,
                                                                  [&roster] { return roster.thisMacSerial(); },
                                                                  [&agent] { return collectLocalApps(agent); }},
                                     this);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("machinePageContent"));
    m_content->setBackgroundRole(QPalette::Base);
    m_content->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Header and details.
    const QString serial = machine.serialNumber;
    machinepage::MachineHeader::Callbacks callbacks;
    callbacks.saveName = [this, serial](const QString &name) { return m_env.roster.setNameOverride(serial, name); };
    callbacks.mute = [this, serial](AlertSuppression::Duration duration) {
        m_env.alertService.suppress(serial, duration);
        refreshHeader();
    };
    callbacks.unmute = [this, serial] {
        m_env.alertService.settings().removeSuppression(serial);
        refreshHeader();
    };
    m_header = new machinepage::MachineHeader(std::move(callbacks), m_content);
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
        m_model->setDetailTab(index == 1 ? MachineDetailModel::DetailTab::software
                                         : MachineDetailModel::DetailTab::overview);
    });
    addBlock(Block::tabPicker, tabRow, false);

    // The telemetry block while it loads.
    auto *loading = new QWidget(m_content);
    loading->setObjectName(QStringLiteral("telemetryLoading"));
    loading->setAccessibleName(QStringLiteral("Loading telemetry\u2026"));
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new kit::BusyIndicator(16, loading));
    auto *loadingText = plainLabel(QStringLiteral("telemetryLoadingText"), loading);
    setPlainText(loadingText, QStringLiteral("Loading telemetry\u2026"));
    kit::styleLabel(loadingText, kit::TextStyle::callout, kit::Foreground::secondary);
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    addBlock(Block::telemetryLoading, loading, true);

    // Slots of the sections that other parts of the console fill.
    const auto slot = [this](Block block, const QString &name, const QString &title, const QString &symbol) {
        addBlock(block, new machinepage::SectionSlot(name, title, symbol, m_content), true);
    };
    // The telemetry cards and trend charts.
    addBlock(Block::systemScout, new machinepage::SystemScoutSection(*m_model, m_content), true);
    addBlock(Block::scoutTrends, new machinepage::ScoutTrendsSection(*m_model, m_content), true);
    addBlock(Block::networkScout, new machinepage::NetworkScoutSection(*m_model, m_content), true);
    addBlock(Block::networkScoutTrends, new machinepage::NetworkTrendsSection(*m_model, m_content), true);
    addBlock(Block::networkScoutLog, buildNetworkLog(), true);
    addBlock(Block::appScout, new machinepage::AppScoutSection(*m_model, m_content), true);
    slot(Block::notes, QStringLiteral("section.notes"), QStringLiteral("Notes"), QStringLiteral("note.text"));
    slot(Block::collectedLogs, QStringLiteral("section.collectedLogs"), QStringLiteral("Collected Logs"),
         QStringLiteral("doc.text.magnifyingglass"));
    addBlock(Block::remoteCommands, buildRemoteCommands(), true);
    addBlock(Block::runningApps, buildRunningApps(), true);
    slot(Block::localApps, QStringLiteral("section.localApps"), QStringLiteral("Installed QUAV Apps"),
         QStringLiteral("app.badge"));
    addBlock(Block::availableUpdates, buildAvailableUpdates(), true);
    slot(Block::installedApps, QStringLiteral("section.installedApps"), QStringLiteral("Installed Apps"),
         QStringLiteral("square.stack.3d.up"));
    auto *empty =
        new kit::EmptyStateView(QStringLiteral("No App Data"), QStringLiteral("app.dashed"),
                                QStringLiteral("Waiting for this machine to report its installed apps."), m_content);
    empty->setObjectName(QStringLiteral("softwareEmptyState"));
    empty->setAccessibleName(QStringLiteral("No App Data"));
    empty->setContentsMargins(0, 40, 0, 40);
    addBlock(Block::softwareEmpty, empty, true);
    column->addStretch(1);
    setWidget(m_content);

    connect(m_model, &MachineDetailModel::changed, this, &MachineDetailView::refresh);
    connect(&m_env.roster, &MachineRosterProvider::machinesChanged, this, &MachineDetailView::refreshHeader);
    connect(&m_env.appLock, &AppLock::isLockedChanged, this, [this] {
        refreshRunningApps();
        refreshUpdates();
    });
    refresh(MachineDetailModel::Parts(0xFFFFFFFFU));
}

MachineDetailView::~MachineDetailView() = default;

QWidget *MachineDetailView::addBlock(Block block, QWidget *content, bool withDivider)
{
    auto *holder = new QWidget(m_content);
    holder->setObjectName(QStringLiteral("block.") + content->objectName());
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (withDivider) {
        column->addWidget(divider(holder));
    }
    content->setParent(holder);
    column->addWidget(content);
    static_cast<QVBoxLayout *>(m_content->layout())->addWidget(holder);
    m_blocks[block] = holder;
    return holder;
}

QWidget *MachineDetailView::blockWidget(Block block) const
{
    const auto found = m_blocks.find(block);
    return found == m_blocks.end() ? nullptr : found->second;
}

RosterMachine MachineDetailView::currentMachine() const
{
    const RosterMachine *listed = m_env.roster.machine(m_model->serial());
    return listed ? *listed : m_model->machine();
}

void MachineDetailView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    m_model->start();
    m_remoteCommandsShown = false; // loads the payloads again when the card shows
    refreshBlocks();
}

void MachineDetailView::hideEvent(QHideEvent *event)
{
    QScrollArea::hideEvent(event);
    m_model->stop();
}

void MachineDetailView::refresh(MachineDetailModel::Parts parts)
{
    using M = MachineDetailModel;
    refreshBlocks();
    // The times shown age with every change the loop brings.
    refreshHeader();
    if (parts & (M::StatusPart | M::TelemetryPart | M::AppFeedbackPart)) {
        refreshRunningApps();
    }
    if (parts & (M::PageFeedbackPart | M::SchedulePart)) {
        refreshRemoteCommands();
    }
    if (parts & (M::UpdatesPart | M::RemoteAppsPart)) {
        refreshUpdates();
    }
    if (parts & M::HistoryPart) {
        refreshNetworkLog();
    }
    if (parts & M::TabPart) {
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(m_model->detailTab() == MachineDetailModel::DetailTab::software ? 1 : 0);
    }
}

void MachineDetailView::refreshBlocks()
{
    const std::vector<Block> shown = machinepage::pageBlocks(*m_model);
    for (const auto &[block, widget] : m_blocks) {
        const bool visible = std::find(shown.begin(), shown.end(), block) != shown.end();
        if (widget->isVisibleTo(m_content) != visible) {
            widget->setVisible(visible);
        }
    }
    const bool commandsOnScreen = isVisible() && blockWidget(Block::remoteCommands)->isVisibleTo(m_content);
    if (commandsOnScreen && !m_remoteCommandsShown) {
        start(m_model->loadPayloads()); // each time the card comes on screen
    }
    m_remoteCommandsShown = commandsOnScreen;
}

void MachineDetailView::refreshHeader()
{
    const QDateTime now = m_model->now();
    const RosterMachine machine = currentMachine();
    m_header->show(machine, m_model->isThisComputer(), m_env.agent.settings->activeSuppression(machine.serialNumber),
                   now);
    m_details->show(machinepage::detailTiles(machine, now));
}

// ---------------------------------------------------------------------------------------------------------
// Remote commands

QWidget *MachineDetailView::buildRemoteCommands()
{
    auto *section =
        new machinepage::SectionSlot(QStringLiteral("section.remoteCommands"), QStringLiteral("Remote Commands"),
                                     QStringLiteral("terminal"), m_content);
    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    auto *restart = actionButton(QStringLiteral("Restart Computer"), QStringLiteral("restartComputerButton"), section);
    restart->setToolTip(QStringLiteral("Sends a restart command to this machine"));
    connect(restart, &QPushButton::clicked, this, &MachineDetailView::confirmRestartComputer);
    row->addWidget(restart);
    auto *later =
        actionButton(QStringLiteral("Restart at a Set Time\u2026"), QStringLiteral("restartLaterButton"), section);
    connect(later, &QPushButton::clicked, this, [this] {
        const RosterMachine machine = currentMachine();
        openRestartSchedule(RestartScheduleTarget{std::nullopt, machine.displayName});
    });
    row->addWidget(later);
    m_sendingIndicator = new kit::BusyIndicator(16, section);
    m_sendingIndicator->setObjectName(QStringLiteral("sendingCommand"));
    m_sendingIndicator->setAccessibleName(QStringLiteral("Sending command"));
    row->addWidget(m_sendingIndicator);
    row->addStretch(1);
    section->body()->addLayout(row);
    auto *feedbackRow = new QHBoxLayout();
    feedbackRow->setSpacing(6);
    m_feedbackMark = new kit::SymbolLabel(QString(), QColor(), 12, section);
    feedbackRow->addWidget(m_feedbackMark);
    m_feedback = plainLabel(QStringLiteral("commandFeedback"), section);
    m_feedback->setWordWrap(true);
    kit::styleLabel(m_feedback, kit::TextStyle::callout, kit::Foreground::secondary);
    feedbackRow->addWidget(m_feedback, 1);
    section->body()->addLayout(feedbackRow);
    return section;
}

void MachineDetailView::refreshRemoteCommands()
{
    m_sendingIndicator->setVisible(m_model->isSendingCommand());
    const std::optional<QString> &feedback = m_model->commandFeedback();
    m_feedback->setVisible(feedback.has_value());
    m_feedbackMark->setVisible(feedback.has_value());
    if (feedback) {
        setPlainText(m_feedback, *feedback);
        const bool warning = machinepage::isWarningFeedback(*feedback);
        m_feedbackMark->setSymbolAndColor(warning ? QStringLiteral("exclamationmark.triangle")
                                                  : QStringLiteral("checkmark.circle"),
                                          kit::color(warning ? kit::SystemColor::red : kit::SystemColor::green));
    }
}

void MachineDetailView::confirmRestartComputer()
{
    const QString name = currentMachine().displayName;
    QPointer<MachineDetailModel> model(m_model);
    m_env.prompter.confirm(
        this, QStringLiteral("Restart Computer?"), machinepage::restartComputerMessage(name), QStringLiteral("Restart"),
        [model] {
            if (model) {
                start(model->sendRestartNow());
            }
        },
        kit::AlertRequest::Style::critical);
}

void MachineDetailView::confirmRestartApp(const QString &bundleId)
{
    const QString app = machinepage::restartAppName(bundleId, m_env.appCatalogue);
    QPointer<MachineDetailModel> model(m_model);
    QPointer<MachineDetailView> self(this);
    m_env.prompter.confirm(
        this, QStringLiteral("Restart App?"), machinepage::restartAppMessage(app, currentMachine().displayName),
        QStringLiteral("Restart"),
        [self, model, bundleId] {
            if (model) {
                if (self) {
                    self->m_lastCommandedApp = bundleId;
                }
                start(model->sendAppCommand(bundleId, QStringLiteral("restart_app")));
            }
        },
        kit::AlertRequest::Style::critical);
}

void MachineDetailView::openRestartSchedule(const RestartScheduleTarget &target)
{
    m_model->beginRestartSchedule(target);
    auto *sheet = new machinepage::RestartScheduleSheet(*m_model, currentMachine().displayName, this);
    kit::openSheet(sheet);
}

void MachineDetailView::openScheduleSheet(const AvailableUpdate &update)
{
    auto *sheet = new machinepage::ScheduleUpdateSheet(*m_model, update, this);
    kit::openSheet(sheet);
}

// ---------------------------------------------------------------------------------------------------------
// Running apps

QWidget *MachineDetailView::buildRunningApps()
{
    auto *section = new machinepage::SectionSlot(QStringLiteral("section.runningApps"), QStringLiteral("Running Apps"),
                                                 QStringLiteral("app.badge.fill"), m_content);
    m_runningModel = new machinepage::RunningAppListModel(*m_model, m_env.appCatalogue, this);
    m_runningList = new QListView(section);
    m_runningList->setObjectName(QStringLiteral("runningAppsList"));
    m_runningList->setAccessibleName(QStringLiteral("Running Apps"));
    m_runningList->setModel(m_runningModel);
    m_runningList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_runningList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_runningList->setMinimumHeight(120);
    section->body()->addWidget(m_runningList);
    m_appActions = new QWidget(section);
    auto *row = new QHBoxLayout(m_appActions);
    row->setContentsMargins(0, 0, 0, 0);
    auto *restart = actionButton(QStringLiteral("Restart App"), QStringLiteral("restartAppButton"), m_appActions);
    connect(restart, &QPushButton::clicked, this, [this] {
        const QString app = selectedApp();
        if (!app.isEmpty()) {
            confirmRestartApp(app);
        }
    });
    auto *quit = actionButton(QStringLiteral("Quit App"), QStringLiteral("quitAppButton"), m_appActions);
    connect(quit, &QPushButton::clicked, this, [this] { sendSelectedAppCommand(QStringLiteral("quit_app")); });
    auto *launch = actionButton(QStringLiteral("Launch App"), QStringLiteral("launchAppButton"), m_appActions);
    connect(launch, &QPushButton::clicked, this, [this] { sendSelectedAppCommand(QStringLiteral("launch_app")); });
    m_appButtons = {restart, quit, launch};
    for (QPushButton *button : std::as_const(m_appButtons)) {
        row->addWidget(button);
    }
    row->addStretch(1);
    section->body()->addWidget(m_appActions);
    m_appStatus = plainLabel(QStringLiteral("appCommandStatus"), section);
    kit::styleLabel(m_appStatus, kit::TextStyle::caption, kit::Foreground::secondary);
    section->body()->addWidget(m_appStatus);
    connect(m_runningList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MachineDetailView::refreshRunningApps);
    connect(m_runningModel, &QAbstractItemModel::modelReset, this, &MachineDetailView::refreshRunningApps);
    return section;
}

QString MachineDetailView::selectedApp() const
{
    const QModelIndexList rows = m_runningList->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.front().data(machinepage::RunningAppListModel::BundleIdRole).toString();
}

void MachineDetailView::sendSelectedAppCommand(const QString &command)
{
    const QString app = selectedApp();
    if (app.isEmpty()) {
        return;
    }
    m_lastCommandedApp = app;
    start(m_model->sendAppCommand(app, command));
}

void MachineDetailView::refreshRunningApps()
{
    if (!m_runningModel) {
        return;
    }
    m_runningModel->refresh();
    const bool locked = m_env.appLock.isLocked();
    m_appActions->setVisible(!locked);
    const bool selected = !selectedApp().isEmpty();
    for (QPushButton *button : std::as_const(m_appButtons)) {
        button->setEnabled(selected);
    }
    const std::optional<QString> feedback =
        m_lastCommandedApp.isEmpty() ? std::nullopt : m_model->appFeedback(m_lastCommandedApp);
    m_appStatus->setVisible(feedback.has_value());
    if (feedback) {
        setPlainText(m_appStatus,
                     m_env.appCatalogue.appDisplayName(m_lastCommandedApp) + QStringLiteral(": ") + *feedback);
    }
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
    m_updatesMark = new kit::SymbolLabel(QString(), QColor(), 12, section);
    row->addWidget(m_updatesMark);
    m_updatesSummary = plainLabel(QStringLiteral("updatesSummary"), section);
    row->addWidget(m_updatesSummary);
    m_updateAll = actionButton(QStringLiteral("Update All"), QStringLiteral("updateAllButton"), section);
    connect(m_updateAll, &QPushButton::clicked, this, [this] { m_model->updateAll(m_model->appsWithUpdates()); });
    row->addWidget(m_updateAll);
    row->addStretch(1);
    section->body()->addLayout(row);
    return section;
}

void MachineDetailView::refreshUpdates()
{
    const qsizetype count = static_cast<qsizetype>(m_model->appsWithUpdates().size());
    if (count > 0) {
        setPlainText(m_updatesSummary, machinepage::updatesSummaryText(count));
        kit::styleLabel(m_updatesSummary, kit::TextStyle::callout, kit::Foreground::primary);
        m_updatesMark->setSymbolAndColor(QStringLiteral("arrow.down.circle.fill"), kit::color(kit::SystemColor::blue));
    } else {
        setPlainText(m_updatesSummary, machinepage::upToDateText());
        kit::styleLabel(m_updatesSummary, kit::TextStyle::callout, kit::Foreground::secondary);
        m_updatesMark->setSymbolAndColor(QStringLiteral("checkmark.circle.fill"), kit::color(kit::SystemColor::green));
    }
    m_updateAll->setVisible(count > 0 && !m_env.appLock.isLocked());
}

// ---------------------------------------------------------------------------------------------------------
// Network Scout Log

QWidget *MachineDetailView::buildNetworkLog()
{
    auto *section =
        new machinepage::SectionSlot(QStringLiteral("section.networkScoutLog"), QStringLiteral("Network Scout Log"),
                                     QStringLiteral("network"), m_content);
    m_eventsCount = plainLabel(QStringLiteral("networkEventCount"), section);
    kit::styleLabel(m_eventsCount, kit::TextStyle::caption, kit::Foreground::secondary);
    section->head()->addWidget(m_eventsCount);
    Clock &clock = *m_env.agent.clock;
    m_eventsModel = new machinepage::NetworkEventListModel([&clock] { return clock.now(); }, this);
    auto *list = new QListView(section);
    list->setObjectName(QStringLiteral("networkEvents"));
    list->setAccessibleName(QStringLiteral("Network Scout Log"));
    list->setModel(m_eventsModel);
    list->setItemDelegate(new machinepage::NetworkEventDelegate(list));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMinimumHeight(160);
    section->body()->addWidget(list);
    m_eventsMore = plainLabel(QStringLiteral("networkEventsMore"), section);
    kit::styleLabel(m_eventsMore, kit::TextStyle::caption, kit::Foreground::secondary);
    section->body()->addWidget(m_eventsMore);
    return section;
}

void MachineDetailView::refreshNetworkLog()
{
    const std::vector<NetworkEvent> &events = m_model->networkEvents();
    m_eventsModel->setEvents(events);
    const qsizetype count = static_cast<qsizetype>(events.size());
    setPlainText(m_eventsCount, count == 0 ? networklog::emptyText() : networklog::countText(count));
    const QString more = networklog::moreText(count);
    setPlainText(m_eventsMore, more);
    m_eventsMore->setVisible(!more.isEmpty());
}

} // namespace vigilex
