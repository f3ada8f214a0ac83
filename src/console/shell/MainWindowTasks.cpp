/*
 * Builds the permissions alert, counts fleet alerts from other machines, and runs the main
 * window's ServiceLoop tasks. start() arms the one-off permission check, the roster loop and the
 * fleet-alert loop. stop() halts the roster and fleet loops and clears m_running, which also gates
 * account-change restarts and the alert. Each loop body gets the tasks object and checks it again
 * through a QPointer after every await, since the object may be destroyed while a refresh or fetch
 * is pending.
 */
#include "console/shell/MainWindowTasks.h"

#include "agent/AgentContext.h"
#include "agent/alerts/AlertService.h"
#include "console/base/FleetAlertRule.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/FleetSettingsStore.h"
#include "core/PlatformWording.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"

namespace vigilex {

namespace {

// Each opens the permission help window at its grant.
const QString kOpenAppManagement = QStringLiteral("Open Applications Folders Help");
const QString kOpenFullDiskAccess = QStringLiteral("Open Personal Folders Help");
const QString kLater = QStringLiteral("Later");

// Any status other than granted counts as missing.
bool missing(SystemPermissions::Status status)
{
    return status != SystemPermissions::Status::granted;
}

} // namespace

kit::AlertRequest permissionsAlert(SystemPermissions::Status appManagement, SystemPermissions::Status fullDiskAccess)
{
    kit::AlertRequest request;
    request.title = platformWording(QStringLiteral("Allow QUAV Vigilex to manage this Mac"), TextRole::title);
    QStringList lines;
    // The buttons are rebuilt from empty so they follow the grant order, with Later always last.
    request.buttons.clear();
    if (missing(appManagement)) {
        request.buttons << kOpenAppManagement;
        lines << QStringLiteral("• write access to the applications folders, to install app updates");
    }
    if (missing(fullDiskAccess)) {
        request.buttons << kOpenFullDiskAccess;
        lines << QStringLiteral("• read access to your personal folders, to update files in protected folders");
    }
    request.buttons << kLater;
    // The first button is the default and Later is the cancel. With both grants missing the
    // buttons are Applications, Personal, Later, so cancel is 2; with one missing, cancel is 1.
    // With none missing, Later alone is both default and cancel.
    request.defaultButton = 0;
    request.cancelButton = int(request.buttons.size()) - 1;
    request.style = kit::AlertRequest::Style::warning;
    request.message =
        platformWording(QStringLiteral("To keep this Mac up to date, QUAV Vigilex needs:")) + QStringLiteral("\n\n") +
        lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
        QStringLiteral("Each button shows the folders QUAV Vigilex cannot reach and the command that gives your "
                       "user access to them. You can review this anytime in Vigilex's Settings.");
    return request;
}

int countFleetAlerts(const std::vector<FleetAlert> &records, const QString &serial)
{
    int count = 0;
    for (const FleetAlert &record : records) {
        // This machine's own alerts are left out by passing its serial to the per-record test.
        if (isUnacknowledgedForeignAlert(record, serial)) {
            ++count;
        }
    }
    return count;
}

MainWindowTasks::MainWindowTasks(ViewEnvironment environment, QWidget *window,
                                 std::function<void(int)> onFleetAlertCount, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_window(window),
      m_onFleetAlertCount(std::move(onFleetAlertCount)), m_permissionsTask(new ServiceLoop(this)),
      m_rosterLoop(new ServiceLoop(this)), m_fleetAlertLoop(new ServiceLoop(this))
{
    // Requests made before the account was known (the credentials file imported after launch) or before the
    // pairing were refused: count again with the new account.
    connect(&m_environment.agent.defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        // Only the fleet account key restarts the count; every other defaults change is ignored.
        if (key == FleetSettingsStore::photographerKey) {
            fleetAccountChanged();
        }
    });
    if (FleetSecretManager *secrets = m_environment.agent.secrets) {
        connect(secrets, &FleetSecretManager::paired, this, &MainWindowTasks::fleetAccountChanged);
    }
}

void MainWindowTasks::fleetAccountChanged()
{
    // While stopped nothing is restarted, because the next start() begins the fleet loop anyway.
    if (!m_running) {
        return;
    }
    // The loop is stopped before it is restarted so the new account starts a fresh pass; a pass
    // still in flight that finds its token cancelled reports nothing.
    m_fleetAlertLoop->stop();
    startFleetAlertLoop();
}

MainWindowTasks::~MainWindowTasks()
{
    stop();
}

void MainWindowTasks::start()
{
    if (m_running) {
        return;
    }
    // Set first, so a second start() while running does nothing.
    m_running = true;
    Clock &clock = *m_environment.agent.clock;
    SystemPermissions &permissions = m_environment.systemPermissions;

    if (!permissions.launchAskCompleted()) {
        // Set before the check: a run whose first window found both grants never asks again.
        permissions.setLaunchAskCompleted(true);
        // A window hidden meanwhile does not stop the wait: the check is made all the same.
        m_permissionsTask->start(
            clock, this,
            [](MainWindowTasks &tasks, CancelToken) -> QCoro::Task<NextPass> {
                SystemPermissions &permissions = tasks.m_environment.systemPermissions;
                permissions.check();
                if (missing(permissions.appManagement()) || missing(permissions.fullDiskAccess())) {
                    // askForPermissions checks again that the tasks are running and the window is
                    // visible before showing anything.
                    tasks.askForPermissions();
                }
                co_return std::nullopt;
            },
            permissionsDelay);
    }

    // The initial delay is also rosterInterval, so the first refresh comes 1200 s after start.
    m_rosterLoop->start(
        clock, this,
        [](MainWindowTasks &tasks, CancelToken) -> QCoro::Task<NextPass> {
            // The guard is taken before the await because the tasks object may be gone when the
            // refresh completes; the pass then ends without touching alerts.
            const QPointer self(&tasks);
            MachineRosterProvider &roster = tasks.m_environment.roster;
            AlertService &alerts = tasks.m_environment.alertService;
            // The provider keeps its entries when the server fails; the offline check runs over them.
            co_await roster.refresh();
            if (!self) {
                co_return std::nullopt;
            }
            alerts.checkOfflineMachines(roster.machines(), offlineThresholdHours);
            // A nullopt result ends a loop, while this interval schedules the next pass.
            co_return rosterInterval;
        },
        rosterInterval);

    startFleetAlertLoop();
}

void MainWindowTasks::startFleetAlertLoop()
{
    // No initial delay is given here, so the first count is fetched at once.
    m_fleetAlertLoop->start(*m_environment.agent.clock, this,
                            [](MainWindowTasks &tasks, CancelToken token) -> QCoro::Task<NextPass> {
                                const QPointer self(&tasks);
                                FleetAPIClient &fleet = *tasks.m_environment.agent.fleet;
                                // The serial is copied before the await, so the count uses the
                                // serial the pass started with.
                                const QString serial = tasks.m_environment.agent.serial;
                                std::vector<FleetAlert> records;
                                try {
                                    records = co_await fleet.fetchFleetAlertRecords(fleetAlertLimit);
                                } catch (...) {
                                    // Any failure counts as an empty list: the badge then shows 0 fleet alerts.
                                    records.clear();
                                }
                                // A destroyed object or a cancelled pass hands no count to the
                                // callback, so a restarted loop's old pass cannot overwrite the
                                // new count.
                                if (!self || token.isCancelled()) {
                                    co_return fleetAlertInterval;
                                }
                                if (self->m_onFleetAlertCount) {
                                    self->m_onFleetAlertCount(countFleetAlerts(records, serial));
                                }
                                co_return fleetAlertInterval;
                            });
}

void MainWindowTasks::stop()
{
    // Cleared first, so askForPermissions and fleetAccountChanged refuse work from here on.
    m_running = false;
    m_rosterLoop->stop();
    m_fleetAlertLoop->stop();
}

void MainWindowTasks::askForPermissions()
{
    // Only over a window on screen: the alert belongs to the window, and a hidden one shows none.
    if (!m_running || !m_window || !m_window->isVisible()) {
        return;
    }
    SystemPermissions &permissions = m_environment.systemPermissions;
    const kit::AlertRequest request = permissionsAlert(permissions.appManagement(), permissions.fullDiskAccess());
    // The callback may run after the tasks object is gone, so it holds only a guarded pointer to
    // the service and a copy of the button titles.
    const QPointer<SystemPermissions> service(&permissions);
    const QStringList buttons = request.buttons;
    m_environment.prompter.showAlert(m_window, request, [service, buttons](int index) {
        if (!service) {
            return;
        }
        // Buttons are matched by title, not index, because their positions shift with which grants
        // are missing. Later, or an out-of-range index that yields an empty title, matches nothing
        // and does nothing.
        const QString pressed = buttons.value(index);
        if (pressed == kOpenAppManagement) {
            service->openSystemSettings(SystemPermissions::appManagementAnchor);
        } else if (pressed == kOpenFullDiskAccess) {
            service->openSystemSettings(SystemPermissions::fullDiskAccessAnchor);
        }
    });
}

} // namespace vigilex
