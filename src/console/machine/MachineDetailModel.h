#pragma once

#include "console/base/PageModel.h"
#include "console/machine/MachineLocalAppsModel.h"
#include "fleet/FleetRecords.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vigilex {

class Clock;
class FleetAPIClient;
class MachineAppsModel;
class MachineCommandsModel;
class MachineHistoryModel;
class MachineLogsModel;
class MachineNotesModel;
class MachinePayloadsModel;
class MachineStatusModel;

namespace view {
class ActionOwner;
}

// One fleet machine's page: the machine, the loop that loads its sections, and the section models over it.
// Each section binds to its own model (status and latest telemetry, history, reported apps, page commands,
// notes, logs, payloads, this computer's apps) and hears only that model's changes.
//
// Loading: the page's loop (start(), view::PageModel) loads at its first pass the fleet status; for a remote
// machine its telemetry, history, notes, logs, reported apps and the fleet's update list; for this computer
// one scan of its applications, which ends the loop. A remote machine's page then passes every 15 seconds
// (latest telemetry, status, reported apps; the history and the update list on every fourth pass). stop()
// ends the loop (the page hid) and makes the replies still on their way stale in every section; start()
// begins afresh. The loads run one after another, never two at once.
//
// Every load numbers its requests and applies only the newest reply, so a slow reply never overwrites a
// newer one. Every coroutine guards its model after each wait, and every wait takes a token the model
// cancels when it goes away: a model deleted mid-request sends nothing more.
class MachineDetailModel : public view::PageModel
{
    Q_OBJECT
public:
    enum class DetailTab { overview, software };

    struct Services
    {
        FleetAPIClient &fleet;
        Clock &clock;
        // The serial number that stands for this computer (asked at every decision, never kept).
        std::function<QString()> thisComputerSerial;
        // The scan of this computer's applications (run once on this computer's page and on a rescan).
        MachineLocalAppsModel::Scan localAppScan;
        // Where the sections' actions run: to their end when the page goes.
        view::ActionOwner &actions;
    };

    // What an action needs to send to the machine once the page has gone: the fleet client, the serial and
    // the lock check, as values.
    struct CommandRoute
    {
        FleetAPIClient *fleet;
        QString serial;
        std::function<bool()> isLocked;

        bool locked() const { return isLocked && isLocked(); }
    };

    static constexpr int kPollSeconds = 15;
    // The reloads after a queued command, in seconds after it was queued.
    static constexpr int kRefreshDelaysSeconds[] = {2, 5, 8, 12};

    MachineDetailModel(RosterMachine machine, Services services, QObject *parent = nullptr);
    ~MachineDetailModel() override;

    // The time now, on the page's clock.
    QDateTime now() const;

    const RosterMachine &machine() const { return m_machine; }
    const QString &serial() const { return m_machine.serialNumber; }
    // Whether the machine is this computer: its serial equals this computer's, character for character.
    bool isThisComputer() const;
    // The fleet client the sections load and send through.
    FleetAPIClient &fleet() const { return m_fleet; }
    // The owner of the sections' actions (view::ActionOwner), and their road to the machine.
    view::ActionOwner &actions() const { return m_actions; }
    CommandRoute commandRoute() const { return CommandRoute{&m_fleet, serial(), m_isLocked}; }

    // --- the sections' models ---
    MachineStatusModel &status() const { return *m_status; }
    MachineHistoryModel &history() const { return *m_history; }
    MachineAppsModel &apps() const { return *m_apps; }
    MachineCommandsModel &commands() const { return *m_commands; }
    MachineLocalAppsModel &localApps() const { return *m_localApps; }
    MachineNotesModel &notesModel() const { return *m_notesModel; }
    MachineLogsModel &logsModel() const { return *m_logsModel; }
    MachinePayloadsModel &payloadsModel() const { return *m_payloadsModel; }

    // --- the loop: start() and stop() of view::PageModel ---
    bool isPolling() const { return isRunning(); }
    // Passes of the 15-second loop so far (0 before the first).
    int passCount() const { return m_passes; }
    // After a queued command: reloads the status, the latest telemetry and the reported apps 2, 5, 8 and
    // 12 seconds after the call; returns after the last reload.
    QCoro::Task<> refreshAfterCommand();

    // --- the tab ---
    DetailTab detailTab() const { return m_detailTab; }
    void setDetailTab(DetailTab tab);
    // The tab shown: the Software tab only on a remote machine's page.
    DetailTab shownTab() const;

    // --- the lock ---
    // Whether the console is locked: every command of the sections is refused (nothing sent) while it is.
    // Unset: never locked.
    void setLockCheck(std::function<bool()> isLocked) { m_isLocked = std::move(isLocked); }
    bool isLocked() const { return m_isLocked && m_isLocked(); }
    // The console locked or unlocked (the page forwards the lock's signal).
    void noteLockChanged() { Q_EMIT lockChanged(); }

Q_SIGNALS:
    void tabChanged();
    void lockChanged();

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;
    void started() override;
    void stopped() override;

private:
    QCoro::Task<NextPass> firstPass(CancelToken token);

    RosterMachine m_machine;
    FleetAPIClient &m_fleet;
    view::ActionOwner &m_actions;
    std::function<QString()> m_thisComputerSerial;
    std::function<bool()> m_isLocked;
    // Cancelled when the model goes away: the reloads' waits take it.
    CancelToken m_lifetime;
    bool m_firstPassDone = false;
    int m_passes = 0;
    DetailTab m_detailTab = DetailTab::overview;

    MachineStatusModel *m_status;
    MachineHistoryModel *m_history;
    MachineAppsModel *m_apps;
    MachineCommandsModel *m_commands;
    MachineLocalAppsModel *m_localApps;
    MachineNotesModel *m_notesModel;
    MachineLogsModel *m_logsModel;
    MachinePayloadsModel *m_payloadsModel;
};

} // namespace vigilex
