#pragma once

#include "AgentTestSupport.h"
#include "support/QtPrinters.h"

#include "agent/enforcement/AppSnapshotSource.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/enforcement/UpdatePolicyApplier.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QNetworkReply>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vigilex::test {

// The update service as the engine sees it: records every policy it is handed.
class FakeUpdatePolicyApplier final : public UpdatePolicyApplier
{
public:
    QCoro::Task<> applyUpdatePolicy(UpdatePolicy policy) override
    {
        applied.push_back(std::move(policy));
        co_return;
    }
    std::vector<UpdatePolicy> applied;
};

// The system monitor's app snapshots as the test publishes them.
class FakeAppSnapshots final : public AppSnapshotSource
{
public:
    AppSnapshotReading appSnapshotReading() const override { return reading; }
    void publish(std::vector<AppSnapshot> snapshots, const QDateTime &takenAt)
    {
        reading = {std::move(snapshots), takenAt};
    }
    AppSnapshotReading reading;
};

// A snapshot of one app process.
inline AppSnapshot appSnapshot(const QString &bundleId, qint32 pid, double memoryMB, bool responding,
                               std::optional<QDateTime> launchDate)
{
    AppSnapshot snapshot;
    snapshot.bundleId = bundleId;
    snapshot.name = bundleId.section(QLatin1Char('.'), -1);
    snapshot.pid = pid;
    snapshot.memoryMB = memoryMB;
    snapshot.isResponding = responding;
    snapshot.launchDate = std::move(launchDate);
    return snapshot;
}

// Awaits a pass and raises the flag when it is done.
inline QCoro::Task<> finishAndFlag(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// A policy engine over an agent of its own: the dev fleet server on loopback (no key needed), virtual
// time, real clean-up and share services, fake update hook and app snapshots, captured log lines.
class PolicyTest : public AgentTest
{
protected:
    void SetUp() override
    {
        server.setRequireAuth(false);
        ASSERT_GT(server.start(), 0);
        agent = std::make_unique<TestAgent>(home.path(), server.baseUrl());
        folderRetention = std::make_unique<FolderRetentionService>(agent->context);
        shareMonitor = std::make_unique<NetworkShareMonitor>(agent->context);
        engine = makeEngine();
    }

    void TearDown() override
    {
        engine.reset();
        shareMonitor.reset();
        folderRetention.reset();
        agent.reset();
        server.stop();
    }

    // A new engine over the same agent, wired as the service host wires it (a relaunch of the program).
    std::unique_ptr<PolicyEngine> makeEngine()
    {
        auto made = std::make_unique<PolicyEngine>(agent->context);
        made->setUpdateService(&updates);
        made->setSystemMonitor(&snapshots);
        made->setFolderRetention(folderRetention.get());
        made->setShareMonitor(shareMonitor.get());
        return made;
    }

    FakeClock &clock() { return agent->clock; }
    FakeProcessTable &processes() { return agent->processes; }
    QString applications() const { return agent->context.paths.applications; }

    // Sets the virtual wall clock (the monotonic clock is not moved).
    void setNow(const QDate &date, const QTime &time) { clock().setNow(QDateTime(date, time, QTimeZone::utc())); }

    // Runs the task `start` begins to its end: events are processed and, while it waits on the clock,
    // virtual time moves on a second at a time.
    void finish(const std::function<QCoro::Task<>()> &start)
    {
        const int sleepersBefore = clock().pendingSleepers();
        bool done = false;
        finishAndFlag(start(), &done);
        for (int turns = 0; !done && turns < 600; ++turns) {
            waitUntil([&] { return done || clock().pendingSleepers() > sleepersBefore; });
            if (!done) {
                clock().advance(Seconds(1));
            }
        }
        ASSERT_TRUE(done) << "the task did not finish";
    }
    void pass()
    {
        finish([this] { return engine->enforce(); });
    }

    // The enforcement log's messages, oldest first.
    QStringList logLines() const
    {
        QStringList lines;
        for (const LogEntry &entry : engine->log()) {
            lines.append(entry.message);
        }
        return lines;
    }

    // Writes an app bundle of the maker's kind under the applications folder; returns its path.
    QString installApp(const QString &bundleId, const QString &name)
    {
        return writeAppBundle(
            applications(), name + QStringLiteral(".app"),
            {{QStringLiteral("CFBundleIdentifier"), bundleId}, {QStringLiteral("CFBundleName"), name}});
    }
    // Launches of the fake process table start a process of the bundle's app (pids from 5000 up).
    void launchesStartApps(const QMap<QString, QString> &bundleIdByPath)
    {
        processes().onLaunch = [this, bundleIdByPath](const QString &path) {
            processes().addApp(bundleIdByPath.value(path), m_nextPid++, {}, path);
        };
    }

    // Lets the requests under way finish before virtual time moves on.
    void settle()
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return agent->fleet.findChildren<QNetworkReply *>().isEmpty(); }));
    }

    devserver::FleetDevServer server;
    std::unique_ptr<TestAgent> agent;
    std::unique_ptr<FolderRetentionService> folderRetention;
    std::unique_ptr<NetworkShareMonitor> shareMonitor;
    FakeUpdatePolicyApplier updates;
    FakeAppSnapshots snapshots;
    LogCapture appLog;
    std::unique_ptr<PolicyEngine> engine;

private:
    qint64 m_nextPid = 5000;
};

} // namespace vigilex::test
