/*
 * Tests the service host, which starts the agent's services once in a fixed order, wires them to
 * one another before they start, and stops them again in order. It also covers the watchdog, which
 * grades this computer's reporting health 3 seconds after start and then every 60 seconds, and
 * restarts a stale or stopped heartbeat only when the automatic switches allow it. Further tests
 * cover returning connectivity triggering a command poll, a handed-over self-update quitting the
 * event loop, and the login-item policy choosing between a keep-alive unit and an autostart login
 * item. ServiceEvents records each service's change signal as a name in arrival order, so its list
 * is the start or stop order. Watchdog passes run as the tests advance the fixture's clock.
 */
#include "AppTestSupport.h"

#include "agent/alerts/AlertService.h"
#include "agent/commands/CommandPoller.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/permissions/SystemPermissions.h"
#include "agent/telemetry/SystemMonitor.h"
#include "agent/updates/UpdateService.h"
#include "core/AppPaths.h"
#include "core/FleetSettingsStore.h"
#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/SystemdKeepAliveAgent.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::HostTest;

// The log line written at each watchdog restart of the heartbeat loop; the tests count it to count
// restarts.
const QString kRestarted = QStringLiteral("Heartbeat loop restarted by watchdog");

// Records, in order, what the services visibly do when the host starts or stops them.
class ServiceEvents
{
public:
    // Every connection uses the member context object as its context, so all of them end when this
    // recorder is destroyed.
    ServiceEvents(ServiceHost &host, VigilexHeartbeatManager &manager, test::FakeNotificationCenter &notifications)
    {
        // Builds a slot for one name, so each plain service needs just one connect call.
        auto record = [this](const QString &name) { return [this, name] { events.push_back(name); }; };
        // The settings the sync writes (the credential manager's own bookkeeping aside).
        QObject::connect(&host.context().defaults(), &UserDefaults::changed, &context, [this](const QString &key) {
            // Only keys with this prefix are recorded, so other writes to the defaults never show
            // up in the order list.
            if (key.startsWith(QStringLiteral("vigilex_"))) {
                events.push_back(QStringLiteral("settings:") + key);
            }
        });
        // The wiring check runs only when polling turns on; turning off skips it through the !on
        // term.
        QObject::connect(&host.commandPoller(), &CommandPoller::pollingChanged, &context, [this, &host](bool on) {
            events.push_back(QStringLiteral("commandPoller"));
            // Wired before its start.
            wired = wired && (!on || host.commandPoller().updateCommands() != nullptr);
        });
        // Compares pointers, not values: the engine must hold the host's own monitor, retention
        // and share instances, not copies.
        QObject::connect(host.policyEngine().task(), &ServiceTask::changed, &context, [this, &host] {
            events.push_back(QStringLiteral("policyEngine"));
            const PolicyEngine &engine = host.policyEngine();
            wired = wired && engine.systemMonitor() == &host.systemMonitor() &&
                    engine.folderRetention() == &host.folderRetention() &&
                    engine.shareMonitor() == &host.shareMonitor();
        });
        // These services have no wiring to check, so they only record their name.
        QObject::connect(host.updateService().task(), &ServiceTask::changed, &context, record("updateService"));
        QObject::connect(&host.systemMonitor(), &SystemMonitor::runningChanged, &context, record("systemMonitor"));
        QObject::connect(host.folderRetention().task(), &ServiceTask::changed, &context, record("folderRetention"));
        QObject::connect(host.shareMonitor().task(), &ServiceTask::changed, &context, [this, &host] {
            events.push_back(QStringLiteral("shareMonitor"));
            wired = wired && host.shareMonitor().alertService() == &host.alertService();
        });
        QObject::connect(host.alertService().task(), &ServiceTask::changed, &context, [this, &host] {
            events.push_back(QStringLiteral("alertService"));
            wired = wired && host.alertService().monitor() == &host.systemMonitor();
        });
        QObject::connect(&host.systemPermissions(), &SystemPermissions::checked, &context, record("permissions"));
        // The fake notification centre calls this hook when the host asks for permission, which
        // puts the request into the ordered list.
        notifications.onRequest = record("notifications");
        QObject::connect(&manager, &VigilexHeartbeatManager::heartbeatChanged, &context, record("heartbeat"));
        QObject::connect(&host, &ServiceHost::watchdogTaskChanged, &context, record("watchdog"));
    }

    // Returns everything recorded so far and clears it, so each phase of a test checks only its
    // own events.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }

    QStringList events;
    // Starts true and is only ever ANDed, so one failed wiring check at any start keeps it false
    // until the end.
    bool wired = true;
    // Declared last, so it is destroyed first and cuts every connection before events is
    // destroyed.
    QObject context;
};

TEST_F(HostTest, StartingTwiceStartsEveryServiceOnceInOrderAndStoppingUndoesItInOrder)
{
    // Only the second pipeline has an account, so the sync writes the event code alone.
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   "<credentials><kx5_location>ABCD1234</kx5_location>"
                   "<kx5_2_account>x</kx5_2_account><kx5_2_location>WXYZ9876</kx5_2_location></credentials>");
    test::LogLines log;
    ServiceEvents events(*host, *manager, notifications);

    host->stopServices(); // never started: nothing happens
    EXPECT_TRUE(events.take().isEmpty());

    // Starting twice must record each name once, so the second call has to be a no-op while
    // services run.
    host->startServices();
    host->startServices();
    // Start order: the credentials sync writes its settings first, the watchdog comes last, and
    // the heartbeat starts just before it.
    EXPECT_EQ(events.take(), (QStringList{"settings:vigilex_eventcode", "commandPoller", "policyEngine",
                                          "updateService", "systemMonitor", "folderRetention", "shareMonitor",
                                          "alertService", "permissions", "notifications", "heartbeat", "watchdog"}));
    EXPECT_TRUE(events.wired);
    EXPECT_TRUE(host->servicesStarted());
    // Exactly one notification request is recorded, and it carries that value.
    EXPECT_EQ(notifications.requests, std::vector<int>{7});
    // The heartbeat manager has been told connectivity is back, and its sender is running.
    EXPECT_TRUE(manager->onConnectivityRestored());
    EXPECT_TRUE(manager->heartbeat() && manager->heartbeat()->isRunning());

    // Notifications allowed: the application registers for remote notifications.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The registration happens only after the pending events run, which is why the check waits for
    // them.
    EXPECT_EQ(push.registrations, 1);

    host->stopServices();
    // Stop order: the watchdog goes first, then the services in their start order, and the
    // heartbeat last. The settings sync, the permission check and the notification request are not
    // undone, so they do not appear.
    EXPECT_EQ(events.take(), (QStringList{"watchdog", "commandPoller", "policyEngine", "updateService", "systemMonitor",
                                          "folderRetention", "shareMonitor", "alertService", "heartbeat"}));
    EXPECT_FALSE(host->servicesStarted());
    // Stopping drops the watchdog and each task, so a later start builds new ones.
    EXPECT_EQ(host->watchdogTask(), nullptr);
    EXPECT_FALSE(host->commandPoller().isPolling());
    EXPECT_FALSE(host->policyEngine().task()->exists());
    EXPECT_FALSE(host->alertService().task()->exists());
    EXPECT_EQ(manager->heartbeat(), nullptr);
    // A second stop, with nothing running, records nothing.
    host->stopServices();
    EXPECT_TRUE(events.take().isEmpty());

    // A refused permission registers nothing.
    notifications.grant = false;
    host->startServices();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The count is cumulative: it is still 1 from the first start, so a refused grant added no
    // registration.
    EXPECT_EQ(push.registrations, 1);
    host->stopServices();
}

// The first grading pass comes 3000 ms after start: at 2999 ms the health is still unknown.
TEST_F(HostTest, TheWatchdogGradesThisMacAfterThreeSecondsThenEverySixtySeconds)
{
    host->startServices();
    ASSERT_EQ(beats, 1); // the first beat succeeded at once
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::unknown);
    clock.advance(2999ms);
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::unknown);
    clock.advance(1ms);
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::healthy);

    // Three hours pass on the wall clock; the next grading is at the next pass.
    clock.setNow(clock.now().addSecs(3 * 3600));
    clock.advance(59s);
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::healthy);
    clock.advance(1s);
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::drifting);

    // Restart: a new watchdog whose first grading again comes 3 seconds later (the new sender has just
    // succeeded).
    ServiceLoop *before = host->watchdogTask();
    host->stopServices();
    host->startServices();
    EXPECT_NE(host->watchdogTask(), nullptr);
    EXPECT_NE(host->watchdogTask(), before);
    clock.advance(2999ms);
    // The old drifting grade remains until the new watchdog's first pass 3 s after start, which
    // sees the fresh success.
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::drifting);
    clock.advance(1ms);
    EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::healthy);
    host->stopServices();
}

TEST_F(HostTest, AStaleHeartbeatIsRestartedAfterMoreThan2700Seconds)
{
    test::LogLines log;
    beatStatus = {200, 500}; // one success, then failures
    host->startServices();
    // The first beat succeeds at start, so this is the time of the only success.
    const QDateTime lastSuccess = clock.now();
    clock.advance(3s);

    // The first pass sees a success exactly 2700 s old: left alone.
    clock.setNow(lastSuccess.addSecs(2700 - 60));
    clock.advance(60s);
    EXPECT_EQ(log.count(kRestarted), 0);

    // The next pass sees it 2701 s old: restarted.
    clock.setNow(lastSuccess.addSecs(2701 - 60));
    clock.advance(60s);
    EXPECT_EQ(log.count(kRestarted), 1);

    // The new sender runs but has never succeeded: left alone, however long.
    clock.advance(30min);
    EXPECT_EQ(log.count(kRestarted), 1);

    // A sender that no longer runs is restarted at the next pass.
    manager->heartbeat()->stop();
    clock.advance(60s);
    EXPECT_EQ(log.count(kRestarted), 2);
    EXPECT_TRUE(manager->heartbeat()->isRunning());
    host->stopServices();
}

TEST_F(HostTest, TheAutomaticSwitchesGateRestartsButNotTheGrading)
{
    // Each case sets or removes the two switches. The expected restart count shows that a restart
    // is allowed only when neither switch is explicitly false, so an absent switch counts as on.
    struct Case
    {
        const char *name;
        std::optional<bool> autoStart;
        std::optional<bool> autoRestart;
        int restarts;
    };
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, 1},
        {"both true", true, true, 1},
        {"automatic restart off", std::nullopt, false, 0},
        {"automatic start off", false, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults &defaults = agent.defaults;
        // An empty QVariant is passed to leave the switch absent.
        defaults.set(FleetSettingsStore::autoStartServicesKey, c.autoStart ? QVariant(*c.autoStart) : QVariant());
        defaults.set(FleetSettingsStore::autoRestartServicesKey, c.autoRestart ? QVariant(*c.autoRestart) : QVariant());
        test::LogLines log;
        host->startServices();
        // A stopped sender gives the later pass a reason to restart, if the switches allow it.
        manager->heartbeat()->stop();
        clock.advance(3s);
        // The first pass grades healthy whatever the switches: the first beat succeeded.
        EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::healthy);
        clock.setNow(clock.now().addSecs(7 * 3600));
        clock.advance(60s);
        // 7 hours without success grades away (from 6 up to 12 hours) in every case, so the
        // switches gate only the restart, not the grading.
        EXPECT_EQ(host->ownReportingHealth(), ReportingHealth::away);
        EXPECT_EQ(log.count(kRestarted), c.restarts);
        host->stopServices();
    }
}

TEST_F(HostTest, ConnectivityReturningPollsForCommands)
{
    host->startServices();
    // Pending start-up events run first, so before is a settled baseline.
    QCoreApplication::processEvents();
    const int before = host->commandPoller().pollCount();
    manager->fireConnectivityTrigger(QStringLiteral("wake"));
    // The trigger only queues the poll; the count rises after the next event-loop turn.
    EXPECT_EQ(host->commandPoller().pollCount(), before); // the poll runs as a task of its own
    QCoreApplication::processEvents();
    EXPECT_EQ(host->commandPoller().pollCount(), before + 1);
    host->stopServices();
}

TEST_F(HostTest, ASelfUpdateThatHandedOverEndsTheApplication)
{
    // Emits the quit request once the event loop below is running, as the update service does
    // after handing over.
    QTimer::singleShot(0, &host->updateService(), [this] { Q_EMIT host->updateService().quitRequested(); });
    // A safety net so a missing connection cannot hang the test.
    QTimer safety;
    safety.setSingleShot(true);
    // If the host never quits, this exits with 7, so the test fails instead of hanging.
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    safety.start(20000);

    // A return of 0 shows the host's connection ended the loop with exit code 0 before the safety
    // timer fired.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(HostTest, ACredentialsFileOnTheDesktopReachesTheSettingsWhenTheServicesStart)
{
    // A file with both an account and a location for the first pipeline: starting the services
    // syncs them into the account and event-code settings.
    home.writeFile(QStringLiteral("Desktop/credentials_Summer.xml"),
                   "<credentials><kx5_account>anna</kx5_account><kx5_location>ABCD1234</kx5_location></credentials>");
    host->startServices();
    const UserDefaults &defaults = agent.defaults;
    EXPECT_EQ(defaults.stringValue(QStringLiteral("vigilex_photographer")), QStringLiteral("anna"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("vigilex_eventcode")), QStringLiteral("ABCD1234"));
    host->stopServices();
}

// --- The login-item policy --------------------------------------------------------------------------------

class LoginItemPolicyTest : public test::HomeTest
{
protected:
    // The Linux backends in the home in use, as the program builds them (systemctl: a program that does
    // nothing).
    void useHome(const test::TempHome &in)
    {
        // Rebuilds both backends over the given home, so every case works in its own folders.
        keepAliveAgent.emplace(SystemdKeepAliveAgent::Environment{in.file(QStringLiteral(".config/systemd/user")),
                                                                  QStringLiteral("/bin/true")});
        autostart.emplace(in.file(QStringLiteral(".config/autostart")));
        platform.keepAlive = &*keepAliveAgent;
        platform.loginItem = &*autostart;
        // The store keeps a reference to the defaults, so it must go before those defaults are
        // replaced below.
        m_settings.reset();
        // The defaults file sits in the configuration folder of the home now in use.
        m_defaults.emplace(AppPaths::configFolder() + QStringLiteral("/defaults.json"));
    }
    void SetUp() override { useHome(home); }

    SystemdKeepAliveAgent &keepAlive() { return *keepAliveAgent; }
    AutostartLoginItem &loginItem() { return *autostart; }
    // The login-item policy runs before any service, over the user defaults of the home in use.
    UserDefaults &defaults() { return *m_defaults; }
    // Builds a fresh store over the current defaults at each call, so the policy reads what the
    // case has just written.
    FleetSettingsStore &settings()
    {
        m_settings.emplace(*m_defaults, Clock::system());
        return *m_settings;
    }
    // The marker the policy sets once it has applied the default login item.
    bool flag() { return defaults().boolValue(FleetSettingsStore::didApplyDefaultLoginItemKey); }
    // Checks the unit file on disk, not what the agent object remembers.
    bool unitInstalled() { return QFileInfo::exists(keepAlive().unitPath()); }
    bool itemRegistered() { return loginItem().status() == LoginItem::Status::enabled; }

    const QString exe = QStringLiteral("/opt/QUAV Vigilex.app/Contents/MacOS/quav-vigilex");
    std::optional<UserDefaults> m_defaults;
    std::optional<FleetSettingsStore> m_settings;
    std::optional<SystemdKeepAliveAgent> keepAliveAgent;
    std::optional<AutostartLoginItem> autostart;
    // Holds pointers to the two backends built in useHome, so it must be refreshed whenever they
    // are rebuilt.
    AgentPlatform platform;
};

// The cases show the rule. A keep-alive agent that is enabled, or absent (on), gets its unit and
// loses any login item. An agent that is off, or whose unit cannot be installed, gets a login item
// only while the applied marker is unset, and the marker is then set. Once set, the marker never
// registers the item again; an item already enabled is kept.
TEST_F(LoginItemPolicyTest, Matrix)
{
    struct Case
    {
        const char *name;
        std::optional<bool> agentEnabled;
        bool installBlocked;
        bool flagBefore;
        bool unitBefore;
        bool itemBefore;
        // afterwards
        bool unit;
        bool item;
        bool flagAfter;
    };
    const Case cases[] = {
        {"agent on by default: unit in place, login item dropped", std::nullopt, false, false, false, true, true, false,
         false},
        {"agent on, already applied before", true, false, true, true, true, true, false, true},
        {"agent off, first launch: unit removed, login item registered", false, false, false, true, false, false, true,
         true},
        {"agent off, applied before: nothing registered again", false, false, true, true, false, false, false, true},
        {"agent off, login item already enabled", false, false, false, false, true, false, true, true},
        {"installation fails on the very first launch", std::nullopt, true, false, false, false, false, true, true},
        {"installation fails later", std::nullopt, true, true, false, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh home, so units, items and defaults do not leak from one case to
        // the next.
        test::TestHome caseHome;
        useHome(caseHome);
        if (c.agentEnabled) {
            defaults().set(FleetSettingsStore::keepAliveAgentEnabledKey, *c.agentEnabled);
        }
        if (c.flagBefore) {
            defaults().set(FleetSettingsStore::didApplyDefaultLoginItemKey, true);
        }
        if (c.unitBefore) {
            // An ASSERT inside the loop ends the whole test, not just this case.
            ASSERT_TRUE(keepAlive().install(exe).installed());
        }
        if (c.itemBefore) {
            ASSERT_TRUE(loginItem().registerItem(exe));
        }
        if (c.installBlocked) {
            // A file where the units' folder should be.
            caseHome.writeFile(QStringLiteral(".config/systemd"), "blocked");
        }

        // Runs the policy alone, with no services started, as it runs before them.
        ServiceHost::applyLoginItemPolicy(settings(), platform, exe);

        EXPECT_EQ(unitInstalled(), c.unit);
        EXPECT_EQ(itemRegistered(), c.item);
        EXPECT_EQ(flag(), c.flagAfter);
    }
}

TEST_F(LoginItemPolicyTest, ALaterSuccessfulInstallationDropsTheFallbackLoginItem)
{
    // Blocking the units' folder makes installation fail, so the first run falls back to the login
    // item and sets the marker.
    home.writeFile(QStringLiteral(".config/systemd"), "blocked");
    ServiceHost::applyLoginItemPolicy(settings(), platform, exe);
    ASSERT_TRUE(itemRegistered());
    ASSERT_TRUE(flag());

    // With the blocking file gone, the next run installs the unit and removes the fallback item,
    // even though the marker is already set.
    QFile::remove(home.file(QStringLiteral(".config/systemd")));
    ServiceHost::applyLoginItemPolicy(settings(), platform, exe);
    EXPECT_TRUE(unitInstalled());
    EXPECT_FALSE(itemRegistered());
}

} // namespace
} // namespace vigilex
