/*
 * Checks how VigilexHeartbeatManager copies credentials into user defaults, reads agent mode, runs
 * its heartbeat sender and scan task, and reacts to network path reports. Each case runs on a test
 * agent with a temporary home and a fake clock. No request leaves the process: a fetcher lambda
 * records each URL and body and returns a fixed status. Time moves only when the clock is
 * advanced, so beat intervals are checked by stepping to just before and just at the due moment.
 * The cases scan the credentials before syncing or starting, so the manager sees the Desktop file.
 */
#include "AgentTestSupport.h"

#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "agent/telemetry/VigilexHeartbeatManager.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"
#include "fleet/FleetSecretManager.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/FakeClock.h"
#include "support/TestHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>

namespace vigilex {
namespace {

using test::FakeClock;

class HeartbeatManagerTest : public test::HomeTest
{
protected:
    // Takes the secret manager's state lock and sets all four flags to one value, so a case can
    // start fully flagged and then see whether the sync reset them.
    static void setFlags(FleetSecretManager &secrets, bool value)
    {
        std::lock_guard lock(secrets.stateLock);
        secrets.isRevoked = secrets.tenantHasNoSecret = secrets.serialUnknown = secrets.needsReentry = value;
    }
    static bool allFlagsSet(const FleetSecretManager &s)
    {
        return s.isRevoked && s.tenantHasNoSecret && s.serialUnknown && s.needsReentry;
    }
    // Used together with allFlagsSet, so a partial reset (some flags cleared, some not) fails one
    // of the two expectations whichever outcome was expected.
    static bool noFlagSet(const FleetSecretManager &s)
    {
        return !s.isRevoked && !s.tenantHasNoSecret && !s.serialUnknown && !s.needsReentry;
    }

    test::TestAgent agent{home.path()};
    // A reference into the agent, so advancing it moves the time the manager and its sender see.
    FakeClock &clock = agent.clock;
    UserDefaults &defaults() { return agent.defaults; }
};

struct SyncCase
{
    const char *name;
    // Elements of the credentials file on the Desktop; empty: no file.
    std::vector<std::pair<QString, QString>> file;
    // nullopt stores no photographer at all, while an empty QString stores an empty value; the
    // cases show both count as no previous account.
    std::optional<QString> previousAccount;
    // Expected settings afterwards (nullopt: absent).
    std::optional<QString> photographer;
    std::optional<QString> eventcode;
    // True when the sync must have reset all four secret-manager flags, false when all four must
    // still be set.
    bool flagsCleared;
};

TEST_F(HeartbeatManagerTest, SyncCopiesTheFirstPipelineOfTheSetInForceAndClearsFlagsOnlyWhenTheAccountChanges)
{
    const std::vector<std::pair<QString, QString>> full{{"kx5_account", "anna"}, {"kx5_location", "ABCD1234"}};
    // Example: with a previous account of "Anna" and a file account of "anna", the sync writes
    // "anna" and clears the flags, so the comparison is case-sensitive.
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
        // A fresh home and agent per case, so files, defaults and flags from one case never reach
        // the next.
        test::TestHome caseHome;
        test::TestAgent caseAgent(caseHome.path());
        UserDefaults &caseDefaults = caseAgent.defaults;
        if (!c.file.empty()) {
            caseHome.writeFile(QStringLiteral("Desktop/credentials_Season.xml"), test::credentialsFile(c.file));
        }
        if (c.previousAccount) {
            caseDefaults.set(FleetSettingsStore::photographerKey, *c.previousAccount);
        }
        // The event code starts as EVT1 so the cases that write nothing can show it was left
        // alone.
        caseDefaults.set(FleetSettingsStore::eventCodeKey, QStringLiteral("EVT1"));
        setFlags(caseAgent.secrets, true);

        VigilexHeartbeatManager manager(caseAgent.context);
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
    VigilexHeartbeatManager manager(agent.context);
    defaults().set(FleetSettingsStore::agentModeKey, true);
    manager.syncCredentialDefaults();
    EXPECT_TRUE(manager.cachedAgentMode());
    EXPECT_FALSE(manager.hasCompleteCredentials());
}

TEST_F(HeartbeatManagerTest, StartBeatsAtOnceStopDropsTheSenderAndRestartReplacesIt)
{
    test::LogCapture log;
    // The first pipeline has a location but no account, while the second pipeline has both; the
    // beat's eventcode still comes from the first pipeline's location.
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_location", "ABCD1234"}, {"kx5_2_account", "x"},
                                          {"kx5_2_location", "ABCD1234"}}));
    std::vector<QByteArray> bodies;
    std::vector<QUrl> urls;
    VigilexHeartbeatManager manager(agent.context);
    manager.setFetcher([&](QNetworkRequest request, QByteArray body) -> QCoro::Task<morvane::HeartbeatResponse> {
        urls.push_back(request.url());
        bodies.push_back(body);
        co_return morvane::HeartbeatResponse{200, {}};
    });

    manager.credentials().scan(false);
    manager.start();
    ASSERT_NE(manager.heartbeat(), nullptr);
    EXPECT_TRUE(manager.heartbeat()->isRunning());
    // start() sends the first beat before it returns, so exactly one body exists with no clock
    // movement.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(urls.front(), QUrl(QStringLiteral("http://127.0.0.1:9/api/heartbeat")));
    const QJsonObject body = QJsonDocument::fromJson(bodies.front()).object();
    EXPECT_EQ(body.value(QStringLiteral("app")).toString(), QStringLiteral("vigilex"));
    EXPECT_EQ(body.value(QStringLiteral("eventcode")).toString(), QStringLiteral("ABCD1234"));
    EXPECT_EQ(body.value(QStringLiteral("version")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(body.value(QStringLiteral("state")).toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("active"));
    // A 200 reply stamps the success time with the fake clock's current moment.
    EXPECT_EQ(manager.heartbeat()->lastSuccessAt(), clock.now());
    EXPECT_TRUE(manager.scanTask()->exists());

    // The next beat comes 900 s after a success.
    clock.advance(std::chrono::seconds(899));
    // At 899 s the beat is not yet due; the extra second reaches 900 s and triggers the second
    // body.
    EXPECT_EQ(bodies.size(), 1u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(bodies.size(), 2u);

    // A restart sends a beat at once and logs an error-level line in the fleet category.
    manager.restartHeartbeatLoop();
    EXPECT_EQ(bodies.size(), 3u);
    EXPECT_EQ(log.count(QStringLiteral("Heartbeat loop restarted by watchdog")), 1);
    EXPECT_EQ(log.lines.back().level, LogLevel::Error);
    EXPECT_EQ(log.lines.back().category, QStringLiteral("fleet"));

    manager.stop();
    EXPECT_EQ(manager.heartbeat(), nullptr);
    EXPECT_FALSE(manager.scanTask()->exists());
    // After stop, no timer survives: two hours pass with no further body.
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(bodies.size(), 3u);
}

TEST_F(HeartbeatManagerTest, ConnectivityTriggerBeatsAndRunsTheHookOnlyOnARealReturn)
{
    VigilexHeartbeatManager manager(agent.context);
    int beats = 0;
    manager.setFetcher([&](QNetworkRequest, QByteArray) -> QCoro::Task<morvane::HeartbeatResponse> {
        ++beats;
        // Every beat fails with 500, which shows the path-return beat is sent whatever the outcome
        // of the previous one.
        co_return morvane::HeartbeatResponse{500, {}};
    });
    int hooks = 0;
    manager.setOnConnectivityRestored([&] { ++hooks; });
    manager.start();
    ASSERT_EQ(beats, 1);

    manager.handlePathUpdate(true); // the first report only records the state
    // A repeated true is not a change, so neither the hook nor a beat follows.
    manager.handlePathUpdate(true);
    EXPECT_EQ(hooks, 0);
    manager.handlePathUpdate(false);
    // Only a return from false to true counts: the hook runs once and one beat is added to the one
    // from start().
    manager.handlePathUpdate(true);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(beats, 2);
    manager.stop();
}

} // namespace
} // namespace vigilex
