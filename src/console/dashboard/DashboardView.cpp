/*
 * Builds the dashboard page: a "This Computer" card above a grid of cards, each filled by its own
 * refresh method from the agent's services. Service signals, the model's changed signal and a
 * once-a-minute page tick call just the refresh methods whose figures they affect, while
 * refreshAll fills everything once at construction. Resizes of the scroll area's viewport drive
 * fitToWidth, which switches between a two-column and a one-column grid and tells the top card to
 * stack its parts. The dashboard helpers turn raw figures into texts and tones; the refresh
 * methods place the results in widgets.
 */
#include "console/dashboard/DashboardView.h"

#include "agent/AgentContext.h"
#include "agent/alerts/AlertService.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "console/dashboard/AlertRowsView.h"
#include "console/dashboard/AppTableView.h"
#include "console/dashboard/CardView.h"
#include "console/dashboard/DashboardModel.h"
#include "console/dashboard/DashboardTone.h"
#include "console/dashboard/SummaryRowsView.h"
#include "console/dashboard/ThisComputerCard.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/roster/MachineRosterProvider.h"
#include "platform/Clock.h"
#include "platform/SystemFacts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// A thin bar for a fraction of use; its range of 0 to 1000 gives tenths of a percent rather than
// whole percents.
QProgressBar *loadBar(QWidget *parent, const QString &name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setAccessibleName(name);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    return bar;
}

void setBar(QProgressBar *bar, const dashboard::Bar &value)
{
    // The fraction is scaled and truncated: 0.4237 becomes 423 of 1000, a little over 42 percent.
    bar->setValue(static_cast<int>(value.value * 1000));
    QPalette palette = bar->palette();
    // The fill is coloured through the palette's highlight role, set on a copy of the palette and
    // applied back.
    palette.setColor(QPalette::Highlight, dashboard::toneColor(value.tone));
    bar->setPalette(palette);
    // As with labels, the tone is also kept as an int property on the bar.
    bar->setProperty("tone", static_cast<int>(value.tone));
}

} // namespace

// Same colour as toneColor, offered in the vigilex namespace.
QColor dashboardColor(dashboard::Tone tone)
{
    return dashboard::toneColor(tone);
}

DashboardView::DashboardView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_env(view::Page::environment()),
      m_model(new dashboard::DashboardModel(*m_env.agent.clock, m_env.updateService, m_env.agent.defaults(), this)),
      m_scroll(new QScrollArea(this))
{
    using namespace dashboard;
    setObjectName(QStringLiteral("DashboardView"));
    setAccessibleName(QStringLiteral("Dashboard"));
    // The scroll area fills the page edge to edge; the margins belong to the content inside it.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_scroll);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setWidgetResizable(true);
    // The page follows the window's width; it scrolls only vertically.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page's arrangement follows the width the scroll area shows.
    m_scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget(m_scroll);
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(16);

    auto *title = new QLabel(QStringLiteral("Dashboard"), content);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(kit::textFont(kit::TextStyle::largeTitle, QFont::Bold));
    page->addWidget(title);

    // The top card must exist before arrangeCards below, which sets whether it is stacked.
    m_thisComputer = new ThisComputerCard(content);
    page->addWidget(m_thisComputer);

    m_grid = new QGridLayout();
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
    // Cards are recorded in creation order, which is also their order in the grid, reading left to
    // right and then down.
    auto card = [&](const QString &name, const QString &symbol) {
        auto *made = new CardView(name, symbol, content);
        made->setObjectName(QStringLiteral("card.") + name);
        m_cards.push_back(made);
        return made;
    };
    m_storage = card(QStringLiteral("Storage"), QStringLiteral("internaldrive"));
    m_memory = card(QStringLiteral("Memory"), QStringLiteral("memorychip"));
    m_apps = card(QStringLiteral("Running Apps"), QStringLiteral("app.badge.fill"));
    m_alerts = card(QStringLiteral("Alerts"), QStringLiteral("bell.badge"));
    m_policy = card(QStringLiteral("Policy"), QStringLiteral("shield.checkered"));
    m_updates = card(QStringLiteral("Software Updates"), QStringLiteral("arrow.down.app"));
    m_fleet = card(QStringLiteral("Fleet"), QStringLiteral("laptopcomputer"));
    // Places the cards in two columns at first, since m_narrow starts false; the first viewport
    // resize may switch to one.
    arrangeCards();
    page->addLayout(m_grid);
    page->addStretch(1);

    m_storageRows = new SummaryRowsView(m_storage);
    m_storageBar = loadBar(m_storage, QStringLiteral("Disk used"));
    // A warning line under the storage bar, shown only when the storage figures report low disk
    // space.
    m_lowDisk = new QWidget(m_storage);
    m_lowDisk->setObjectName(QStringLiteral("lowDiskSpace"));
    m_lowDisk->setAccessibleName(QStringLiteral("Low disk space"));
    auto *lowDisk = new QHBoxLayout(m_lowDisk);
    lowDisk->setContentsMargins(0, 0, 0, 0);
    lowDisk->setSpacing(4);
    lowDisk->addWidget(new kit::SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                            kit::color(kit::SystemColor::red),
                                            kit::designPointSize(kit::TextStyle::caption), m_lowDisk));
    QLabel *lowDiskText = kit::plainLabel(QStringLiteral("lowDiskSpaceText"), m_lowDisk);
    lowDiskText->setText(QStringLiteral("Low disk space"));
    lowDiskText->setFont(kit::textFont(kit::TextStyle::caption));
    setTone(lowDiskText, Tone::red);
    lowDisk->addWidget(lowDiskText);
    lowDisk->addStretch(1);
    m_storage->body()->addWidget(m_storageRows);
    m_storage->body()->addWidget(m_storageBar);
    m_storage->body()->addWidget(m_lowDisk);

    m_memoryUsed = new SummaryRowsView(m_memory);
    m_memoryBar = loadBar(m_memory, QStringLiteral("Memory used"));
    m_memoryPressure = new SummaryRowsView(m_memory);
    m_memory->body()->addWidget(m_memoryUsed);
    m_memory->body()->addWidget(m_memoryBar);
    m_memory->body()->addWidget(m_memoryPressure);

    m_appTable = new AppTableView(m_apps);
    m_apps->body()->addWidget(m_appTable);
    m_alertRows = new AlertRowsView(m_alerts);
    m_alerts->body()->addWidget(m_alertRows);
    m_noPolicy = new QLabel(QStringLiteral("No active policy"), m_policy);
    m_noPolicy->setObjectName(QStringLiteral("noPolicy"));
    kit::styleLabel(m_noPolicy, kit::TextStyle::callout, kit::Foreground::secondary);
    m_policyRows = new SummaryRowsView(m_policy);
    m_policy->body()->addWidget(m_noPolicy);
    m_policy->body()->addWidget(m_policyRows);
    m_updateRows = new SummaryRowsView(m_updates);
    m_updates->body()->addWidget(m_updateRows);
    m_fleetRows = new SummaryRowsView(m_fleet);
    m_fleet->body()->addWidget(m_fleetRows);
    // The content is handed to the scroll area once fully built; being resizable, it then takes
    // the viewport's width.
    m_scroll->setWidget(content);

    // Each card follows the services it shows.
    SystemMonitor &monitor = m_env.systemMonitor;
    // Only the cards whose figures come from the snapshot, or age with time, are refreshed here;
    // running apps have their own signals.
    connect(&monitor, &SystemMonitor::snapshotChanged, this, [this] {
        refreshThisComputer();
        refreshStorageAndMemory();
        refreshUpdates(); // "Last Checked" ages with the monitor's passes
        refreshFleet();
    });
    connect(&monitor, &SystemMonitor::appSnapshotsChanged, this, &DashboardView::refreshRunningApps);
    connect(&monitor, &SystemMonitor::hungAppsChanged, this, &DashboardView::refreshRunningApps);
    // The alert count also appears in the top card's scout report and the offline count in the
    // fleet card, so all three follow the alert list.
    connect(&m_env.alertService, &AlertService::activeAlertsChanged, this, [this] {
        refreshAlerts();
        refreshThisComputer();
        refreshFleet();
    });
    PolicyEngine &engine = m_env.policyEngine;
    // Both signals need the same two refreshes, so one lambda is connected to each.
    for (auto signal : {&PolicyEngine::activePolicyChanged, &PolicyEngine::pauseResumeAtChanged}) {
        connect(&engine, signal, this, [this] {
            refreshPolicy();
            refreshThisComputer();
        });
    }
    // A pause shows in the policy card and in the enforcement row of the top card.
    connect(&engine, &PolicyEngine::pausedChanged, this, [this] {
        refreshPolicy();
        refreshThisComputer();
    });
    connect(&engine, &PolicyEngine::lastSyncChanged, this, &DashboardView::refreshFleet);
    UpdateService &updates = m_env.updateService;
    // Each of these changes affects only the update card's rows.
    for (auto signal : {&UpdateService::availableUpdatesChanged, &UpdateService::lastCheckChanged,
                        &UpdateService::criticalUpdateHeldByPinChanged, &UpdateService::backupsChanged}) {
        connect(&updates, signal, this, &DashboardView::refreshUpdates);
    }
    connect(&m_env.roster, &MachineRosterProvider::machinesChanged, this, &DashboardView::refreshFleet);
    // The model supplies the backup count and the last policy sync, read by the update and fleet
    // cards.
    connect(m_model, &DashboardModel::changed, this, [this] {
        refreshUpdates();
        refreshFleet();
    });
    watch(m_model);
    // "Last Checked" and "Policy Sync" say how long ago: they age on the page tick too, whether or not the
    // system monitor is running.
    tickEvery(view::PageTick::minute, [this] {
        refreshUpdates();
        refreshFleet();
    });
    // Fills every card once, since no signal has fired yet.
    refreshAll();
}

DashboardView::~DashboardView() = default;

// Re-places every card for the current column count and tells the top card to stack in the same
// case.
void DashboardView::arrangeCards()
{
    // Two columns of cards; one in a narrow window, where two would be cut off at the right edge.
    const int columns = m_narrow ? 1 : 2;
    // Removing first lets each card be added again at a new cell without sitting in the grid
    // twice.
    for (dashboard::CardView *card : m_cards) {
        m_grid->removeWidget(card);
    }
    int index = 0;
    for (dashboard::CardView *card : m_cards) {
        // The cell comes from the card's index: with seven cards and two columns, index 6 lands at
        // row 3, column 0, leaving the cell beside it empty; with one column it lands at row 6.
        m_grid->addWidget(card, index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    m_grid->setColumnStretch(0, 1);
    // In one column the second column gets no stretch, so column 0 takes all the width.
    m_grid->setColumnStretch(1, columns == 2 ? 1 : 0);
    m_thisComputer->setStacked(m_narrow);
}

void DashboardView::fitToWidth()
{
    // The page scrolls only vertically, so it takes the narrow arrangement whenever the wide one needs more
    // width than the window gives. The wide arrangement's need is measured while it is shown.
    if (!m_narrow) {
        // The one-column hint is smaller, so measuring it while narrow could let the page switch
        // back to two columns that do not fit.
        m_wideMinimum = m_scroll->widget()->minimumSizeHint().width();
    }
    // Once narrow, the stored need stays the one last measured wide: with a need of 900 pixels, a
    // viewport of 850 goes narrow, stays narrow at 880, and goes wide again at 900.
    const bool narrow = m_scroll->viewport()->width() < m_wideMinimum;
    // Rearranging only on a change keeps repeated resizes from rebuilding the grid.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        arrangeCards();
    }
}

bool DashboardView::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the viewport matter here; every event still goes on to the base page's
    // filter.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        fitToWidth();
    }
    return view::Page::eventFilter(watched, event);
}

QDateTime DashboardView::now() const
{
    // Times come from the agent's clock rather than the system time, so every age on the page uses
    // the same source.
    return m_env.agent.clock->now();
}

void DashboardView::refreshAll()
{
    refreshThisComputer();
    refreshStorageAndMemory();
    refreshRunningApps();
    refreshAlerts();
    refreshPolicy();
    refreshUpdates();
    refreshFleet();
}

void DashboardView::refreshThisComputer()
{
    using namespace dashboard;
    // The system facts may be absent; then the OS name is empty and the card shows "System".
    SystemFacts *facts = m_env.agent.platform.systemFacts;
    const QString osName = facts ? facts->osName() : QString();
    const SystemSnapshot &snapshot = m_env.systemMonitor.snapshot();
    const qsizetype alerts = m_env.alertService.activeAlerts().size();
    // The three scout rows must stay in the order Thermal, Enforcement, Alerts, the names the card
    // gives its rows by index.
    ThisComputerCard::Values values{
        ReportingHealth::thisMac(m_env.heartbeat, now()),
        snapshot.modelName,
        osName.isEmpty() ? QStringLiteral("System") : osName,
        snapshot.osVersion,
        m_env.agent.serial,
        snapshot.uptimeText(),
        systemGauges(snapshot),
        {thermalRow(snapshot),
         enforcementRow(m_env.policyEngine.isPaused(), m_env.policyEngine.activePolicy().has_value()),
         alertsRow(alerts)},
        batteryRow(snapshot),
    };
    m_thisComputer->setValues(values);
    // New text can change the width the wide arrangement needs, so the fit is checked again, but
    // only while the page is shown.
    if (isVisible()) {
        fitToWidth();
    }
}

void DashboardView::refreshStorageAndMemory()
{
    using namespace dashboard;
    const SystemSnapshot &s = m_env.systemMonitor.snapshot();
    // The helper turns the three disk figures into texts, a bar fraction with its tone, and the
    // low-disk flag.
    const StorageFigures storage = storageFigures(s.diskTotal, s.diskUsed, s.diskFree);
    m_storageRows->setRows({{QStringLiteral("Used"), storage.used, Tone::primary, {}, {}},
                            {QStringLiteral("Available"), storage.available.text, storage.available.tone, {}, {}}});
    setBar(m_storageBar, storage.bar);
    m_lowDisk->setVisible(storage.lowDiskSpace);

    const dashboard::MemoryFigures memory = dashboard::memoryFigures(s.ramTotal, s.ramUsed);
    m_memoryUsed->setRows({{QStringLiteral("Used"), memory.used, Tone::primary, {}, {}}});
    setBar(m_memoryBar, memory.bar);
    // Pressure is a separate rows view under the bar, so the used figure and the pressure sit on
    // either side of it.
    m_memoryPressure->setRows({{QStringLiteral("Pressure"), memory.pressure.text, memory.pressure.tone, {}, {}}});
}

void DashboardView::refreshRunningApps()
{
    // The card's badge counts hung apps, while the table is built from the app snapshots and the
    // current time.
    m_apps->setBadge(dashboard::hungBadge(m_env.systemMonitor.hungApps().size()));
    m_appTable->setRows(dashboard::runningAppRows(m_env.systemMonitor.appSnapshots(), now()));
}

void DashboardView::refreshAlerts()
{
    const QList<VigilexAlert> &alerts = m_env.alertService.activeAlerts();
    m_alerts->setBadge(dashboard::alertsBadge(alerts.size()));
    m_alertRows->setList(dashboard::alertsList(alerts));
}

void DashboardView::refreshPolicy()
{
    const PolicyEngine &engine = m_env.policyEngine;
    // When the summary has no value, the placeholder label shows instead, and the rows are hidden
    // and cleared by an empty list.
    const auto rows = dashboard::policySummary(engine.activePolicy(), engine.isPaused(), engine.pauseRemainingText());
    m_noPolicy->setVisible(!rows);
    m_policyRows->setVisible(rows.has_value());
    m_policyRows->setRows(rows.value_or(std::vector<dashboard::SummaryRow>{}));
}

void DashboardView::refreshUpdates()
{
    const UpdateService &updates = m_env.updateService;
    // The model adds the backup count to what the update service reports; now() lets the summary
    // say how long ago the last check was.
    dashboard::UpdatesInput input{updates.availableUpdates(), updates.criticalUpdateHeldByPin(), updates.lastCheck(),
                                  m_model->backupCount()};
    m_updateRows->setRows(dashboard::updatesSummary(input, now()));
}

void DashboardView::refreshFleet()
{
    const auto &alerts = m_env.alertService.activeAlerts();
    // Offline machines are counted from the active alerts in the offline category: five alerts of
    // which two are offline give 2.
    const auto offline = std::count_if(alerts.cbegin(), alerts.cend(), [](const VigilexAlert &alert) {
        return alert.category == VigilexAlert::Category::offline;
    });
    // The roster's machine count is converted to qsizetype to match the other counts.
    m_fleetRows->setRows(dashboard::fleetSummary(static_cast<qsizetype>(m_env.roster.machines().size()),
                                                 m_model->lastPolicySync(), offline, now()));
}

} // namespace vigilex
