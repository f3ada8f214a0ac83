/*
 * Tests the fleet app directory against the development fleet server in virtual time. SetUp
 * reports app rows for two machines, then clears the server's log so only the directory's own GET
 * requests are counted. appRefs asks for each serial's installed apps, merges the rows by bundle
 * identifier, and caches the result, including an empty one, for 600 s from the fetch no matter
 * which serials later calls name. Calls made while a fetch is running share it.
 */
#include "agent/apps/FleetAppDirectory.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// A row in the installed-app report shape; only bundle_id, name and is_quav_app show up in the
// merged AppRef.
QJsonObject row(const char *bundleId, const char *name, bool quav)
{
    return {{"bundle_id", bundleId},         {"name", name},        {"version", "1"},     {"build", "1"},
            {"path", "/Applications/x.app"}, {"is_running", false}, {"is_quav_app", quav}};
}

// The fleet list against the development fleet server, in virtual time.
class FleetAppDirectoryTest : public test::AgentTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        server.setRequireAuth(false);
        agent = std::make_unique<test::TestAgent>(home.path(), server.baseUrl());
        // MACHINE-A lists Viewer twice; the merged list keeps the first row's name, Viewer.
        report(QStringLiteral("MACHINE-A"),
               {row("com.morvane.QUAV-Tether", "Tether", true), row("com.example.Viewer", "Viewer", false),
                row("com.example.Viewer", "Viewer (second row)", false)});
        report(QStringLiteral("MACHINE-B"), {row("com.morvane.QUAV-Kiosk", "Kiosk", true)});
        // Drops the report requests, so fetches() counts only the directory's requests.
        server.clearReceived();
        directory = std::make_unique<FleetAppDirectory>(agent->fleet, agent->clock);
    }

    void report(const QString &serial, const QJsonArray &apps)
    {
        test::runTask(agent->fleet.reportInstalledApps(serial, apps));
    }
    int fetches() const { return server.count(QStringLiteral("GET"), QStringLiteral("device_installed_apps")); }
    static std::vector<AppRef> sorted(std::vector<AppRef> refs)
    {
        // Sorted by identifier because the tests do not depend on the order of the merge.
        std::sort(refs.begin(), refs.end(), [](const AppRef &a, const AppRef &b) { return a.bundleId < b.bundleId; });
        return refs;
    }

    devserver::FleetDevServer server;
    std::unique_ptr<test::TestAgent> agent;
    std::unique_ptr<FleetAppDirectory> directory;
    const QStringList both{QStringLiteral("MACHINE-A"), QStringLiteral("MACHINE-B")};
};

TEST_F(FleetAppDirectoryTest, MergesTheMachinesAppsAndKeepsThemFor600Seconds)
{
    const std::vector<AppRef> expected{
        {QStringLiteral("com.example.Viewer"), QStringLiteral("Viewer"), false},
        {QStringLiteral("com.morvane.QUAV-Kiosk"), QStringLiteral("Kiosk"), true},
        {QStringLiteral("com.morvane.QUAV-Tether"), QStringLiteral("Tether"), true},
    };
    EXPECT_EQ(sorted(test::runTask(directory->appRefs(both))), expected);
    // One GET per serial, so two.
    EXPECT_EQ(fetches(), 2);
    const QDateTime fetchedAt = agent->clock.now();
    EXPECT_EQ(directory->fetchedAt(), fetchedAt);

    // Within 600 s the cache answers, whatever serials are given.
    report(QStringLiteral("MACHINE-C"), {row("com.morvane.QUAV-Print", "Print", true)});
    agent->clock.advance(599s);
    // MACHINE-C's Print is not seen: the cache answers even though the serials differ.
    EXPECT_EQ(sorted(test::runTask(directory->appRefs({QStringLiteral("MACHINE-C")}))), expected);
    EXPECT_EQ(fetches(), 2);

    // A clock set back keeps the cache until 600 s past the fetch.
    agent->clock.setNow(fetchedAt.addSecs(-3600));
    EXPECT_EQ(sorted(test::runTask(directory->appRefs({QStringLiteral("MACHINE-C")}))), expected);
    EXPECT_EQ(fetches(), 2);

    // Exactly 600 s after the fetch a new fetch runs, and the result reflects only the serials
    // named now.
    agent->clock.setNow(fetchedAt.addSecs(600));
    EXPECT_EQ(test::runTask(directory->appRefs({QStringLiteral("MACHINE-C")})),
              (std::vector<AppRef>{{QStringLiteral("com.morvane.QUAV-Print"), QStringLiteral("Print"), true}}));
    EXPECT_EQ(fetches(), 3);
}

TEST_F(FleetAppDirectoryTest, CallersArrivingDuringAFetchShareIt)
{
    std::optional<std::vector<AppRef>> first, second;
    // A coroutine that stores the directory's answer, so two callers can be overlapped.
    auto call = [this](std::optional<std::vector<AppRef>> &into) -> QCoro::Task<> {
        into = co_await directory->appRefs(both);
    };
    auto a = call(first);
    // The first call has started its fetch before the second caller arrives.
    EXPECT_TRUE(directory->isFetching());
    auto b = call(second);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->size(), 3u);
    // Still one GET per serial: the second caller did not start requests of its own.
    EXPECT_EQ(fetches(), 2); // one set of requests
    EXPECT_FALSE(directory->isFetching());
}

TEST_F(FleetAppDirectoryTest, AMachineWhoseFetchFailsAddsNothingAndAnEmptyResultIsCachedToo)
{
    // The server refuses a request without a serial (400).
    const auto refs = test::runTask(directory->appRefs({QString(), QStringLiteral("MACHINE-B")}));
    // The empty serial's failed request adds nothing; MACHINE-B's rows still come through.
    EXPECT_EQ(refs, (std::vector<AppRef>{{QStringLiteral("com.morvane.QUAV-Kiosk"), QStringLiteral("Kiosk"), true}}));
    EXPECT_EQ(fetches(), 2);

    // Every machine failing gives an empty list, kept for 600 s like any other.
    agent->clock.advance(600s);
    // The two scripted answers are given to the next two requests: one an error status, the other
    // a body that is not JSON.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 500, R"({"error":"boom"})");
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200, "not json");
    EXPECT_TRUE(test::runTask(directory->appRefs(both)).empty());
    agent->clock.advance(599s);
    EXPECT_TRUE(test::runTask(directory->appRefs(both)).empty());
    // 2 earlier requests plus 2 for the failed fetch; the empty result served the call 599 s later
    // from the cache.
    EXPECT_EQ(fetches(), 4);
}

TEST_F(FleetAppDirectoryTest, AnEmptyListOfSerialsAsksNobody)
{
    // No serials means no requests, yet the fetch time is still recorded, so the empty result is
    // cached like any other.
    EXPECT_TRUE(test::runTask(directory->appRefs({})).empty());
    EXPECT_EQ(fetches(), 0);
    EXPECT_TRUE(directory->fetchedAt().has_value());
}

} // namespace
} // namespace vigilex
