// The policy engine's files and its sync with the dev fleet server.

#include "PolicyTestSupport.h"

#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::runTask;

class PolicyStoreTest : public test::PolicyTest
{
protected:
    // A policy for the given serials with one clean-up rule and one share, so that hand-overs show.
    DevicePolicy policy(const QString &name, QStringList serials)
    {
        DevicePolicy p;
        p.name = name;
        p.assignedSerials = std::move(serials);
        RetentionRule rule;
        rule.name = name + QStringLiteral(" clean-up");
        rule.folderPath = QStringLiteral("/Users/Shared/Exports");
        p.retentionRules = {rule};
        MonitoredShare share;
        share.name = name + QStringLiteral(" share");
        share.address = QStringLiteral("smb://nas.local/photos");
        p.monitoredShares = {share};
        KeepAliveRule keepAlive;
        keepAlive.name = name + QStringLiteral(" kiosk");
        p.keepAliveRules = {keepAlive};
        return p;
    }
    QString serial() const { return agent->context.serial; }
    QByteArray readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString &path, const QByteArray &data) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QStringList corruptCopies() const
    {
        return QDir(engine->supportDirectory())
            .entryList({engine->policiesFileName + QStringLiteral(".corrupt-*")}, QDir::Files);
    }
    // Puts a policy on the dev server the way the console deploys one.
    void deploy(const DevicePolicy &p) { runTask(agent->fleet.uploadPolicy(p)); }
};

TEST_F(PolicyStoreTest, AtStartTheLibraryWinsOverTheCacheAndTheCacheOverNothing)
{
    // Nothing at all: no policy, and both services get empty policy lists.
    folderRetention->setPolicyRules({RetentionRule{}});
    engine->start();
    EXPECT_TRUE(engine->task()->exists());
    EXPECT_FALSE(engine->activePolicy());
    EXPECT_TRUE(folderRetention->policyRules().empty());
    EXPECT_TRUE(shareMonitor->policyShares().isEmpty());

    // Only a cache: it comes into force, and is not rewritten.
    const DevicePolicy cached = policy(QStringLiteral("Cached"), {QStringLiteral("OTHER")});
    ASSERT_TRUE(engine->saveCache(cached));
    const QByteArray cacheBytes = readFile(engine->cacheFilePath());
    EXPECT_FALSE(cacheBytes.contains('\n')) << "the cache is compact";
    EXPECT_TRUE(cacheBytes.contains("\"assignedSerials\"")) << "property names are the keys";
    engine = makeEngine();
    engine->start();
    ASSERT_TRUE(engine->activePolicy());
    EXPECT_EQ(*engine->activePolicy(), cached);
    EXPECT_EQ(folderRetention->policyRules(), cached.retentionRules);
    ASSERT_EQ(shareMonitor->policyShares().size(), 1);
    EXPECT_EQ(shareMonitor->policyShares().at(0), cached.monitoredShares.at(0));

    // A library: the first policy naming this serial exactly wins and is cached; a case variant and a
    // policy for others do not count.
    const DevicePolicy lowerCase = policy(QStringLiteral("Lower"), {serial().toLower()});
    const DevicePolicy first = policy(QStringLiteral("First"), {QStringLiteral("X"), serial()});
    const DevicePolicy second = policy(QStringLiteral("Second"), {serial()});
    ASSERT_TRUE(engine->savePolicies({lowerCase, first, second}));
    const QByteArray libraryBytes = readFile(engine->policiesFilePath());
    EXPECT_TRUE(libraryBytes.contains("\n    {")) << "the library is pretty-printed";
    EXPECT_TRUE(libraryBytes.contains("\"keepAliveRules\""));
    EXPECT_FALSE(libraryBytes.contains("keep_alive_rules"));
    engine = makeEngine();
    engine->start();
    ASSERT_TRUE(engine->activePolicy());
    EXPECT_EQ(*engine->activePolicy(), first);
    EXPECT_EQ(engine->loadCache(), first);
    EXPECT_EQ(folderRetention->policyRules(), first.retentionRules);

    // Damaged files read as nothing: a library with one bad element is empty, and a cache that holds an
    // array or is cut short is no policy.
    writeFile(engine->policiesFilePath(), R"([{"name": "Fine"}, {"name": 42}])");
    EXPECT_TRUE(engine->loadPolicies().empty());
    writeFile(engine->cacheFilePath(), "[]");
    EXPECT_FALSE(engine->loadCache());
    writeFile(engine->cacheFilePath(), cacheBytes.left(cacheBytes.size() / 2));
    EXPECT_FALSE(engine->loadCache());
    engine->loadFromDisk();
    EXPECT_FALSE(engine->activePolicy());
    EXPECT_TRUE(folderRetention->policyRules().empty());
}

TEST_F(PolicyStoreTest, TheServersPolicyReplacesTheLocalOneUntilTheNextLaunch)
{
    const DevicePolicy local = policy(QStringLiteral("Local"), {serial()});
    ASSERT_TRUE(engine->savePolicies({local}));
    const DevicePolicy assigned = policy(QStringLiteral("Assigned"), {QStringLiteral("ELSEWHERE"), serial()});
    deploy(assigned);
    deploy(policy(QStringLiteral("Not ours"), {QStringLiteral("ELSEWHERE")}));

    engine->loadFromDisk();
    EXPECT_EQ(engine->activePolicy()->name, QStringLiteral("Local"));
    const QDateTime syncedAt = clock().now();
    runTask(engine->syncPolicy());
    ASSERT_TRUE(engine->activePolicy());
    EXPECT_EQ(*engine->activePolicy(), assigned) << "the wire form decodes to the same policy";
    EXPECT_EQ(engine->loadCache(), assigned);
    EXPECT_EQ(folderRetention->policyRules(), assigned.retentionRules);
    EXPECT_EQ(engine->lastSync(), syncedAt);
    EXPECT_DOUBLE_EQ(agent->defaults.doubleValue(FleetSettingsStore::lastPolicySyncTimestampKey),
                     double(syncedAt.toMSecsSinceEpoch()) / 1000.0);
    EXPECT_EQ(appLog.count(QStringLiteral("Policy sync: applied 'Assigned' (%1)").arg(uuidText(assigned.id))), 1);
    const auto requests = server.received();
    const auto fetch = std::find_if(requests.begin(), requests.end(),
                                    [](const auto &r) { return r.path == QStringLiteral("/api/device_policy"); });
    ASSERT_NE(fetch, requests.end());
    EXPECT_EQ(fetch->query, QStringLiteral("serial=") + serial());

    // A relaunch: the library wins again until the first sync.
    engine = makeEngine();
    engine->start();
    EXPECT_EQ(engine->activePolicy()->name, QStringLiteral("Local"));
    EXPECT_TRUE(engine->log().isEmpty()) << "sync lines go to the system log only";
}

// The sync runs every ten seconds: fetching the same policy again rewrites no file, and the sync time, read at
// once by everyone in the program, reaches the settings file at most once a minute.
TEST_F(PolicyStoreTest, SyncingTheSamePolicyAgainWritesNoCacheAndTheSyncTimeAtMostOnceAMinute)
{
    DevicePolicy assigned = policy(QStringLiteral("Assigned"), {serial()});
    deploy(assigned);
    const auto syncTimeInFile = [this] {
        return UserDefaults(agent->defaults.filePath()).doubleValue(FleetSettingsStore::lastPolicySyncTimestampKey);
    };
    const auto seconds = [](const QDateTime &date) { return double(date.toMSecsSinceEpoch()) / 1000.0; };

    const QDateTime first = clock().now();
    runTask(engine->syncPolicy());
    EXPECT_EQ(engine->loadCache(), assigned);
    EXPECT_DOUBLE_EQ(syncTimeInFile(), seconds(first)) << "the first sync time is written at once";

    QFile::remove(engine->cacheFilePath());
    for (int pass = 1; pass <= 5; ++pass) {
        clock().advance(10s);
        runTask(engine->syncPolicy());
        EXPECT_DOUBLE_EQ(agent->defaults.doubleValue(FleetSettingsStore::lastPolicySyncTimestampKey),
                         seconds(clock().now()));
        EXPECT_DOUBLE_EQ(syncTimeInFile(), seconds(first)) << "pass " << pass;
    }
    EXPECT_FALSE(QFile::exists(engine->cacheFilePath())) << "the same policy is not written again";

    clock().advance(10s);
    runTask(engine->syncPolicy());
    EXPECT_DOUBLE_EQ(syncTimeInFile(), seconds(clock().now())) << "a minute after the last write";

    assigned.keepAliveRules.clear();
    deploy(assigned);
    clock().advance(10s);
    runTask(engine->syncPolicy());
    EXPECT_EQ(engine->loadCache(), assigned) << "a changed policy is cached";
    EXPECT_EQ(appLog.count(QStringLiteral("Policy sync: applied 'Assigned' (%1)").arg(uuidText(assigned.id))), 8);
}

TEST_F(PolicyStoreTest, ANoPolicyAnswerKeepsThePolicyAndAFailureChangesNothing)
{
    const DevicePolicy cached = policy(QStringLiteral("Cached"), {serial()});
    ASSERT_TRUE(engine->saveCache(cached));
    engine->loadFromDisk();

    runTask(engine->syncPolicy());
    EXPECT_EQ(engine->activePolicy(), cached);
    EXPECT_EQ(appLog.count(QStringLiteral("Policy sync: no policy assigned to this device")), 1);
    ASSERT_TRUE(engine->lastSync());
    const QDateTime firstSync = *engine->lastSync();

    clock().advance(10s);
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_policy"), 500,
                          R"({"error": "database unavailable"})");
    runTask(engine->syncPolicy());
    EXPECT_EQ(engine->activePolicy(), cached);
    EXPECT_EQ(engine->lastSync(), firstSync);
    ASSERT_EQ(appLog.countStartingWith(QStringLiteral("Policy sync failed: ")), 1);
    const auto failure = std::find_if(appLog.lines.begin(), appLog.lines.end(), [](const auto &line) {
        return line.message.startsWith(QStringLiteral("Policy sync failed: "));
    });
    EXPECT_EQ(failure->level, LogLevel::Error);
    EXPECT_EQ(failure->category, QStringLiteral("policy"));
}

TEST_F(PolicyStoreTest, ALocalEditHoldsTheSyncOffFor600SecondsOfVirtualTime)
{
    deploy(policy(QStringLiteral("Server"), {serial()}));
    DevicePolicy edited = policy(QStringLiteral("Edited"), {serial()});
    KeepAliveRule second;
    second.name = QStringLiteral("Front desk");
    edited.keepAliveRules.push_back(second);
    ASSERT_TRUE(engine->savePolicies({edited}));

    // The loop runs its passes in virtual time; the edit comes before its first pass.
    engine->start();
    const QDateTime editedAt = clock().now();
    engine->noteLocalEdit();
    EXPECT_EQ(engine->localEditAuthorityUntil(), editedAt.addSecs(600));
    EXPECT_EQ(appLog.count(QStringLiteral("Policy edited locally — active keep-alive rules: [\"Edited kiosk\", "
                                          "\"Front desk\"]; sync deferred for 600s")),
              1);
    QCoreApplication::processEvents(); // the first pass
    for (int i = 0; i < 59; ++i) {
        clock().advance(10s);
    }
    EXPECT_EQ(clock().now(), editedAt.addSecs(590));
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("device_policy")), 0);
    EXPECT_EQ(appLog.count(QStringLiteral("Policy sync deferred — honoring a recent local edit")), 60);
    EXPECT_EQ(engine->activePolicy()->name, QStringLiteral("Edited"));
    EXPECT_FALSE(engine->lastSync());

    // At 600 s the next pass fetches, and the server's copy comes into force.
    clock().advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return engine->lastSync().has_value(); }));
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("device_policy")), 1);
    EXPECT_EQ(engine->activePolicy()->name, QStringLiteral("Server"));
    settle();
}

TEST_F(PolicyStoreTest, TheLocalEditLineShowsRuleNamesThatLookLikePlaceholdersAsTheyAre)
{
    DevicePolicy edited = policy(QStringLiteral("Edited"), {serial()});
    edited.keepAliveRules.front().name = QStringLiteral("%1");
    ASSERT_TRUE(engine->savePolicies({edited}));
    engine->noteLocalEdit();
    EXPECT_EQ(appLog.count(QStringLiteral("Policy edited locally — active keep-alive rules: [\"%1\"]; sync deferred "
                                          "for 600s")),
              1);
}

TEST_F(PolicyStoreTest, AnUnreadableLibraryIsMovedAsideBeforeItIsWritten)
{
    // One element the records refuse: the library reads as empty, the cache stands in.
    const QByteArray damaged = R"([{"name": "Kiosk", "assignedSerials": ["TEST-SERIAL-0001"]},
                                   {"name": "Broken", "updatePolicy": {"mode": "sometimes"}}])";
    writeFile(engine->policiesFilePath(), damaged);
    const DevicePolicy cached = policy(QStringLiteral("Cached"), {serial()});
    ASSERT_TRUE(engine->saveCache(cached));
    engine->start();
    EXPECT_EQ(engine->activePolicy(), cached);
    EXPECT_EQ(readFile(engine->policiesFilePath()), damaged) << "reading changes nothing";
    EXPECT_TRUE(corruptCopies().isEmpty());

    // The console saves its (empty) view of the library: the old file is kept aside first, and logged.
    const DevicePolicy fresh = policy(QStringLiteral("Fresh"), {});
    ASSERT_TRUE(engine->savePolicies({fresh}));
    const QStringList copies = corruptCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(engine->supportDirectory() + QLatin1Char('/') + copies.at(0)), damaged);
    EXPECT_EQ(engine->loadPolicies(), std::vector<DevicePolicy>{fresh});
    EXPECT_EQ(appLog.count(QStringLiteral("policies.json could not be read; kept as ") + copies.at(0)), 1);

    // A readable library is simply replaced.
    ASSERT_TRUE(engine->savePolicies({}));
    EXPECT_EQ(corruptCopies().size(), 1);
    EXPECT_EQ(readFile(engine->policiesFilePath()).trimmed(), QByteArray("[\n]"));
}

TEST_F(PolicyStoreTest, APolicyDeletedWhileItIsFetchedIsNotWrittenBack)
{
    const DevicePolicy kiosk = policy(QStringLiteral("Kiosk"), {serial()});
    const DevicePolicy evening = policy(QStringLiteral("Evening"), {serial()});
    ASSERT_TRUE(engine->savePolicies({kiosk, evening}));
    deploy(evening);
    engine->loadFromDisk();
    ASSERT_EQ(engine->activePolicy(), kiosk);

    // The administrator deletes "Evening" from the library while this machine fetches it.
    bool done = false;
    test::finishAndFlag(engine->syncPolicy(), &done);
    ASSERT_FALSE(done);
    ASSERT_TRUE(engine->savePolicies({kiosk}));
    engine->noteLocalEdit();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));

    EXPECT_EQ(appLog.count(QStringLiteral("Policy sync: 'Evening' (%1) was deleted locally while it was fetched; "
                                          "not applied")
                               .arg(uuidText(evening.id))),
              1);
    EXPECT_EQ(engine->activePolicy(), kiosk);
    EXPECT_EQ(engine->loadCache(), kiosk);
    EXPECT_TRUE(engine->lastSync()) << "the exchange itself succeeded";

    // A fetch that begins after the deletion puts in force what the server still assigns.
    clock().advance(600s);
    runTask(engine->syncPolicy());
    EXPECT_EQ(engine->activePolicy(), evening);
}

TEST_F(PolicyStoreTest, TheEditorsReadKeepsADamagedLibraryAside)
{
    // Missing: an empty list and nothing to report.
    PolicyEngine::LibraryRead read = engine->loadPoliciesForEditing();
    EXPECT_TRUE(read.policies.empty());
    EXPECT_FALSE(read.problem);

    // Readable: the list as written, the file left alone.
    const DevicePolicy kiosk = policy(QStringLiteral("Kiosk"), {});
    ASSERT_TRUE(engine->savePolicies({kiosk}));
    read = engine->loadPoliciesForEditing();
    EXPECT_EQ(read.policies, std::vector<DevicePolicy>{kiosk});
    EXPECT_FALSE(read.problem);

    // Damaged: moved aside at once (before the editor's empty list can be saved over it) and reported.
    writeFile(engine->policiesFilePath(), "[{\"name\": ");
    read = engine->loadPoliciesForEditing();
    EXPECT_TRUE(read.policies.empty());
    const QStringList copies = corruptCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(read.problem, QStringLiteral("policies.json could not be read; it was kept as ") + copies.at(0));
    EXPECT_EQ(readFile(engine->supportDirectory() + QLatin1Char('/') + copies.at(0)), QByteArray("[{\"name\": "));
    EXPECT_FALSE(QFile::exists(engine->policiesFilePath()));
    EXPECT_EQ(appLog.count(QStringLiteral("policies.json could not be read; kept as ") + copies.at(0)), 1);
}

TEST_F(PolicyStoreTest, DeletesAndDeploysTakeTurnsAndADeployLeavesOutWhatADeleteWithdrew)
{
    const DevicePolicy a = policy(QStringLiteral("A"), {});
    const DevicePolicy b = policy(QStringLiteral("B"), {});
    const DevicePolicy c = policy(QStringLiteral("C"), {});
    deploy(b);
    QStringList finished;
    std::optional<PolicyEngine::DeployOutcome> deployed;
    engine->deployPolicies({a, b, c}, [&](PolicyEngine::DeployOutcome outcome) {
        deployed = outcome;
        finished << QStringLiteral("deploy");
    });
    EXPECT_TRUE(engine->hasFleetWork());
    // Asked while the deploy runs: it waits for its turn, and B is withdrawn from the deploy at once.
    std::optional<QList<QUuid>> failed;
    engine->deletePolicies({b}, [&](QList<QUuid> ids) {
        failed = ids;
        finished << QStringLiteral("delete");
    });
    ASSERT_TRUE(test::waitUntil([&] { return !engine->hasFleetWork(); }));
    EXPECT_EQ(finished, QStringList({"deploy", "delete"}));
    ASSERT_TRUE(deployed);
    EXPECT_EQ(deployed->deployed, 2);
    EXPECT_EQ(deployed->failed, 0);
    EXPECT_EQ(deployed->skipped, 1);
    EXPECT_EQ(failed, QList<QUuid>());
    QStringList held;
    for (const QJsonValue &p : server.policies()) {
        held << p.toObject().value(QLatin1String("name")).toString();
    }
    EXPECT_EQ(held, QStringList({"A", "C"}));

    // A failed delete is logged and named; a later deploy uploads the policy again.
    engine->deletePolicies({c, c}, [&](QList<QUuid> ids) { failed = ids; });
    ASSERT_TRUE(test::waitUntil([&] { return !engine->hasFleetWork(); }));
    EXPECT_EQ(failed, QList<QUuid>({c.id})) << "the second delete of C finds it gone";
    EXPECT_EQ(appLog.count(QStringLiteral("Failed to delete policy %1: Policy not found (404)").arg(uuidText(c.id))),
              1);
    engine->deployPolicies({c}, [&](PolicyEngine::DeployOutcome outcome) { deployed = outcome; });
    ASSERT_TRUE(test::waitUntil([&] { return !engine->hasFleetWork(); }));
    EXPECT_EQ(deployed->deployed, 1);
    EXPECT_EQ(deployed->skipped, 0);
}

TEST_F(PolicyStoreTest, TheLogKeeps101Lines)
{
    for (int i = 1; i <= 102; ++i) {
        engine->log(QStringLiteral("line %1").arg(i));
    }
    ASSERT_EQ(engine->log().size(), 101);
    EXPECT_EQ(engine->log().first().message, QStringLiteral("line 2"));
    EXPECT_EQ(engine->log().last().message, QStringLiteral("line 102"));
}

} // namespace
} // namespace vigilex
