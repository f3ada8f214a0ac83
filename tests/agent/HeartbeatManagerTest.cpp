#include "AgentTestSupport.h"

#include "agent/telemetry/DefaultsCredentialStorage.h"
#include "agent/telemetry/VigilexHeartbeatManager.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"
#include "fleet/FleetSecretManager.h"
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
    void SetUp() override { DefaultsCredentialStorage::install(); }
    void TearDown() override { morvane::CredentialStorage::setStandard(nullptr); }

    UserDefaults &defaults() { return FleetSettingsStore::shared().defaults(); }

    static void setFlags(bool value)
    {
        FleetSecretManager &secrets = FleetSecretManager::shared();
        std::lock_guard lock(secrets.stateLock);
        secrets.isRevoked = secrets.tenantHasNoSecret = secrets.serialUnknown = secrets.needsReentry = value;
    }
    static bool allFlagsSet()
    {
        const FleetSecretManager &s = FleetSecretManager::shared();
        return s.isRevoked && s.tenantHasNoSecret && s.serialUnknown && s.needsReentry;
    }
    static bool noFlagSet()
    {
        const FleetSecretManager &s = FleetSecretManager::shared();
        return !s.isRevoked && !s.tenantHasNoSecret && !s.serialUnknown && !s.needsReentry;
    }

    FakeClock clock;
};

struct SyncCase
{
    const char *name;
    // Elements of the credentials file on the Desktop; empty: no file.
    std::vector<std::pair<QString, QString>> file;
    std::optional<QString> previousAccount;
    // Expected settings afterwards (nullopt: absent).
    std::optional<QString> photographer;
    std::optional<QString> eventcode;
    bool flagsCleared;
};

TEST_F(HeartbeatManagerTest, SyncCopiesTheFirstPipelineOfTheSetInForceAndClearsFlagsOnlyWhenTheAccountChanges)
{
    const std::vector<std::pair<QString, QString>> full{{"kx5_account", "anna"}, {"kx5_location", "ABCD1234"}};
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
        test::TestHome caseHome;
        DefaultsCredentialStorage::install();
        if (!c.file.empty()) {
            caseHome.writeFile(QStringLiteral("Desktop/credentials_Season.xml"), test::credentialsFile(c.file));
        }
        if (c.previousAccount) {
            defaults().set(QStringLiteral("vigilex_photographer"), *c.previousAccount);
        }
        defaults().set(QStringLiteral("vigilex_eventcode"), QStringLiteral("EVT1"));
        setFlags(true);

        VigilexHeartbeatManager manager(clock);
        manager.credentials().scan(false);
        manager.syncCredentialDefaults();

        EXPECT_EQ(defaults().stringValue(QStringLiteral("vigilex_photographer")), c.photographer);
        EXPECT_EQ(defaults().stringValue(QStringLiteral("vigilex_eventcode")), c.eventcode);
        EXPECT_EQ(noFlagSet(), c.flagsCleared);
        EXPECT_EQ(allFlagsSet(), !c.flagsCleared);
    }
    setFlags(false);
}

TEST_F(HeartbeatManagerTest, SyncReadsAgentModeEvenWithoutASet)
{
    VigilexHeartbeatManager manager(clock);
    defaults().set(QStringLiteral("agentMode"), true);
    manager.syncCredentialDefaults();
    EXPECT_TRUE(manager.cachedAgentMode());
    EXPECT_FALSE(manager.hasCompleteCredentials());
}

TEST_F(HeartbeatManagerTest, StartBeatsAtOnceStopDropsTheSenderAndRestartReplacesIt)
{
    test::LogCapture log;
    home.writeFile(QStringLiteral("Desktop/credentials_Season.xml"),
                   test::credentialsFile({{"kx5_location", "ABCD1234"}, {"kx5_2_account", "x"},
                                          {"kx5_2_location", "ABCD1234"}}));
    home.setEnv("VIGILEX_FLEET_URL", QStringLiteral("http://127.0.0.1:9/api"));
    std::vector<QByteArray> bodies;
    std::vector<QUrl> urls;
    VigilexHeartbeatManager manager(clock);
    manager.setFetcher([&](QNetworkRequest request, QByteArray body) -> QCoro::Task<morvane::HeartbeatResponse> {
        urls.push_back(request.url());
        bodies.push_back(body);
        co_return morvane::HeartbeatResponse{200, {}};
    });

    manager.credentials().scan(false);
    manager.start();
    ASSERT_NE(manager.heartbeat(), nullptr);
    EXPECT_TRUE(manager.heartbeat()->isRunning());
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(urls.front(), QUrl(QStringLiteral("http://127.0.0.1:9/api/heartbeat")));
    const QJsonObject body = QJsonDocument::fromJson(bodies.front()).object();
    EXPECT_EQ(body.value(QStringLiteral("app")).toString(), QStringLiteral("vigilex"));
    EXPECT_EQ(body.value(QStringLiteral("eventcode")).toString(), QStringLiteral("ABCD1234"));
    EXPECT_EQ(body.value(QStringLiteral("version")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(body.value(QStringLiteral("state")).toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("active"));
    EXPECT_EQ(manager.heartbeat()->lastSuccessAt(), clock.now());
    EXPECT_TRUE(manager.scanTask()->exists());

    // The next beat comes 900 s after a success.
    clock.advance(std::chrono::seconds(899));
    EXPECT_EQ(bodies.size(), 1u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(bodies.size(), 2u);

    manager.restartHeartbeatLoop();
    EXPECT_EQ(bodies.size(), 3u);
    EXPECT_EQ(log.count(QStringLiteral("Heartbeat loop restarted by watchdog")), 1);
    EXPECT_EQ(log.lines.back().level, LogLevel::Error);
    EXPECT_EQ(log.lines.back().category, QStringLiteral("fleet"));

    manager.stop();
    EXPECT_EQ(manager.heartbeat(), nullptr);
    EXPECT_FALSE(manager.scanTask()->exists());
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(bodies.size(), 3u);
}

TEST_F(HeartbeatManagerTest, ConnectivityTriggerBeatsAndRunsTheHookOnlyOnARealReturn)
{
    home.setEnv("VIGILEX_FLEET_URL", QStringLiteral("http://127.0.0.1:9/api"));
    VigilexHeartbeatManager manager(clock);
    int beats = 0;
    manager.setFetcher([&](QNetworkRequest, QByteArray) -> QCoro::Task<morvane::HeartbeatResponse> {
        ++beats;
        co_return morvane::HeartbeatResponse{500, {}};
    });
    int hooks = 0;
    manager.setOnConnectivityRestored([&] { ++hooks; });
    manager.start();
    ASSERT_EQ(beats, 1);

    manager.handlePathUpdate(true); // the first report only records the state
    manager.handlePathUpdate(true);
    EXPECT_EQ(hooks, 0);
    manager.handlePathUpdate(false);
    manager.handlePathUpdate(true);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(beats, 2);
    manager.stop();
}

} // namespace
} // namespace vigilex
