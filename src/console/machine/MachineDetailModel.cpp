/*
 * Runs a machine page's load loop over its section models. The constructor builds every section
 * with this page as its model, and pass() awaits one load at a time, checking after each that the
 * page still exists and the token is not cancelled. stopped() tells every section to drop replies
 * that arrive late. refreshAfterCommand() is a separate, timed series of reloads measured on the
 * clock's monotonic time, and its sleeps wait on the lifetime token that the destructor cancels.
 */
#include "console/machine/MachineDetailModel.h"

#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachineLogsModel.h"
#include "console/machine/MachineNotesModel.h"
#include "console/machine/MachinePayloadsModel.h"
#include "console/machine/MachineStatusModel.h"
#include "platform/Clock.h"

#include <QPointer>

namespace vigilex {

// Members are initialized in declaration order, so the fleet client, the actions and the serial
// function are stored before any section model is built with *this.
MachineDetailModel::MachineDetailModel(RosterMachine machine, Services services, QObject *parent)
    : view::PageModel(services.clock, parent), m_machine(std::move(machine)), m_fleet(services.fleet),
      m_actions(services.actions), m_thisComputerSerial(std::move(services.thisComputerSerial)),
      m_status(new MachineStatusModel(*this)), m_history(new MachineHistoryModel(*this)),
      m_apps(new MachineAppsModel(*this)), m_commands(new MachineCommandsModel(*this)),
      m_localApps(new MachineLocalAppsModel(*this, std::move(services.localAppScan))),
      m_notesModel(new MachineNotesModel(*this)), m_logsModel(new MachineLogsModel(*this)),
      m_payloadsModel(new MachinePayloadsModel(*this))
{
}

MachineDetailModel::~MachineDetailModel()
{
    // Every waiting reload resumes on a later turn, finds the model gone and ends; replies still on their
    // way are dropped by the same guard.
    m_lifetime.cancel();
}

QDateTime MachineDetailModel::now() const
{
    return clock().now();
}

bool MachineDetailModel::isThisComputer() const
{
    // With no serial function set, no page is this computer and no serial is compared.
    return m_thisComputerSerial && m_machine.serialNumber == m_thisComputerSerial();
}

void MachineDetailModel::setDetailTab(DetailTab tab)
{
    if (m_detailTab != tab) {
        m_detailTab = tab;
        Q_EMIT tabChanged();
    }
}

MachineDetailModel::DetailTab MachineDetailModel::shownTab() const
{
    // The chosen tab is still stored and signalled on this computer's page; only what is shown is
    // forced to the overview.
    return isThisComputer() ? DetailTab::overview : m_detailTab;
}

// ---------------------------------------------------------------------------------------------------------
// The loop

void MachineDetailModel::started()
{
    // Clearing the flag makes the first pass after each start a full first pass again, reloading
    // every section.
    m_firstPassDone = false;
}

void MachineDetailModel::stopped()
{
    // Replies still on their way when the page hides are not applied.
    m_status->dropStaleReplies();
    m_history->dropStaleReplies();
    m_apps->dropStaleReplies();
    m_localApps->dropStaleReplies();
    m_notesModel->dropStaleReplies();
    m_logsModel->dropStaleReplies();
    m_payloadsModel->dropStaleReplies();
}

QCoro::Task<NextPass> MachineDetailModel::pass(CancelToken token)
{
    if (!m_firstPassDone) {
        co_return co_await firstPass(token);
    }
    // The guard is taken before the first wait, since after any wait only `self` tells whether the
    // page was deleted meanwhile.
    QPointer<MachineDetailModel> self(this);
    // A stop between two loads ends the pass there.
    const auto stillWanted = [&self, &token] { return self && !token.isCancelled(); };
    co_await m_status->loadTelemetry();
    if (!stillWanted()) {
        co_return std::nullopt;
    }
    co_await m_status->loadFleetStatus();
    if (!stillWanted()) {
        co_return std::nullopt;
    }
    co_await m_apps->loadRemoteInstalledApps();
    if (!stillWanted()) {
        co_return std::nullopt;
    }
    // The counter starts at 0 after the first pass, so the history and update list also load on
    // regular passes 4, 8, 12 and so on; passes 1 to 3 load three sections each.
    ++m_passes;
    if (m_passes % 4 == 0) {
        co_await m_history->loadTelemetryHistory();
        if (!stillWanted()) {
            co_return std::nullopt;
        }
        co_await m_apps->loadAvailableUpdates();
        if (!stillWanted()) {
            co_return std::nullopt;
        }
    }
    // A delay asks for another pass after 15 seconds; every early std::nullopt ends the loop
    // instead.
    co_return std::chrono::seconds(kPollSeconds);
}

QCoro::Task<NextPass> MachineDetailModel::firstPass(CancelToken token)
{
    QPointer<MachineDetailModel> self(this);
    co_await m_status->loadFleetStatus();
    // A stop here leaves m_firstPassDone false, so the next start repeats the first pass from the
    // fleet status.
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    if (isThisComputer()) {
        co_await m_localApps->scanLocalApps();
        co_return std::nullopt; // this computer's page is never polled
    }
    // Each load is wrapped in a function so it starts only when its turn comes, strictly in this
    // order.
    const std::function<QCoro::Task<>()> loads[] = {
        [this] { return m_status->loadTelemetry(); },         [this] { return m_history->loadTelemetryHistory(); },
        [this] { return m_notesModel->loadNotes(); },         [this] { return m_logsModel->loadLogs(); },
        [this] { return m_apps->loadRemoteInstalledApps(); }, [this] { return m_apps->loadAvailableUpdates(); }};
    for (const auto &load : loads) {
        co_await load();
        if (!self || token.isCancelled()) {
            co_return std::nullopt;
        }
    }
    // Set only once every load has finished; a first pass cut short starts over at the next pass.
    m_firstPassDone = true;
    m_passes = 0;
    co_return std::chrono::seconds(kPollSeconds);
}

QCoro::Task<> MachineDetailModel::refreshAfterCommand()
{
    QPointer<MachineDetailModel> self(this);
    // Each delay counts from this call, not from the previous round. For example, if the first
    // round of loads ends at 3500 ms, the second round waits 5000 − 3500 = 1500 ms.
    const qint64 started = clock().monotonicMs();
    for (const int delay : kRefreshDelaysSeconds) {
        const qint64 remaining = qint64(delay) * 1000 - (clock().monotonicMs() - started);
        // A round that runs past its next mark skips the wait and reloads at once.
        if (remaining > 0) {
            // Only the sleep takes the lifetime token; the loads are guarded by `self` alone, and
            // this series does not stop when the page loop stops.
            co_await clock().sleep(std::chrono::milliseconds(remaining), m_lifetime);
            if (!self) {
                co_return;
            }
        }
        co_await m_status->loadFleetStatus();
        if (!self) {
            co_return;
        }
        co_await m_status->loadTelemetry();
        if (!self) {
            co_return;
        }
        co_await m_apps->loadRemoteInstalledApps();
        if (!self) {
            co_return;
        }
    }
}

} // namespace vigilex
