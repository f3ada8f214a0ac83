/*
 * Builds the main window's root view and keeps its sidebar, toolbar and detail column in step with
 * the agent's services. The constructor lays out the restart banner above a splitter holding the
 * sidebar column and the detail column. It connects the service signals to the update methods,
 * then runs those methods once so the view starts from current values. Show and hide events that
 * are not spontaneous start and stop the window's tasks, and a hide schedules a reset of the view
 * state for the next event-loop turn. route replaces the detail page only when DetailRouting's key
 * for the selection changes.
 */
#include "console/shell/ContentView.h"

#include "agent/alerts/AlertService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/updates/UpdateService.h"
#include "console/base/PageTick.h"
#include "console/commands/BatchCommandModel.h"
#include "console/commands/BatchCommandSheet.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/shell/DetailRouting.h"
#include "console/shell/LockToggle.h"
#include "console/shell/MainWindowTasks.h"
#include "console/shell/PendingRestartBanner.h"
#include "console/shell/Sidebar.h"
#include "console/shell/UnlockPrompt.h"
#include "core/AppLock.h"
#include "core/UserDefaults.h"
#include "platform/Clock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// The sidebar column can be dragged between 200 and 260 pixels wide; 220 is only its starting
// width.
constexpr int kSidebarMinimum = 200;
constexpr int kSidebarIdeal = 220;
constexpr int kSidebarMaximum = 260;

// One line each time the sidebar takes a new roster; off unless QT_LOGGING_RULES turns
// "vigilex.console.roster.info" on (tools/bench-launch waits for it).
Q_LOGGING_CATEGORY(rosterShown, "vigilex.console.roster", QtWarningMsg)

QToolButton *toolbarButton(const QString &objectName, QWidget *parent)
{
    // The caller sets the text and icon; for the lock button they come later, from
    // updateLockToggle.
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

ContentView::ContentView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("ContentView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The pending-restart banner goes above the split view, over both columns.
    m_restartBanner = new PendingRestartBanner(*m_environment.agent.clock, m_environment.tick, this);
    layout->addWidget(m_restartBanner);
    // MainWindowTasks reports the fleet alert count through this callback; setFleetAlertCount
    // turns it into a sidebar update only when the count changes.
    m_windowTasks = new MainWindowTasks(
        m_environment, this, [this](int count) { setFleetAlertCount(count); }, this);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    // Neither column can be dragged down to zero width.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter, 1);

    // The sidebar column: its toolbar, then the sidebar.
    auto *column = new QWidget(m_splitter);
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setMinimumWidth(kSidebarMinimum);
    column->setMaximumWidth(kSidebarMaximum);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 6, 0, 0);
    columnLayout->setSpacing(6);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(6, 0, 6, 0);
    toolbar->setSpacing(2);
    toolbar->addStretch(1);
    m_lockButton = toolbarButton(QStringLiteral("lockToggle"), column);
    m_batchButton = toolbarButton(QStringLiteral("batchActionsButton"), column);
    m_batchButton->setText(QStringLiteral("Batch Actions"));
    m_batchButton->setAccessibleName(QStringLiteral("Batch Actions"));
    m_batchButton->setToolTip(QStringLiteral("Send commands to multiple machines"));
    m_batchButton->setIcon(kit::symbolIcon(QStringLiteral("rectangle.stack.badge.play")));
    toolbar->addWidget(m_lockButton);
    toolbar->addWidget(m_batchButton);
    columnLayout->addLayout(toolbar);

    // The sidebar gets a function that reads the agent clock on each call rather than a fixed
    // time; the lambda captures the clock pointer, not this.
    m_sidebar = new Sidebar([clock = m_environment.agent.clock] { return clock->now(); }, column);
    columnLayout->addWidget(m_sidebar, 1);
    m_splitter->addWidget(column);

    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("detailColumn"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Starting sizes for a nominal 900-pixel width: 220 for the sidebar and 680 for the detail
    // column. The stretch factors above give any later growth to the detail column alone.
    m_splitter->setSizes({kSidebarIdeal, 900 - kSidebarIdeal});

    connect(m_lockButton, &QToolButton::clicked, this, &ContentView::toggleAppLock);
    connect(m_batchButton, &QToolButton::clicked, this, &ContentView::batchSheetRequested);
    // The click goes through batchSheetRequested, so any emitter of that signal opens the sheet
    // the same way.
    connect(this, &ContentView::batchSheetRequested, this, &ContentView::openBatchSheet);
    connect(m_sidebar, &Sidebar::selectionChanged, this, &ContentView::route);

    // What the sidebar and the toolbar follow.
    connect(&m_environment.roster, &MachineRosterProvider::machinesChanged, this, &ContentView::updateRoster);
    // A lock or unlock rereads the password flag before relabelling the toggle, then refreshes the
    // figures, whose locked flag follows the lock.
    connect(&m_environment.appLock, &AppLock::isLockedChanged, this, [this] {
        readLockPassword();
        updateLockToggle();
        updateFigures();
    });
    // An app password set or removed on the settings page offers or withdraws "Lock" at once.
    connect(&m_environment.appLock, &AppLock::passwordChanged, this, [this](AppLock::LockScope scope) {
        // A password change of any other scope leaves the app lock toggle untouched.
        if (scope == AppLock::LockScope::app) {
            readLockPassword();
            updateLockToggle();
        }
    });
    connect(&m_environment.alertService, &AlertService::activeAlertsChanged, this, &ContentView::updateFigures);
    connect(&m_environment.updateService, &UpdateService::availableUpdatesChanged, this, &ContentView::updateFigures);
    connect(&m_environment.shareMonitor, &NetworkShareMonitor::sharesChanged, this, &ContentView::updateFigures);
    connect(&m_environment.shareMonitor, &NetworkShareMonitor::healthChanged, this, &ContentView::updateFigures);
    connect(&m_environment.policyEngine, &PolicyEngine::pausedChanged, this, &ContentView::updateFigures);
    connect(&m_environment.policyEngine, &PolicyEngine::activePolicyChanged, this, &ContentView::updateFigures);
    connect(&m_environment.policyEngine, &PolicyEngine::pendingRestartAtChanged, this,
            [this] { m_restartBanner->setRestartAt(m_environment.policyEngine.pendingRestartAt()); });
    connect(m_restartBanner, &PendingRestartBanner::postponeRequested, this,
            [this] { m_environment.policyEngine.cancelPendingRestart(); });
    // Seeds the banner with the current restart time; the connection above only reports later
    // changes.
    m_restartBanner->setRestartAt(m_environment.policyEngine.pendingRestartAt());
    // The keys are read once and copied into the lambda; a change to any other default is ignored.
    const QStringList visibilityKeys = SidebarVisibility::keys();
    connect(&m_environment.agent.defaults(), &UserDefaults::changed, this, [this, visibilityKeys](const QString &key) {
        if (visibilityKeys.contains(key)) {
            updateVisibility();
        }
    });

    // updateRoster already calls route, so the final route returns early unless the key has
    // changed in between.
    updateVisibility();
    updateFigures();
    updateRoster();
    readLockPassword();
    updateLockToggle();
    route();
}

ContentView::~ContentView() = default;

const std::optional<SidebarSelection> &ContentView::selection() const
{
    return m_sidebar->selection();
}

void ContentView::setFleetAlertCount(int count)
{
    // Equal counts return early, so a fleet-alert pass with no change does not rebuild the sidebar
    // figures.
    if (count == m_fleetAlertCount) {
        return;
    }
    m_fleetAlertCount = count;
    updateFigures();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system, such as minimising and
    // restoring. Only the ones the application itself causes start or stop the tasks.
    if (!event->spontaneous()) {
        startWindowTasks();
    }
}

void ContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        stopWindowTasks();
    }
}

void ContentView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Coming back from the settings window: the app password may have been set or removed there.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        readLockPassword();
        updateLockToggle();
    }
}

void ContentView::startWindowTasks()
{
    // The flag makes a second non-spontaneous show a no-op, leaving the running tasks and the tick
    // subscription in place.
    if (m_tasksRunning) {
        return;
    }
    if (m_freshStateDue) {
        resetViewState(); // shown again before the reset after the hiding had its turn
    }
    m_tasksRunning = true;
    readLockPassword();
    updateLockToggle();
    // The roster's first load when the window comes on screen; the provider keeps its entries when the
    // server fails. The window's background loops (the roster's periodic refresh with the offline check,
    // the fleet-alert count feeding setFleetAlertCount, the permissions prompt) start and stop here too.
    m_environment.roster.refresh();
    m_windowTasks->start();
    // The subscription is held in m_ageTick until stopWindowTasks resets it; agesRows reports
    // whether one is held.
    m_ageTick = m_environment.tick.subscribe(view::PageTick::minute, [sidebar = m_sidebar] { sidebar->repaintRows(); });
}

void ContentView::stopWindowTasks()
{
    // The same guard makes a second hide a no-op and keeps the reset from being scheduled twice.
    if (!m_tasksRunning) {
        return;
    }
    m_tasksRunning = false;
    m_windowTasks->stop();
    m_ageTick.reset();
    if (m_unlockPrompt) {
        // Rejecting an open unlock prompt runs its finished handler, which clears m_unlockFailed,
        // and the prompt is deleted on close.
        m_unlockPrompt->reject();
    }
    // The next showing starts afresh on the dashboard. The reset runs on the next turn, while the window is
    // hidden: the page it closed on is gone before the window shows again, so it never comes back on screen
    // (its show event comes before the window's) to load for nothing. Not at once: a window being destroyed
    // hides its children too, and nothing is built then.
    m_freshStateDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A show before this turn already reset through startWindowTasks and cleared the flag;
            // the isVisible check covers a window that is on screen again.
            if (m_freshStateDue && !isVisible()) {
                resetViewState();
            }
        },
        Qt::QueuedConnection);
}

void ContentView::resetViewState()
{
    // The pending flag is cleared first. updateFigures then picks up the zeroed fleet count, and
    // route builds the page for the sidebar's reset selection.
    m_freshStateDue = false;
    m_unlockFailed = false;
    m_fleetAlertCount = 0;
    m_sidebar->resetState();
    updateFigures();
    route();
}

void ContentView::updateFigures()
{
    SidebarFigures figures;
    figures.activeAlerts = static_cast<int>(m_environment.alertService.activeAlerts().size());
    figures.fleetAlertCount = m_fleetAlertCount;
    // Available updates are counted only when the policy engine's updateService() is set;
    // otherwise the figure keeps its SidebarFigures default.
    if (m_environment.policyEngine.updateService()) {
        figures.availableUpdates = static_cast<int>(m_environment.updateService.availableUpdates().size());
    }
    figures.problemShares = m_environment.shareMonitor.problemShareCount();
    figures.enforcementPaused = m_environment.policyEngine.isPaused();
    figures.hasActivePolicy = m_environment.policyEngine.activePolicy().has_value();
    figures.locked = m_environment.appLock.isLocked();
    m_sidebar->setFigures(figures);
}

void ContentView::updateVisibility()
{
    m_sidebar->setVisibility(SidebarVisibility::read(m_environment.agent.defaults()));
}

void ContentView::updateRoster()
{
    // The agent's serial goes along with the machines. qCInfo prints only when the roster
    // category's info level is enabled.
    m_sidebar->setRoster(m_environment.roster.machines(), m_environment.agent.serial);
    route();
    qCInfo(rosterShown) << "sidebar lists" << m_sidebar->roster().entries().size() << "machines";
}

void ContentView::route()
{
    // The key decides, not the selection itself. A machine's key includes its display name, so a
    // rename rebuilds the page, while roster updates that leave the key equal keep the current
    // page.
    const QString key = detailPageKey(selection(), m_environment.roster);
    if (m_page && key == m_pageKey) {
        return;
    }
    if (m_page) {
        // deleteLater defers deletion to the event loop, so a call that arrives from inside the
        // old page's own handlers does not delete it under them.
        m_page->hide();
        m_page->deleteLater();
    }
    m_pageKey = key;
    // The new page is parented to the detail column and added to its layout, which holds only this
    // one page.
    m_page = makeDetailPage(selection(), m_environment, m_detail);
    m_detailLayout->addWidget(m_page);
    m_page->show();
}

void ContentView::readLockPassword()
{
    m_mayHavePassword = m_environment.appLock.mayHavePassword(AppLock::LockScope::app);
}

void ContentView::updateLockToggle()
{
    const bool locked = m_environment.appLock.isLocked();
    // lockToggleState derives label, help, symbol and enabled from the two flags; Batch Actions is
    // disabled whenever the app is locked, whatever the toggle shows.
    const LockToggleState state = lockToggleState(locked, m_mayHavePassword);
    m_lockButton->setText(state.label);
    m_lockButton->setAccessibleName(state.label);
    m_lockButton->setToolTip(state.help);
    m_lockButton->setIcon(kit::symbolIcon(state.symbol));
    m_lockButton->setEnabled(state.enabled);
    m_batchButton->setEnabled(!locked);
}

void ContentView::toggleAppLock()
{
    // The password flag is reread before acting, so a password set or removed since the last event
    // is taken into account.
    readLockPassword();
    switch (lockToggleAction(m_environment.appLock.isLocked(), m_mayHavePassword)) {
    case LockToggleAction::openUnlockPrompt:
        openUnlockPrompt();
        break;
    case LockToggleAction::lock:
        m_environment.appLock.setIsLocked(true);
        break;
    case LockToggleAction::nothing:
        break;
    }
    updateLockToggle();
}

void ContentView::openUnlockPrompt()
{
    // Only one prompt at a time: a click while one is open does nothing. The new prompt is told
    // whether the last attempt failed.
    if (m_unlockPrompt) {
        return;
    }
    auto *prompt = new UnlockPrompt(m_unlockFailed, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    m_unlockPrompt = prompt;
    connect(prompt, &QDialog::finished, this, [this, prompt](int result) {
        if (result == QDialog::Accepted) {
            // An accepted prompt with a wrong password sets the flag for the next prompt; a cancel
            // clears it.
            m_unlockFailed = !m_environment.appLock.unlockApp(prompt->password());
        } else {
            m_unlockFailed = false;
        }
        readLockPassword();
        updateLockToggle();
    });
    // open() shows the prompt window-modal and returns at once; the outcome arrives through
    // finished.
    prompt->open();
}

void ContentView::openBatchSheet()
{
    // A sheet that is already open is raised rather than duplicated. QPointer becomes null once
    // the sheet is deleted, so a closed sheet leads to a new one.
    if (m_batchSheet) {
        m_batchSheet->raise();
        return;
    }
    // Each opening builds a new model from the roster's current machines and the agent's fleet.
    auto *model = new BatchCommandModel(m_environment.roster.machines(), *m_environment.agent.fleet);
    m_batchSheet = new BatchCommandSheet(model, m_environment.prompter, this);
    kit::openSheet(m_batchSheet);
}

} // namespace vigilex
