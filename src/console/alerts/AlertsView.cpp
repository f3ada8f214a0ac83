/*
 * Builds the alerts page. It has a header with a title, an active-alert badge, rules and refresh
 * buttons, and a three-tab segmented control, then a feedback banner, then a stacked widget with
 * one list page each for active, history and fleet alerts. Each list page pairs an AlertListModel
 * shown in a QListView with an actions bar and an empty-state view. The fleet page also carries an
 * unreachable notice and the muted machines and muted locations sections. AlertService signals
 * drive the active and history lists, and FleetAlertsModel's changed signal drives the fleet list
 * and the fleet half of the active list. Each bar's buttons act on the current row of its own
 * list, and updateActions works out again which buttons show after every selection, row or busy
 * change.
 */
#include "console/alerts/AlertsView.h"

#include "agent/AgentContext.h"
#include "agent/alerts/AlertService.h"
#include "console/alerts/AlertActionsBar.h"
#include "console/alerts/AlertListModel.h"
#include "console/alerts/AlertRowDelegate.h"
#include "console/alerts/FleetAlertsModel.h"
#include "console/alerts/LocationNotificationsView.h"
#include "console/alerts/MutedRowView.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/KeyedRows.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/FleetSettingsStore.h"
#include "platform/Clock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vigilex {

using namespace alerts;

namespace {

// A menu of the four mute durations.
QMenu *alertMuteMenu(QWidget *parent, std::function<void(AlertSuppression::Duration)> onChosen)
{
    // The menu is parented to the given widget, so Qt deletes it along with that widget.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("muteMenu"));
    for (AlertSuppression::Duration duration : muteDurations()) {
        QAction *action = menu->addAction(muteLabel(duration));
        // Each action captures its own duration by value, so choosing an item calls onChosen with
        // exactly that duration. Using the menu as context ends the connection when the menu goes
        // away.
        QObject::connect(action, &QAction::triggered, menu, [onChosen, duration] { onChosen(duration); });
    }
    return menu;
}

} // namespace

// All three list models read time through now(), so relative times follow the agent clock rather
// than the system clock. m_env refers to the base page's environment, not to the parameter.
AlertsView::AlertsView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_env(this->environment()),
      m_fleet(new FleetAlertsModel(*environment.agent.fleet, *environment.agent.clock, environment.roster,
                                   environment.agent.serial, this)),
      m_activeList(new AlertListModel([this] { return now(); }, this)),
      m_historyList(new AlertListModel([this] { return now(); }, this)),
      m_fleetList(new AlertListModel([this] { return now(); }, this))
{
    setObjectName(QStringLiteral("alertsPage"));
    setAccessibleName(QStringLiteral("Alerts"));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header
    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Alerts"), this);
    title->setObjectName(QStringLiteral("alertsTitle"));
    title->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    // Its text comes from refreshBadge, and it is hidden whenever that text is empty.
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("activeBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setFont(kit::textFont(kit::TextStyle::callout, QFont::Bold));
    kit::setForegroundColor(m_badge, kit::color(kit::SystemColor::red));
    titleRow->addWidget(m_badge);
    m_rulesButton = kit::plainSymbolButton(QString(), QStringLiteral("bell.badge"), QColor(),
                                           QStringLiteral("locationRulesButton"), this);
    m_rulesButton->setToolTip(QStringLiteral("Location notification rules"));
    m_rulesButton->setAccessibleName(QStringLiteral("Location notification rules"));
    titleRow->addWidget(m_rulesButton);
    // Shown by refreshLoading only while a reload runs after the first successful load. The first
    // load uses the centred label instead.
    m_refreshBusy = new kit::BusyIndicator(14, this);
    m_refreshBusy->setObjectName(QStringLiteral("refreshBusy"));
    m_refreshBusy->setAccessibleName(QStringLiteral("Loading fleet alerts"));
    m_refreshBusy->hide();
    titleRow->addWidget(m_refreshBusy);
    m_refreshButton = kit::plainSymbolButton(QString(), QStringLiteral("arrow.clockwise"), QColor(),
                                             QStringLiteral("refreshAlertsButton"), this);
    m_refreshButton->setAccessibleName(QStringLiteral("Refresh alerts"));
    m_refreshButton->setToolTip(QStringLiteral("Refresh alerts"));
    titleRow->addWidget(m_refreshButton);
    header->addLayout(titleRow);
    // The control's index is cast straight to AlertTab in both directions, so the order of
    // tabTitles() must match the enum and the page order below.
    m_tabs = new kit::SegmentedControl(tabTitles(), this);
    m_tabs->setObjectName(QStringLiteral("alertTabs"));
    m_tabs->setAccessibleName(QStringLiteral("View"));
    m_tabs->setMaximumWidth(300);
    m_tabs->setCurrentIndex(0);
    header->addWidget(m_tabs, 0, Qt::AlignLeft);
    page->addLayout(header);
    page->addWidget(kit::divider(this));

    // Banner
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("feedbackBanner"));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 6, 16, 6);
    bannerRow->setSpacing(6);
    m_bannerSymbol = new kit::SymbolLabel(QString(), QColor(), 12, m_banner);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName(QStringLiteral("feedbackText"));
    m_bannerText->setTextFormat(Qt::PlainText);
    kit::styleLabel(m_bannerText, kit::TextStyle::callout, kit::Foreground::secondary);
    bannerRow->addWidget(m_bannerSymbol);
    bannerRow->addWidget(m_bannerText, 1);
    m_banner->hide();
    page->addWidget(m_banner);

    // Pages
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("alertPages"));
    // Pages are added in AlertTab order (active, history, fleet), because selectTab uses int(tab)
    // as the stacked-widget index.
    m_pages->addWidget(makeListPage(QStringLiteral("active"), m_activeList, m_activeView, m_activeBar, m_activeEmpty));
    m_pages->addWidget(
        makeListPage(QStringLiteral("history"), m_historyList, m_historyView, m_historyBar, m_historyEmpty));

    // These extras go beneath the fleet list: the unreachable notice and the two muted sections,
    // stacked in that order.
    auto *fleetExtras = new QWidget(this);
    auto *extras = new QVBoxLayout(fleetExtras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(0);
    m_fleetUnreachable = new QLabel(fleetExtras);
    m_fleetUnreachable->setObjectName(QStringLiteral("fleetUnreachable"));
    m_fleetUnreachable->setTextFormat(Qt::PlainText);
    m_fleetUnreachable->setWordWrap(true);
    m_fleetUnreachable->setContentsMargins(16, 4, 16, 4);
    kit::styleLabel(m_fleetUnreachable, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
    m_fleetUnreachable->hide();
    extras->addWidget(m_fleetUnreachable);
    // Builds a hidden box with a divider, a heading and an empty rows layout. It hands that layout
    // back through the reference so the caller can give it to KeyedRows. refreshMutedSections
    // shows a box only when it has rows.
    const auto section = [&](const QString &name, const QString &label, const QString &symbol, QVBoxLayout *&rows) {
        auto *box = new QWidget(fleetExtras);
        box->setObjectName(name);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 12);
        column->setSpacing(8);
        column->addWidget(kit::divider(box));
        auto *heading = new QHBoxLayout;
        heading->setContentsMargins(16, 0, 16, 0);
        heading->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::secondary), 10, box));
        auto *text = new QLabel(label, box);
        kit::styleLabel(text, kit::TextStyle::caption, kit::Foreground::secondary);
        text->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        heading->addWidget(text);
        heading->addStretch(1);
        column->addLayout(heading);
        rows = new QVBoxLayout;
        rows->setContentsMargins(16, 0, 16, 0);
        rows->setSpacing(6);
        column->addLayout(rows);
        box->hide();
        extras->addWidget(box);
        return box;
    };
    QVBoxLayout *mutedMachineRows = nullptr;
    QVBoxLayout *mutedLocationRows = nullptr;
    m_mutedMachines = section(QStringLiteral("mutedMachines"), QStringLiteral("Muted Machines"),
                              QStringLiteral("bell.slash"), mutedMachineRows);
    m_mutedLocationsBox = section(QStringLiteral("mutedLocations"), QStringLiteral("Muted Locations"),
                                  QStringLiteral("building.2"), mutedLocationRows);
    // A load or a tick updates the muted rows in place, so an Unmute button keeps the keyboard focus.
    m_mutedMachineList = std::make_unique<kit::KeyedRows>(mutedMachineRows);
    m_mutedLocationList = std::make_unique<kit::KeyedRows>(mutedLocationRows);
    // Only the fleet page receives the extras widget. makeListPage places it after the list, the
    // bar and the empty view.
    m_pages->addWidget(
        makeListPage(QStringLiteral("fleet"), m_fleetList, m_fleetView, m_fleetBar, m_fleetEmpty, fleetExtras));
    page->addWidget(m_pages, 1);

    // Wiring
    connect(m_tabs, &kit::SegmentedControl::currentIndexChanged, this,
            [this](int index) { selectTab(AlertTab(index)); });
    connect(m_rulesButton, &QToolButton::clicked, this, &AlertsView::openLocationRules);
    // Goes straight to the model. refreshLoading disables this button while any load is in
    // progress, so repeated clicks cannot start overlapping loads.
    connect(m_refreshButton, &QToolButton::clicked, m_fleet, &FleetAlertsModel::refresh);
    connect(&m_env.alertService, &AlertService::activeAlertsChanged, this, &AlertsView::refreshActive);
    connect(&m_env.alertService, &AlertService::alertHistoryChanged, this, &AlertsView::refreshHistory);
    // A fleet change updates two lists. The active list merges local active alerts with the
    // fleet's activeAlerts(), and the badge counts both, so refreshActive must run as well.
    connect(m_fleet, &FleetAlertsModel::changed, this, [this] {
        refreshFleet();
        refreshActive();
    });
    connect(&m_fleet->feedback(), &view::TransientText::changed, this, &AlertsView::refreshBanner);
    // Each fleet load start also reloads the location rules, which prunes expired rules from the
    // store.
    connect(m_fleet, &FleetAlertsModel::loadStarted, this, &AlertsView::loadMutedLocationRules);
    // The roster is pushed to all three lists so their rows can resolve machine names.
    connect(&m_env.roster, &MachineRosterProvider::machinesChanged, this, [this] {
        for (AlertListModel *list : {m_activeList, m_historyList, m_fleetList}) {
            list->setRoster(m_env.roster.machines());
        }
    });
    // Binds each list to its own bar. A list's buttons only ever act on that list's current row.
    bindActions(m_activeView, m_activeBar);
    bindActions(m_historyView, m_historyBar);
    bindActions(m_fleetView, m_fleetBar);

    // Relative times and remaining mute times move on while the page is shown.
    tickEvery(view::PageTick::minute, [this] {
        // The fleet list is absent here. Its entries are refreshed only through refreshFleet.
        m_activeList->refreshTimes();
        m_historyList->refreshTimes();
        refreshMutedSections();
    });
    watch(m_fleet);

    // Initial fill: first the roster, then every list, the loading state and the muted sections,
    // so the page is complete before any signal arrives.
    for (AlertListModel *list : {m_activeList, m_historyList, m_fleetList}) {
        list->setRoster(m_env.roster.machines());
    }
    refreshActive();
    refreshHistory();
    refreshFleet();
    refreshLoading();
    loadMutedLocationRules();
    // Runs last, once every view and bar exists, because it calls updateActions on all three
    // pairs.
    selectTab(AlertTab::active);
}

AlertsView::~AlertsView() = default;

// The QPointer becomes null when the sheet object is destroyed. The result is null before the
// first open and after the sheet goes away.
LocationNotificationsView *AlertsView::locationSheet() const
{
    return m_locationSheet;
}

// This is the one time source for the list models, the mute countdowns and the location rule
// checks.
QDateTime AlertsView::now() const
{
    return m_env.agent.clock->now();
}

// Returns the page and fills view, bar and empty through the reference parameters, which the
// constructor passes as members. The column holds, in order: the loading label on the fleet page
// only, the list, the bar, the empty view and then any extra. The list and the empty view both
// stretch, and the refresh functions show only one of them at a time.
QWidget *AlertsView::makeListPage(const QString &name, AlertListModel *model, QListView *&view, AlertActionsBar *&bar,
                                  kit::EmptyStateView *&empty, QWidget *extra)
{
    auto *page = new QWidget(this);
    page->setObjectName(name + QStringLiteral("Tab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Any name other than "active" or "history" maps to the fleet tab. For example, "fleet" gives
    // AlertTab::fleet's empty state.
    const EmptyState state = emptyState(name == QLatin1String("active")    ? AlertTab::active
                                        : name == QLatin1String("history") ? AlertTab::history
                                                                           : AlertTab::fleet);
    if (name == QLatin1String("fleet")) {
        // Only the fleet page gets this label. refreshLoading shows it only during the very first
        // fleet load.
        m_fleetLoading = new QLabel(QStringLiteral("Loading fleet alerts..."), page);
        m_fleetLoading->setObjectName(QStringLiteral("fleetLoading"));
        m_fleetLoading->setAlignment(Qt::AlignCenter);
        kit::styleLabel(m_fleetLoading, kit::TextStyle::callout, kit::Foreground::secondary);
        m_fleetLoading->hide();
        column->addWidget(m_fleetLoading, 1);
    }
    view = new QListView(page);
    view->setObjectName(name + QStringLiteral("List"));
    // The accessible name is the tab title followed by " alerts".
    view->setAccessibleName(tabTitle(name == QLatin1String("active")    ? AlertTab::active
                                     : name == QLatin1String("history") ? AlertTab::history
                                                                        : AlertTab::fleet) +
                            QStringLiteral(" alerts"));
    view->setModel(model);
    // The delegate is parented to the view, so it lives exactly as long as the view.
    view->setItemDelegate(new AlertRowDelegate(view));
    view->setFrameShape(QFrame::NoFrame);
    // Rows may differ in height, so the view must not assume uniform sizes.
    view->setUniformItemSizes(false);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSpacing(0);
    view->viewport()->setAutoFillBackground(false);
    column->addWidget(view, 1);
    // The bar starts with whatever visibility updateActions later sets; until then no current row
    // has been worked out.
    bar = new AlertActionsBar(name, page);
    column->addWidget(bar);
    empty = new kit::EmptyStateView(state.title, state.symbol, state.message, page);
    empty->setObjectName(name + QStringLiteral("Empty"));
    empty->setAccessibleName(state.title);
    column->addWidget(empty, 1);
    if (extra) {
        column->addWidget(extra);
    }
    return page;
}

// Stores the tab and moves both the control and the stacked widget to it.
void AlertsView::selectTab(AlertTab tab)
{
    m_tab = tab;
    m_tabs->setCurrentIndex(int(tab));
    m_pages->setCurrentIndex(int(tab));
    // A list's actions show only while its list is on screen: work them out again for the list now shown.
    updateActions(m_activeView, m_activeBar);
    updateActions(m_historyView, m_historyBar);
    updateActions(m_fleetView, m_fleetBar);
    // Entering the fleet tab redraws the muted sections so remaining mute times are current.
    if (tab == AlertTab::fleet) {
        refreshMutedSections();
    }
}

void AlertsView::refreshActive()
{
    // The active list combines this computer's active alerts with the fleet's activeAlerts();
    // either may be empty.
    m_activeList->setAlerts(m_env.alertService.activeAlerts(), m_fleet->activeAlerts());
    const bool any = m_activeList->rowCount() > 0;
    // The list and its empty-state view are exclusive: exactly one of them is visible.
    m_activeView->setVisible(any);
    m_activeEmpty->setVisible(!any);
    updateActions(m_activeView, m_activeBar);
    refreshBadge();
}

void AlertsView::refreshHistory()
{
    // History holds only local alerts, so the fleet half is passed empty.
    m_historyList->setAlerts(m_env.alertService.alertHistory(), {});
    const bool any = m_historyList->rowCount() > 0;
    m_historyView->setVisible(any);
    m_historyEmpty->setVisible(!any);
    updateActions(m_historyView, m_historyBar);
}

void AlertsView::refreshFleet()
{
    // The fleet list gets only fleet alerts. Its visibility is decided in refreshLoading, not
    // here.
    m_fleetList->setAlerts({}, m_fleet->alerts());
    refreshLoading();
    // changed also fires when a busy key is set or cleared. Both bars that can show fleet rows
    // re-read isBusy here to re-enable or disable their buttons.
    updateActions(m_activeView, m_activeBar);
    updateActions(m_fleetView, m_fleetBar);
}

void AlertsView::refreshLoading()
{
    // "Loading…" only before the first list; afterwards the refresh button's indicator turns.
    const bool firstLoad = m_fleet->isLoading() && !m_fleet->hasLoaded();
    // A failed first load gives: firstLoad false, any false, failed true, hasLoaded false. The
    // empty view stays hidden and only the unreachable notice shows. A failed reload after a
    // success leaves the old rows in place.
    const bool any = m_fleetList->rowCount() > 0;
    const bool failed = !m_fleet->lastError().isEmpty();
    m_fleetLoading->setVisible(firstLoad);
    m_fleetView->setVisible(!firstLoad && any);
    // "No Fleet Alerts" only after a list said so, never when no list could be loaded.
    m_fleetEmpty->setVisible(!firstLoad && !any && !(failed && !m_fleet->hasLoaded()));
    // The button is disabled during every load. The spinner appears only for reloads, since the
    // first load has the centred label.
    m_refreshButton->setEnabled(!m_fleet->isLoading());
    m_refreshBusy->setVisible(m_fleet->isLoading() && m_fleet->hasLoaded());
    // The notice text depends on whether a list was ever loaded and on whether the error came from
    // an unpaired client. On success it is cleared and hidden.
    m_fleetUnreachable->setText(
        failed ? unreachableText(m_fleet->lastError(), m_fleet->hasLoaded(), m_fleet->lastErrorIsNotPaired())
               : QString());
    m_fleetUnreachable->setVisible(failed);
}

void AlertsView::refreshBadge()
{
    // The count is local active alerts plus fleet activeAlerts(). For example, 2 + 3 passes 5 to
    // activeBadgeText. An empty returned text hides the badge.
    const QString text =
        activeBadgeText(m_env.alertService.activeAlerts().size() + qsizetype(m_fleet->activeAlerts().size()));
    m_badge->setText(text);
    m_badge->setAccessibleName(text);
    m_badge->setVisible(!text.isEmpty());
}

// The banner's visibility follows the feedback text, so it hides once the transient text expires
// to empty.
void AlertsView::refreshBanner()
{
    const view::TransientText &feedback = m_fleet->feedback();
    const QString &text = feedback.text();
    m_banner->setVisible(!text.isEmpty());
    m_bannerText->setText(text);
    m_bannerText->setAccessibleName(text);
    // Errors get an orange warning triangle and successes a green check.
    if (feedback.isError()) {
        m_bannerSymbol->setSymbolAndColor(QStringLiteral("exclamationmark.triangle.fill"),
                                          kit::color(kit::SystemColor::orange));
    } else {
        m_bannerSymbol->setSymbolAndColor(QStringLiteral("checkmark.circle.fill"), kit::color(kit::SystemColor::green));
    }
}

// Expired location rules are pruned from the store first. Only the rules muted at now() are then
// cached in m_mutedLocations for refreshMutedSections. This runs at construction, at each fleet
// load start, when the rules sheet finishes, and after a location is unmuted.
void AlertsView::loadMutedLocationRules()
{
    FleetSettingsStore &store = m_env.alertService.settings();
    store.pruneExpiredLocationRules();
    m_mutedLocations = mutedLocationRules(store.locationRules(), now());
    refreshMutedSections();
}

// Machine mutes are read fresh from the store on every call. Location mutes come from the cached
// m_mutedLocations, so they change only via loadMutedLocationRules.
void AlertsView::refreshMutedSections()
{
    FleetSettingsStore &store = m_env.alertService.settings();
    // A single instant is used throughout, so every row's remaining time is computed against the
    // same moment.
    const QDateTime at = now();
    const std::vector<AlertSuppression> mutes = mutesInForce(store.suppressions(), at);
    QStringList serials;
    for (const AlertSuppression &mute : mutes) {
        serials.append(mute.serial);
    }
    // KeyedRows receives the current serials and a factory for serials it has no row for. The rows
    // are then filled in a separate pass.
    m_mutedMachineList->sync(serials, [this](const QString &serial) -> QWidget * {
        // The Unmute callback captures the serial by value, removes that machine's suppression and
        // redraws the sections.
        return new MutedRowView(MutedRowView::Kind::machine, [this, serial] {
            m_env.alertService.settings().removeSuppression(serial);
            refreshMutedSections();
        });
    });
    for (const AlertSuppression &mute : mutes) {
        // qobject_cast returns null when no row exists under that key, and such serials are
        // skipped.
        if (auto *row = qobject_cast<MutedRowView *>(m_mutedMachineList->row(mute.serial))) {
            row->showMute(m_env.roster.displayName(mute.serial), mute.serial, mute.remainingText(at));
        }
    }
    m_mutedMachines->setVisible(!mutes.empty());

    QStringList codes;
    for (const LocationNotificationRule &rule : m_mutedLocations) {
        codes.append(rule.locationCode);
    }
    // Rows are keyed by location code, so each muted location appears once.
    m_mutedLocationList->sync(codes, [this](const QString &code) -> QWidget * {
        // Unmuting clears only mutedDuration and mutedAt and upserts the rule, so its other
        // settings are kept. If the rule is no longer stored, nothing is written. The callback
        // then reloads rather than just redrawing, because the cache would otherwise still list
        // the location.
        return new MutedRowView(MutedRowView::Kind::location, [this, code] {
            FleetSettingsStore &settings = m_env.alertService.settings();
            if (auto stored = settings.locationRule(code)) {
                stored->mutedDuration.reset();
                stored->mutedAt.reset();
                settings.upsertLocationRule(*stored);
            }
            loadMutedLocationRules();
        });
    });
    for (const LocationNotificationRule &rule : m_mutedLocations) {
        if (auto *row = qobject_cast<MutedRowView *>(m_mutedLocationList->row(rule.locationCode))) {
            row->showMute(mutedLocationTitle(rule), QString(), mutedLocationStatus(rule, at));
        }
    }
    // The section hides when no location is muted at the moment of the last load.
    m_mutedLocationsBox->setVisible(!m_mutedLocations.empty());
}

// Every selection move, row insertion or removal, layout change or data change in this list
// recomputes its bar.
void AlertsView::bindActions(QListView *view, AlertActionsBar *bar)
{
    auto *model = static_cast<AlertListModel *>(view->model());
    const auto update = [this, view, bar] { updateActions(view, bar); };
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    connect(model, &QAbstractItemModel::rowsInserted, this, update);
    connect(model, &QAbstractItemModel::rowsRemoved, this, update);
    connect(model, &QAbstractItemModel::layoutChanged, this, update);
    connect(model, &QAbstractItemModel::dataChanged, this, update);

    // This returns a pointer into the model's current entry. It stays valid only until the model
    // changes again, so each click handler calls it anew instead of keeping the result.
    const auto current = [view, model]() -> const AlertListModel::Entry * {
        const QModelIndex at = view->currentIndex();
        return at.isValid() ? &model->entryAt(at.row()) : nullptr;
    };
    connect(bar->acknowledgeButton, &QPushButton::clicked, this, [this, current] {
        // Acknowledge acts only on fleet entries; a click on a local entry does nothing.
        if (const auto *entry = current(); entry && entry->kind == AlertListModel::Kind::fleet) {
            m_fleet->acknowledge(entry->fleet.id);
        }
    });
    // second selects the second restart target. fleetAlertActions derives both targets from the
    // entry, using catalogue display names for apps.
    const auto restart = [this, current](bool second) {
        const auto *entry = current();
        if (!entry || entry->kind != AlertListModel::Kind::fleet) {
            return;
        }
        const FleetAlertActions actions = fleetAlertActions(
            entry->fleet, [this](const QString &id) { return m_env.appCatalogue.appDisplayName(id); });
        if (!second && actions.restartBundleId) {
            m_fleet->restartApp(entry->fleet.serial, *actions.restartBundleId, actions.restartAppName);
        } else if (second && actions.secondRestartBundleId) {
            m_fleet->restartApp(entry->fleet.serial, *actions.secondRestartBundleId, *actions.secondRestartBundleId);
        }
    };
    connect(bar->restartButton, &QPushButton::clicked, this, [restart] { restart(false); });
    connect(bar->secondRestartButton, &QPushButton::clicked, this, [restart] { restart(true); });
    // The menu mutes the machine of the row it was opened for, whatever row is current when an item is
    // chosen.
    auto openedFor = std::make_shared<std::optional<QString>>();
    QMenu *menu = alertMuteMenu(bar->muteButton, [this, openedFor](AlertSuppression::Duration duration) {
        // If no row was current when the menu opened, choosing a duration mutes nothing.
        if (*openedFor) {
            m_env.alertService.suppress(**openedFor, duration);
            refreshMutedSections();
        }
    });
    // Local entries supply local.serial and fleet entries supply fleet.serial. No current row
    // gives nullopt.
    connect(menu, &QMenu::aboutToShow, this, [current, openedFor] {
        const auto *entry = current();
        *openedFor = entry ? std::optional<QString>(entry->kind == AlertListModel::Kind::local ? entry->local.serial
                                                                                               : entry->fleet.serial)
                           : std::nullopt;
    });
    bar->muteButton->setMenu(menu);
}

// Works out which of the bar's buttons apply to the current row, and whether each is enabled.
void AlertsView::updateActions(QListView *view, AlertActionsBar *bar)
{
    auto *model = static_cast<AlertListModel *>(view->model());
    // With rows but no current row, the first row is made current. The resulting currentChanged
    // signal re-enters this function, so it returns early.
    if (!view->currentIndex().isValid() && model->rowCount() > 0) {
        view->setCurrentIndex(model->index(0));
        return; // currentChanged comes back here
    }
    const QModelIndex at = view->currentIndex();
    // This case means an empty list, so the bar hides.
    if (!at.isValid()) {
        bar->hide();
        return;
    }
    const AlertListModel::Entry &entry = model->entryAt(at.row());
    bool any = false;
    // any records whether at least one control became visible. A bar with nothing to offer stays
    // hidden.
    const auto show = [&any](QWidget *widget, bool visible) {
        widget->setVisible(visible);
        any = any || visible;
    };
    // Local entries offer only Mute, and only for offline alerts.
    if (entry.kind == AlertListModel::Kind::local) {
        show(bar->acknowledgeButton, false);
        show(bar->handledLabel, false);
        show(bar->restartButton, false);
        show(bar->secondRestartButton, false);
        show(bar->muteButton, entry.local.category == VigilexAlert::Category::offline);
    } else {
        // Fleet entries take their buttons from fleetAlertActions. Each action button is disabled
        // while its busy key is held, for example "ack:42" while alert 42 is being acknowledged.
        const FleetAlertActions actions =
            fleetAlertActions(entry.fleet, [this](const QString &id) { return m_env.appCatalogue.appDisplayName(id); });
        show(bar->acknowledgeButton, actions.offersAcknowledge);
        bar->acknowledgeButton->setEnabled(!m_fleet->isBusy(FleetAlertsModel::acknowledgeKey(entry.fleet.id)));
        bar->handledLabel->setText(actions.handledByText);
        show(bar->handledLabel, !actions.handledByText.isEmpty());
        show(bar->restartButton, actions.restartBundleId.has_value());
        if (actions.restartBundleId) {
            bar->restartButton->setEnabled(
                !m_fleet->isBusy(FleetAlertsModel::restartKey(entry.fleet.serial, *actions.restartBundleId)));
        }
        show(bar->secondRestartButton, actions.secondRestartBundleId.has_value());
        if (actions.secondRestartBundleId) {
            bar->secondRestartButton->setEnabled(
                !m_fleet->isBusy(FleetAlertsModel::restartKey(entry.fleet.serial, *actions.secondRestartBundleId)));
        }
        show(bar->muteButton, actions.offersMute);
    }
    // isVisibleTo(this) is false for a list on a hidden stacked page or a list hidden because it
    // is empty, so such bars stay hidden even when a row is current.
    bar->setVisible(any && view->isVisibleTo(this));
}

void AlertsView::openLocationRules()
{
    // Only one sheet at a time. Because the QPointer resets when the sheet is destroyed, the sheet
    // can be opened again afterwards.
    if (m_locationSheet) {
        return;
    }
    auto *sheet = new LocationNotificationsView(
        m_env.alertService.settings(), m_env.roster, [clock = m_env.agent.clock] { return clock->now(); }, this);
    m_locationSheet = sheet;
    // Closing the sheet reloads the muted location rules, so edits made in it show up in the Muted
    // Locations section.
    connect(sheet, &QDialog::finished, this, &AlertsView::loadMutedLocationRules);
    kit::openSheet(sheet);
}

void AlertsView::activated()
{
    // The page redraws its muted sections on activation so their remaining times are current at
    // once.
    refreshMutedSections();
}

} // namespace vigilex
