/*
 * Tests VigilexHeartbeatManager: copying credentials-file values into settings, running its
 * heartbeat sender, and reacting to wake and network triggers. The fixture's TestAgent over a
 * temporary home supplies the context, the defaults and a FakeClock. A credentials XML written
 * under Desktop is picked up by credentials().scan. RecordingFetcher replaces the network, so each
 * beat becomes a recorded request answered with a status the test chooses. Time moves only when
 * the fake clock is advanced, and due beats and scans are checked right after each advance. The
 * last test awaits the manager's static sleep helper directly, to check that it leaves no signal
 * connections behind.
 */
#include "../AgentTestSupport.h"

#include "agent/heartbeat/VigilexHeartbeatManager.h"
#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "core/FleetSettingsStore.h"
#include "core/MachineSerial.h"
#include "credentials/CredentialManager.h"
#include "fleet/FleetSecretManager.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/FakeClock.h"
#include "support/MachineSerialCases.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>

namespace vigilex {
namespace {

using test::FakeClock;

class HeartbeatManagerTest : public test::AgentTest
{
protected:
    // Writes all four flags under the manager's stateLock, all to the same value.
    static void setFlags(FleetSecretManager &secrets, bool value)
    {
        std::lock_guard lock(secrets.stateLock);
        secrets.isRevoked = secrets.tenantHasNoSecret = secrets.serialUnknown = secrets.needsReentry = value;
    }
    // Both helpers are checked together, so a partial clear, with some flags still set, fails both
    // expectations.
    static bool allFlagsSet(const FleetSecretManager &s)
    {
        return s.isRevoked && s.tenantHasNoSecret && s.serialUnknown && s.needsReentry;
    }
    static bool noFlagSet(const FleetSecretManager &s)
    {
        return !s.isRevoked && !s.tenantHasNoSecret && !s.serialUnknown && !s.needsReentry;
    }

    // Built on the fixture's home, so files written with home.writeFile appear to this agent.
    test::TestAgent agent{home.path()};
    FakeClock &clock = agent.clock;
    UserDefaults &defaults() { return agent.defaults; }
};

struct SyncCase
{
    const char *name;
    // Elements of the credentials file on the Desktop; empty: no file.
    std::vector<std::pair<QString, QString>> file;
    // The photographer setting before sync. nullopt leaves it unset, while an empty string stores
    // an empty value.
    std::optional<QString> previousAccount;
    // Expected settings afterwards (nullopt: absent).
    std::optional<QString> photographer;
    std::optional<QString> eventcode;
    // Whether sync must clear all four flags; if false, they must all still be set.
    bool flagsCleared;
};

TEST_F(HeartbeatManagerTest, SyncCopiesTheFirstPipelineOfTheSetInForceAndClearsFlagsOnlyWhenTheAccountChanges)
{
    const std::vector<std::pair<QString, QString>> full{{"kx5_account", "anna"}, {"kx5_location", "ABCD1234"}};
    // Flags clear only when a previous non-empty account differs from the file's account. The
    // comparison is case-sensitive, so "Anna" against "anna" clears them. No previous value, an
    // empty one, or the same one keeps them. A file with only second-pipeline values writes
    // nothing, leaving the old photographer and EVT1.
    const SyncCase cases[] = {
        {"no set: nothing written", {}, QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("EVT1"), false},
        {"first account ever", full, std::nullopt, QStringLiteral("anna"), QStringLiteral("ABCD1234"), false},
        {"empty previous account", full, QString(), QStringLiteral("anna"), QStringLiteral("ABCD1234"), false},
        {"same account", full, QStringLiteral("anna"), QStringLiteral("anna"), QStringLiteral("ABCD1234"), false},
        {"account changed", full, QStringLiteral("bert"), QStringLiteral("anna"), QStringLiteral("ABCD1234"), true},
        {"account differs only in case", full, QStringLiteral("Anna"), QStringLiteral("anna"),
         QStringLiteral("ABCD1234"), true},
        // The first pipeline is read directly, whatever pipeline the set has chosen.
        {"only the second pipeline",
         {{"kx5_2_account", "carl"}, {"kx5_2_location", "WXYZ9876"}},
         QStringLiteral("bert"),
         QStringLiteral("bert"),
         QStringLiteral("EVT1"),
         false},
    };
    for (const SyncCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home and agent for each row, so no file or setting leaks between rows.
        test::TestFolder caseHome;
        test::TestAgent caseAgent(caseHome.path());
        UserDefaults &caseDefaults = caseAgent.defaults;
        if (!c.file.empty()) {
            caseHome.writeFile(QStringLiteral("Desktop/credentials_Season.xml"), test::credentialsFile(c.file));
        }
        if (c.previousAccount) {
            caseDefaults.set(FleetSettingsStore::photographerKey, *c.previousAccount);
        }
        // The event code is preset, so rows that write nothing can be seen to leave it alone.
        caseDefaults.set(FleetSettingsStore::eventCodeKey, QStringLiteral("EVT1"));
        // Flags start all set, so that clearing them is visible.
        setFlags(caseAgent.secrets, true);

        VigilexHeartbeatManager manager(caseAgent.context);
        // Sync works from the scanned set, so the scan comes first.
        manager.credentials().scan(false);
        manager.syncCredentialDefaults();

        EXPECT_EQ(caseDefaults.stringValue(FleetSettingsStore::photographerKey), c.photographer);
        EXPECT_EQ(caseDefaults.stringValue(FleetSettingsStore::eventCodeKey), c.eventcode);
        EXPECT_EQ(noFlagSet(caseAgent.secrets), c.flagsCleared);
        EXPECT_EQ(allFlagsSet(caseAgent.secrets), !c.flagsCleared);
    }
}

TEST_F(HeartbeatManagerTest, SyncReadsAgentModeEvenWithoutASet)
{
    // Agent mode comes from the defaults even with no credentials file, while complete credentials
    // need one.
    VigilexHeartbeatManager manager(agent.context);
    defaults().set(FleetSettingsStore::agentModeKey, true);
    manager.syncCredentialDefaults();
    EXPECT_TRUE(manager.cachedAgentMode());
    EXPECT_FALSE(manager.hasCompleteCredentials());
}

QCoro::Task<morvane::HeartbeatResponse> answerStatus(int status)
{
    // Completes at once with the given status and an empty rest of the response, so a beat
    // resolves without waiting.
    co_return morvane::HeartbeatResponse{status, {}};
}

// A fetcher that records each beat and answers with `statuses` in turn (the last one repeats).
struct RecordingFetcher
{
    std::vector<QUrl> urls;
    std::vector<QByteArray> bodies;
    // Statuses are taken from the front, and the last one stays: {200, 500, 200} answers 200, 500,
    // 200, 200 and so on.
    std::vector<int> statuses{200};

    morvane::Heartbeat::Fetcher fetcher()
    {
        // Captures this, so the RecordingFetcher must outlive every manager that uses the fetcher.
        return [this](QNetworkRequest request, QByteArray body) {
            urls.push_back(request.url());
            bodies.push_back(body);
            const int status = statuses.front();
            if (statuses.size() > 1) {
                statuses.erase(statuses.begin());
            }
            return answerStatus(status);
        };
    }
    // Parses the recorded body at that index; at() throws on an index out of range.
    QJsonObject body(size_t index) const { return QJsonDocument::fromJson(bodies.at(index)).object(); }
};

TEST_F(HeartbeatManagerTest, StartBeatsAtOnceStopDropsTheSenderAndRestartReplacesIt)
{
    test::LogCapture log;
    // Holds only the first pipeline's location and the second pipeline's account; the beat's
    // eventcode still comes from the first pipeline's location.
    home.writeFile(
        QStringLiteral("Desktop/credentials_Season.xml"),
        test::credentialsFile({{"kx5_location", "ABCD1234"}, {"kx5_2_account", "x"}, {"kx5_2_location", "ABCD1234"}}));
    RecordingFetcher beats;
    // The first beat succeeds, the second fails, and the rest succeed.
    beats.statuses = {200, 500, 200};
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());

    manager.credentials().scan(false);
    manager.start();
    ASSERT_NE(manager.heartbeat(), nullptr);
    EXPECT_TRUE(manager.heartbeat()->isRunning());
    // start beats at once, before any time passes, which is why lastSuccessAt equals the clock's
    // unchanged now.
    ASSERT_EQ(beats.bodies.size(), 1u);
    EXPECT_EQ(beats.urls.front(), QUrl(QStringLiteral("http://127.0.0.1:9/api/heartbeat")));
    const morvane::HeartbeatConfig &config = manager.heartbeat()->config();
    EXPECT_EQ(config.appType, QStringLiteral("vigilex"));
    EXPECT_EQ(config.interval, 900);
    EXPECT_EQ(config.recoveryInterval, 120);
    EXPECT_EQ(config.timeout, 15);
    const QJsonObject body = beats.body(0);
    EXPECT_EQ(body.value(QStringLiteral("app")).toString(), QStringLiteral("vigilex"));
    EXPECT_EQ(body.value(QStringLiteral("eventcode")).toString(), QStringLiteral("ABCD1234"));
    EXPECT_EQ(body.value(QStringLiteral("version")).toString(), QStringLiteral("1.0"));
    // The identity every other request of this machine carries.
    EXPECT_EQ(body.value(QStringLiteral("serial")).toString(), agent.context.serial);
    EXPECT_EQ(
        body.value(QStringLiteral("state")).toObject(),
        (QJsonObject{{QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("agentMode"), false}}));
    EXPECT_EQ(manager.heartbeat()->lastSuccessAt(), clock.now());
    EXPECT_TRUE(manager.scanTask()->exists());

    // The next beat comes 900 s after a success (it fails), the one after it 120 s later.
    clock.advance(std::chrono::seconds(899));
    EXPECT_EQ(beats.bodies.size(), 1u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(beats.bodies.size(), 2u);
    clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(beats.bodies.size(), 2u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(beats.bodies.size(), 3u);

    // Kept only to compare addresses; it is not dereferenced after the restart.
    morvane::Heartbeat *before = manager.heartbeat();
    // Beats at once with a new sender, the fourth body, and logs an error under the fleet
    // category.
    manager.restartHeartbeatLoop();
    EXPECT_NE(manager.heartbeat(), before);
    EXPECT_EQ(beats.bodies.size(), 4u);
    EXPECT_EQ(log.count(QStringLiteral("Heartbeat loop restarted by watchdog")), 1);
    EXPECT_EQ(log.lines.back().level, LogLevel::Error);
    EXPECT_EQ(log.lines.back().category, QStringLiteral("fleet"));
    // Only the new sender beats on.
    clock.advance(std::chrono::seconds(900));
    // 900 s after the restart's successful beat gives exactly one more beat; a surviving old
    // sender would have added its own.
    EXPECT_EQ(beats.bodies.size(), 5u);

    // stop drops both the sender and the scan task, so two hours afterwards bring no beat.
    manager.stop();
    EXPECT_EQ(manager.heartbeat(), nullptr);
    EXPECT_FALSE(manager.scanTask()->exists());
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(beats.bodies.size(), 5u);

    // Restarted by the watchdog while stopped: a running sender again.
    manager.restartHeartbeatLoop();
    ASSERT_NE(manager.heartbeat(), nullptr);
    EXPECT_TRUE(manager.heartbeat()->isRunning());
    EXPECT_EQ(beats.bodies.size(), 6u);
    manager.stop();
}

TEST_F(HeartbeatManagerTest, StartingARunningManagerLeavesOneLoop)
{
    RecordingFetcher beats;
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());
    // Beat 1 is at 0 s. A second start at 300 s beats at once, which is beat 2. The following 2700
    // s give beats at 1200, 2100 and 3000 s, for 5 in all. A surviving first loop would add its
    // beats at 900, 1800 and 2700 s.
    manager.start();
    clock.advance(std::chrono::seconds(300));
    manager.start();
    EXPECT_EQ(beats.bodies.size(), 2u);
    clock.advance(std::chrono::seconds(900 * 3));
    EXPECT_EQ(beats.bodies.size(), 5u);
    manager.stop();
}

TEST_F(HeartbeatManagerTest, BeatsReportAgentModeAndEventCodeAtTheMomentOfTheBeat)
{
    RecordingFetcher beats;
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());
    manager.start();
    ASSERT_EQ(beats.bodies.size(), 1u);
    // Nothing has been scanned yet, so the event code is empty.
    EXPECT_EQ(beats.body(0).value(QStringLiteral("eventcode")).toString(), QString());

    // The settings window switches agent mode on; a credentials file appears and is scanned.
    defaults().set(FleetSettingsStore::agentModeKey, true);
    // Both the stored setting and the cached flag change, as the settings window would make them;
    // the next beat shows the value without a restart.
    manager.setCachedAgentMode(true);
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_account", "anna"}, {"kx5_location", "WXYZ9876"}}));
    manager.credentials().scan(false);
    // A wake trigger beats at once, and its body carries the values current now, not those from
    // start.
    manager.fireConnectivityTrigger(QStringLiteral("wake"));
    ASSERT_EQ(beats.bodies.size(), 2u);
    EXPECT_EQ(beats.body(1).value(QStringLiteral("state")).toObject().value(QStringLiteral("agentMode")),
              QJsonValue(true));
    EXPECT_EQ(beats.body(1).value(QStringLiteral("eventcode")).toString(), QStringLiteral("WXYZ9876"));
    manager.stop();
}

TEST_F(HeartbeatManagerTest, WithoutAMachineIdentityTheBeatsUseThePackagesChain)
{
    // The program's context says "UNKNOWN" only when neither source identifies the machine; the heartbeat
    // package then reads the same sources itself (here a machine id appears meanwhile).
    home.writeFile(QStringLiteral("etc/machine-id"), test::kCaseMachineId);
    agent.context.serial = QStringLiteral("UNKNOWN");
    RecordingFetcher beats;
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());
    // The fallback serial is the machine id read from the home's etc/machine-id in uppercase. It
    // matches machineSerialNumber for the same home.
    EXPECT_EQ(manager.beatSerial(), test::kCaseMachineIdUpper);
    EXPECT_EQ(manager.beatSerial(), machineSerialNumber(home.path()));
    manager.start();
    ASSERT_EQ(beats.bodies.size(), 1u);
    EXPECT_EQ(beats.body(0).value(QStringLiteral("serial")).toString(), test::kCaseMachineIdUpper);
    manager.stop();
}

TEST_F(HeartbeatManagerTest, ThePathTriggerFiresOnlyWhenTheNetworkComesBack)
{
    test::LogCapture log;
    RecordingFetcher beats;
    // Every beat fails, and the clock never advances, so each counted beat comes from start or
    // from the connectivity trigger.
    beats.statuses = {500};
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());
    int hooks = 0;
    manager.setOnConnectivityRestored([&] { ++hooks; });
    test::FakeNetworkPathMonitor &path = agent.networkPath;

    struct Step
    {
        const char *name;
        std::function<void()> act;
        int beats;
        int hooks;
    };
    // Counts add up across the steps. Only a change from lost to satisfied fires a beat and the
    // hook. The first report after each start only records the state, and a repeat of the same
    // state does nothing. There is no debounce.
    const Step steps[] = {
        {"start: the first beat; the first path report (satisfied) only records",
         [&] {
             path.current = true;
             manager.start();
             QCoreApplication::processEvents();
         },
         1, 0},
        {"satisfied again", [&] { path.report(true); }, 1, 0},
        {"lost", [&] { path.report(false); }, 1, 0},
        {"lost again", [&] { path.report(false); }, 1, 0},
        {"back", [&] { path.report(true); }, 2, 1},
        {"lost and back a moment later: no debounce",
         [&] {
             path.report(false);
             path.report(true);
         },
         3, 2},
        {"stop and start: the history is forgotten, the first report (not satisfied) only records",
         [&] {
             manager.stop();
             path.current = false;
             manager.start();
             QCoreApplication::processEvents();
         },
         4, 2},
        {"back after the restart", [&] { path.report(true); }, 5, 3},
        {"stopped: reports change nothing",
         [&] {
             manager.stop();
             path.report(false);
             path.report(true);
         },
         5, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(static_cast<int>(beats.bodies.size()), step.beats);
        EXPECT_EQ(hooks, step.hooks);
    }
    // Three restorations, matching the three hook calls.
    EXPECT_EQ(log.count(QStringLiteral("Connectivity trigger (network restored) — firing immediate beat")), 3);
    // The hook stays set after stop.
    EXPECT_TRUE(static_cast<bool>(manager.onConnectivityRestored()));
}

TEST_F(HeartbeatManagerTest, MissingTriggersAreLoggedOnceAndTheBeatsGoOn)
{
    test::LogCapture log;
    // No wake source and no network paths, yet start must still run the sender.
    agent.context.platform.wake = nullptr;
    agent.networkPath.available = false;
    RecordingFetcher beats;
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());
    // Two start-stop rounds each give the immediate beat and one more after 900 s, for four beats.
    // Each missing trigger is logged once over both rounds, and the path monitor is never started.
    for (int round = 0; round < 2; ++round) {
        manager.start();
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager.heartbeat()->isRunning());
        clock.advance(std::chrono::seconds(900));
        manager.stop();
    }
    EXPECT_EQ(beats.bodies.size(), 4u);
    EXPECT_EQ(agent.networkPath.starts, 0);
    EXPECT_EQ(log.count(QStringLiteral("Wake trigger unavailable (no wake source); heartbeats continue without it")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("Network trigger unavailable (no paths here); heartbeats continue without it")),
              1);
}

} // namespace
} // namespace vigilex

namespace vigilex {
namespace {

// Complete credentials need both the account and the location of the first pipeline; either one
// alone, or no file, is incomplete.
TEST_F(HeartbeatManagerTest, CompleteCredentialsNeedAnAccountAndALocation)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, QString>> file; // empty: no file
        bool complete;
    };
    const Case cases[] = {
        {"no set", {}, false},
        {"account and location", {{"kx5_account", "anna"}, {"kx5_location", "ABCD1234"}}, true},
        {"account only", {{"kx5_account", "anna"}}, false},
        {"location only", {{"kx5_location", "ABCD1234"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestFolder caseHome;
        test::TestAgent caseAgent(caseHome.path());
        if (!c.file.empty()) {
            caseHome.writeFile(QStringLiteral("Desktop/credentials_Season.xml"), test::credentialsFile(c.file));
        }
        VigilexHeartbeatManager manager(caseAgent.context);
        // No sync is needed: the check reads the scanned set directly.
        manager.credentials().scan(false);
        EXPECT_EQ(manager.hasCompleteCredentials(), c.complete);
    }
}

TEST_F(HeartbeatManagerTest, TheCredentialsAreScannedAtStartAndThenEveryHour)
{
    RecordingFetcher beats;
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher(beats.fetcher());
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_account", "anna"}, {"kx5_location", "ABCD1234"}}));
    // start scans at once, and processEvents lets the result reach the settings.
    manager.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("anna"));

    // A new file is found at the next hourly scan, not before.
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_account", "bert"}, {"kx5_location", "WXYZ9876"}}));
    // At 3599 s the old photographer remains; the 3600th second runs the hourly scan, which copies
    // both new values.
    clock.advance(std::chrono::seconds(3599));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("anna"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("bert"));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::eventCodeKey), QStringLiteral("WXYZ9876"));

    // Stopped: no more scans.
    manager.stop();
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_account", "carl"}, {"kx5_location", "WXYZ9876"}}));
    // Three hours after stop, a newer file is still not read.
    clock.advance(std::chrono::hours(3));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("bert"));
}

// A stop flag that counts what is connected to it.
class CountingStopFlag : public morvane::HeartbeatStopFlag
{
public:
    // Net count of connections to the flag's signals, kept through Qt's connectNotify and
    // disconnectNotify hooks.
    int connected = 0;

protected:
    void connectNotify(const QMetaMethod &) override { ++connected; }
    void disconnectNotify(const QMetaMethod &) override { --connected; }
};

TEST(HeartbeatManagerSleep, EachWaitBetweenBeatsLeavesNothingConnectedToTheSendersStopFlag)
{
    FakeClock clock;
    CountingStopFlag stop;
    for (int beat = 0; beat < 3; ++beat) {
        bool done = false;
        // The pointers are lambda parameters, not captures. Parameters are copied into the
        // coroutine frame, while captures would live in the temporary lambda that is destroyed
        // right after this call. The task is not awaited; it runs until the sleep suspends it.
        [](FakeClock *c, CountingStopFlag *flag, bool *finished) -> QCoro::Task<> {
            co_await VigilexHeartbeatManager::sleepOnClock(c, std::chrono::minutes(15), flag);
            *finished = true;
        }(&clock, &stop, &done);
        EXPECT_FALSE(done);
        clock.advance(std::chrono::minutes(15));
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        // After each wake the count is back to 0, so repeated waits do not pile up connections on
        // the sender's flag.
        EXPECT_EQ(stop.connected, 0) << "after beat " << beat;
    }
}

} // namespace
} // namespace vigilex
