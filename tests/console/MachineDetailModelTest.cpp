/*
 * Tests the machine page's model against the development fleet server and its simulated machines,
 * with time driven by a fake clock instead of waiting. The fixture starts the server, pairs a view
 * harness with it, starts a stepped demo and takes one reporting machine's serial. Each test then
 * builds a page through `page` and drives it. The tests check the model by counting the requests
 * the server received, by method and path, and by counting the sleeps asked of the clock. They
 * cover the refresh loop's timing, stopping and deleting a page mid-request, this computer's own
 * page, telemetry ordering, stale replies, feedback texts and their timers, scheduling and app
 * updates.
 */
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachineLocalAppsModel.h"
#include "console/machine/MachineNotesModel.h"
#include "console/machine/MachineStatusModel.h"

#include "support/Async.h"
#include "support/SteppedDemo.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using namespace std::chrono_literals;

// The bundle id used in the app-command, feedback and scheduling tests, and as the app that this
// computer's scan finds.
const QString kApp = QStringLiteral("com.morvane.QUAV-Capture");

QByteArray compactJson(const QJsonObject &object)
{
    // One-line JSON, used as the body of every scripted reply in these tests.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject wireSample(const QString &createdAt, const QString &ip)
{
    // Only the time and the IP vary between samples. The newest sample is chosen by `created_at`,
    // and network events come from changes in `local_ip` between neighbouring samples.
    return QJsonObject{{QStringLiteral("serial"), QStringLiteral("C02")},
                       {QStringLiteral("created_at"), createdAt},
                       {QStringLiteral("local_ip"), ip}};
}

// A command reply as the server writes it.
QByteArray commandReply(bool queued)
{
    // Only `queued` varies. With false the model must show a not-queued error even though the HTTP
    // status is 200.
    return compactJson(QJsonObject{{QStringLiteral("queued"), queued},
                                   {QStringLiteral("command_id"), 0},
                                   {QStringLiteral("serial"), QStringLiteral("C02")},
                                   {QStringLiteral("command"), QStringLiteral("quit_app")}});
}

QByteArray telemetryBody(const QList<QJsonObject> &samples)
{
    // The samples keep the order they are given in, so a test can put the newest one in the
    // middle.
    QJsonArray list;
    for (const QJsonObject &sample : samples) {
        list.append(sample);
    }
    return compactJson(QJsonObject{{QStringLiteral("telemetry"), list}});
}

// A machine page's model against the development fleet server and its simulated machines, on virtual time.
class MachineDetailModelTest : public test::HomeTest
{
protected:
    // The steps run in a set order: the server must be listening before the harness takes its base
    // URL, and it is paired before the demo starts. A start result that is not positive aborts the
    // fixture, and with it every test.
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        // Commands are carried out only when a test steps the fleet.
        demo = test::startSteppedDemo(server);
        // `remote` is the serial the tests open as another machine's page; the first test expects
        // `isThisComputer()` to be false for it.
        remote = test::reportingMachine(demo);
    }

    // Builds a page for a roster machine with the given serial, always named "Booth". The model
    // gets the harness's fleet client and fake clock and the harness's actions. It also gets a
    // lambda that reads the agent's serial each time it is called, which is how the model decides
    // whether the page is this computer's. `scan` is empty unless a test passes one; only this
    // computer's page uses it.
    std::unique_ptr<MachineDetailModel> page(const QString &serial, MachineLocalAppsModel::Scan scan = {})
    {
        RosterMachine machine;
        machine.serialNumber = serial;
        machine.displayName = QStringLiteral("Booth");
        return std::make_unique<MachineDetailModel>(
            machine, MachineDetailModel::Services{views->agent.fleet, views->agent.clock,
                                                  [this] { return views->agent.context.serial; }, std::move(scan),
                                                  views->actions});
    }

    // `gets` counts the GET requests the server received for a path, and `commandsSent` counts the
    // POSTs to device_command. Both count from the server's last `clearReceived()`.
    int gets(const char *path) const { return server.count(QStringLiteral("GET"), QString::fromLatin1(path)); }
    int commandsSent() const { return server.count(QStringLiteral("POST"), QStringLiteral("device_command")); }
    test::FakeClock &clock() { return views->agent.clock; }
    // How many sleeps of this length were asked for so far (the fleet client times its requests on the clock
    // too, with other lengths).
    int sleepsOf(std::chrono::milliseconds length)
    {
        // Counts requests of exactly this length. For example, after the first load and one
        // refresh pass, `sleepsOf(15s)` is 2, whatever other lengths the fleet client asked for.
        const auto &asked = clock().requestedSleeps();
        return static_cast<int>(std::count(asked.begin(), asked.end(), length));
    }

    // Moves virtual time on and lets the loads it starts finish: until `done` holds.
    void advance(std::chrono::milliseconds by, const std::function<bool()> &done)
    {
        // The clock moves first, then the test waits, with a 60 000 limit, for the loads that time
        // started. The failure message names the step so a stuck case can be told apart.
        clock().advance(by);
        ASSERT_TRUE(test::waitUntil(done, 60000)) << "after " << by.count() << " ms";
    }

    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
    FleetDevServer::DemoSummary demo;
    // The serial of the simulated machine that reports telemetry, filled in by SetUp.
    QString remote;
};

TEST_F(MachineDetailModelTest, LoadsOnceThenReloadsThreeThingsEveryFifteenSecondsAndFiveEveryFourthPass)
{
    server.clearReceived();
    auto model = page(remote);
    EXPECT_FALSE(model->isThisComputer());
    model->start();
    // The first load: status, latest telemetry, history, notes, logs, reported apps, the update list.
    struct Counts
    {
        // The six request counts of one pass. The defaulted `==` lets `settled` compare them all
        // at once.
        int status, telemetry, notes, logs, apps, updates;
        bool operator==(const Counts &) const = default;
    };
    const auto counts = [this] {
        return Counts{gets("device_status"), gets("device_telemetry"),      gets("device_notes"),
                      gets("device_logs"),   gets("device_installed_apps"), gets("app_updates")};
    };
    // Settled: the loads of a pass are done and the loop sleeps again.
    const auto settled = [&](Counts expected, int sleeps) {
        // A week's history takes a few seconds to serve in a debug build on a busy machine: a generous limit.
        return test::waitUntil([&] { return counts() == expected && sleepsOf(15s) == sleeps; }, 60000);
    };
    // Telemetry is 2 because the latest telemetry and the history both GET device_telemetry. That
    // gives 1+2+1+1+1+1 = 7 requests in all, and one 15-second sleep after the pass.
    ASSERT_TRUE(settled({1, 2, 1, 1, 1, 1}, 1));
    EXPECT_EQ(server.received().size(), 7U);
    EXPECT_TRUE(model->status().fleetStatus().has_value());
    EXPECT_TRUE(model->status().telemetry().has_value());
    EXPECT_FALSE(model->history().telemetryHistory().empty());
    EXPECT_FALSE(model->status().telemetryLoading());

    // Each 15-second pass reloads status, telemetry and reported apps. Every fourth pass also
    // reloads the history, which is a second telemetry request, and the update list. Notes and
    // logs load only once.
    for (int pass = 1; pass <= 8; ++pass) {
        SCOPED_TRACE(pass);
        // After 14 s the status count must still be `pass`: the first load plus `pass - 1` earlier
        // passes.
        clock().advance(14s);
        QCoreApplication::processEvents();
        EXPECT_EQ(counts().status, pass); // nothing before the 15 seconds are up
        clock().advance(1s);
        // Integer division gives 1 for passes 4 to 7 and 2 for pass 8. Pass 4, for example,
        // expects {5, 7, 1, 1, 5, 2} and 5 sleeps.
        const int fourth = pass / 4;
        ASSERT_TRUE(settled({1 + pass, 2 + pass + fourth, 1, 1, 1 + pass, 1 + fourth}, 1 + pass));
        EXPECT_EQ(model->passCount(), pass);
    }

    // Hidden: the loop ends at once, without another load.
    model->stop();
    clock().advance(60s);
    QCoreApplication::processEvents();
    // The totals after pass 8 are 9 status, 2+8+2 = 12 telemetry and 3 update lists, and they do
    // not change after `stop()`. The 9 sleeps also show that no new sleep began.
    EXPECT_EQ(counts(), (Counts{9, 12, 1, 1, 9, 3}));
    EXPECT_EQ(sleepsOf(15s), 9);
}

// Checks that a pass cut short by the page hiding still waits for its reply but sends nothing
// after the stop.
TEST_F(MachineDetailModelTest, AModelStoppedWhileAPassWaitsForAReplyStartsNoFurtherRequest)
{
    // The page hides while one load of a pass is on its way; the pass ends with that reply.
    struct Case
    {
        const char *name;
        const char *delayed; // the request on its way when the page hides
        // When this is 0, the cut-short pass is the first load.
        int earlierPasses;   // passes that end before the one that is cut short
    };
    const Case cases[] = {
        {"the first pass, at its notes", "device_notes", 0},
        {"a later pass, at its first load", "device_telemetry", 1},
        {"a later pass, at its status", "device_status", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = page(remote);
        model->start();
        // Each case waits until the opening pass is over before delaying a request, so the delay
        // hits only the pass under test.
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPassing(); }, 60000));
        for (int pass = 0; pass < c.earlierPasses; ++pass) {
            clock().advance(15s);
            ASSERT_TRUE(test::waitUntil([&] { return !model->isPassing(); }, 60000));
        }
        server.setReplyDelay(QStringLiteral("GET"), QString::fromLatin1(c.delayed), 500ms);
        const int asked = gets(c.delayed);
        // With no earlier passes, stopping and starting again runs a fresh first load, and that
        // load's notes request meets the delay. Otherwise the next 15-second pass is the one that
        // gets delayed.
        if (c.earlierPasses == 0) {
            model->stop();
            model->start();
        } else {
            clock().advance(15s);
        }
        // Waits until the delayed request has left, so the stop below lands while its reply is 500
        // ms away.
        ASSERT_TRUE(test::waitUntil([&] { return gets(c.delayed) == asked + 1; }, 60000));
        const std::size_t atStop = server.received().size();
        model->stop();
        // `stop()` does not abort the pass: `isPassing()` stays true until the delayed reply
        // arrives.
        EXPECT_TRUE(model->isPassing()) << "the pass waits for its reply";
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPassing(); }, 60000));
        clock().advance(60s);
        // Lets any reply that is still open finish before counting; the wait's result is not
        // checked.
        test::waitUntil([&] { return views->agent.fleet.findChildren<QNetworkReply *>().isEmpty(); });
        EXPECT_EQ(server.received().size(), atStop)
            << "a request after the stop: " << server.received().back().path.toStdString();
        // Removes the delay so the next case starts from normal replies.
        server.setReplyDelay(QStringLiteral("GET"), QString::fromLatin1(c.delayed), 0ms);
    }
}

TEST_F(MachineDetailModelTest, ThisComputersPageLoadsItsStatusAndScansOnceAndIsNeverPolled)
{
    server.clearReceived();
    int scans = 0;
    InstalledApp found;
    found.bundleId = kApp;
    found.name = QStringLiteral("QUAV Capture");
    // The scan counts its calls and reports one app, so the test can see it runs exactly once.
    auto model = page(views->agent.context.serial, [&scans, found]() -> QCoro::Task<std::vector<InstalledApp>> {
        ++scans;
        co_return std::vector<InstalledApp>{found};
    });
    ASSERT_TRUE(model->isThisComputer());
    model->start();
    // The scan runs once and, from the checks below, the page sends exactly one request,
    // device_status.
    ASSERT_TRUE(test::waitUntil([&] { return scans == 1 && !model->localApps().isScanningApps(); }));
    EXPECT_EQ(model->localApps().installedApps().size(), 1U);
    EXPECT_EQ(server.received().size(), 1U);
    EXPECT_EQ(gets("device_status"), 1);
    // Two minutes of virtual time bring no new request, no second scan and no 15-second sleep, so
    // the refresh loop never started.
    clock().advance(120s);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.received().size(), 1U);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(sleepsOf(15s), 0);
    // This computer's page always shows its Overview.
    model->setDetailTab(MachineDetailModel::DetailTab::software);
    // The requested software tab is not shown.
    EXPECT_EQ(model->shownTab(), MachineDetailModel::DetailTab::overview);
}

TEST_F(MachineDetailModelTest, TakesTheNewestSampleAndDropsAReplyOvertakenByANewerRange)
{
    // A serial the demo does not simulate, so every reply below comes from a scripted response.
    auto model = page(QStringLiteral("C02-SCRIPTED"));
    // The latest telemetry is the sample with the greatest time, wherever the server put it.
    server.scriptResponse(
        QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
        telemetryBody({wireSample(QStringLiteral("2026-03-02 08:50:00"), QStringLiteral("10.0.0.1")),
                       wireSample(QStringLiteral("2026-03-02 08:59:00"), QStringLiteral("10.0.0.3")),
                       wireSample(QStringLiteral("2026-03-02 08:55:00"), QStringLiteral("10.0.0.2"))}));
    // The newest sample, 08:59, sits second in the list and still wins over 08:50 and 08:55.
    test::runTask(model->status().loadTelemetry());
    ASSERT_TRUE(model->status().telemetry().has_value());
    EXPECT_EQ(model->status().telemetry()->createdAt, QStringLiteral("2026-03-02 08:59:00"));

    // A slow 168-hour reply, then a quick 1-hour one: the page keeps the 1-hour history.
    server.scriptResponse(
        QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
        telemetryBody({wireSample(QStringLiteral("2026-02-24 09:00:00"), QStringLiteral("10.9.0.1")),
                       wireSample(QStringLiteral("2026-02-25 09:00:00"), QStringLiteral("10.9.0.2"))}),
        {}, 300ms);
    server.scriptResponse(
        QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
        telemetryBody({wireSample(QStringLiteral("2026-03-02 08:10:00"), QStringLiteral("10.0.0.1")),
                       wireSample(QStringLiteral("2026-03-02 08:20:00"), QStringLiteral("10.0.0.2")),
                       wireSample(QStringLiteral("2026-03-02 08:30:00"), QStringLiteral("10.0.0.3"))}));
    model->history().setChartHours(168);
    // The second device_telemetry request (the first was `loadTelemetry`) means the slow 168-hour
    // request is on its way.
    ASSERT_TRUE(test::waitUntil([&] { return gets("device_telemetry") == 2; }));
    // Switching to one hour sends the quick request, and its three samples are shown before the
    // slow reply is back.
    model->history().setChartHours(1);
    ASSERT_TRUE(test::waitUntil([&] { return model->history().telemetryHistory().size() == 3; }));
    // A request answered after the slow one: by then the slow reply has arrived and been dropped.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_notes"), 200,
                          compactJson(QJsonObject{{QStringLiteral("serial"), QStringLiteral("C02-SCRIPTED")},
                                                  {QStringLiteral("notes"), QJsonArray()}}),
                          {}, 600ms);
    // The notes reply is held 600 ms, so by the time this returns the 300 ms reply has arrived.
    // The checks below show it did not replace the 1-hour history.
    test::runTask(model->notesModel().loadNotes());
    EXPECT_EQ(model->history().chartHours(), 1);
    ASSERT_EQ(model->history().telemetryHistory().size(), 3U);
    EXPECT_EQ(model->history().telemetryHistory().front().createdAt, QStringLiteral("2026-03-02 08:10:00"));
    // The network events were derived once, with the history.
    ASSERT_EQ(model->history().networkEvents().size(), 2U);
    EXPECT_EQ(model->history().networkEvents().front().detail, QStringLiteral("10.0.0.2 \u2192 10.0.0.3"));

    // A failed reload empties what the last one showed.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 500,
                          compactJson(QJsonObject{{QStringLiteral("error"), QStringLiteral("down")}}));
    // A 500 reply clears both the samples and the events derived from them.
    test::runTask(model->history().loadTelemetryHistory());
    EXPECT_TRUE(model->history().telemetryHistory().empty());
    EXPECT_TRUE(model->history().networkEvents().empty());
}

TEST_F(MachineDetailModelTest, APageDeletedMidRequestSendsNothingMore)
{
    server.clearReceived();
    // Holds the status reply 300 ms so the page can be deleted while waiting for it.
    server.setReplyDelay(QStringLiteral("GET"), QStringLiteral("device_status"), 300ms);
    auto loading = page(remote);
    loading->start();
    ASSERT_TRUE(test::waitUntil([&] { return gets("device_status") == 1; }));
    loading.reset(); // while its first request is under way

    // A page with a queued command whose follow-up reloads wait on the clock.
    server.setReplyDelay(QStringLiteral("GET"), QStringLiteral("device_status"), 0ms);
    auto commanding = page(remote);
    // A queued command starts follow-up reloads that first wait 2 s on the clock; exactly one such
    // sleep is asked for.
    test::runTask(commanding->apps().sendAppCommand(kApp, QStringLiteral("quit_app")));
    EXPECT_EQ(commanding->apps().appFeedback(kApp), QStringLiteral("Queued"));
    EXPECT_EQ(sleepsOf(2s), 1); // the follow-up waits for its first reload
    commanding.reset();

    // A request answered after the delayed one: by then that reply has landed on nothing.
    server.scriptResponse(
        QStringLiteral("GET"), QStringLiteral("device_notes"), 200,
        compactJson(QJsonObject{{QStringLiteral("serial"), remote}, {QStringLiteral("notes"), QJsonArray()}}), {},
        600ms);
    test::runTask(views->agent.fleet.fetchNotes(remote));
    // A minute is well past the follow-up's 2-second wait, yet neither deleted page sends anything
    // more. The counts stay at the single status request, no telemetry, the one command and the
    // one 2-second sleep.
    clock().advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(gets("device_status"), 1);
    EXPECT_EQ(gets("device_telemetry"), 0);
    EXPECT_EQ(commandsSent(), 1);
    EXPECT_EQ(sleepsOf(2s), 1);
}

TEST_F(MachineDetailModelTest, AppFeedbackRunsSendingQueuedDoneOrAnErrorForEightSeconds)
{
    struct Step
    {
        // The milliseconds added before the step, so the times add up: 0, 1999 and 1 reach the
        // first refresh at 2000 ms.
        int advanceMs;
        std::optional<QString> feedback;
        int statusLoads; // device_status requests by then (the refresh passes)
    };
    struct Case
    {
        const char *name;
        // An empty value leaves the reply to the dev server, which queues the command.
        std::optional<std::pair<int, QByteArray>> scripted; // the reply to the command, or the server's own
        std::vector<Step> steps;
    };
    const QString queued = QStringLiteral("Queued");
    // For the queued case the running times are 2, 5, 8 and 12 s, one refresh each, with one
    // device_status and one device_installed_apps request per refresh. "Done" then shows from 12 s
    // until 14.999 s and clears at 15 s.
    const std::vector<Case> cases{
        {"queued: four refresh passes at 2, 5, 8 and 12 s, then Done for 3 s",
         std::nullopt,
         {{0, queued, 0},
          {1999, queued, 0},
          {1, queued, 1},
          {3000, queued, 2},
          {3000, queued, 3},
          {4000, QStringLiteral("Done"), 4},
          {2999, QStringLiteral("Done"), 4},
          {1, std::nullopt, 4}}},
        {"not queued: an error for 8 s and no refresh",
         std::pair<int, QByteArray>{200, commandReply(false)},
         {{0, QStringLiteral("Error: Not queued"), 0},
          {7999, QStringLiteral("Error: Not queued"), 0},
          {1, std::nullopt, 0}}},
        {"a server failure: its message for 8 s",
         std::pair<int, QByteArray>{
             500, compactJson(QJsonObject{{QStringLiteral("error"), QStringLiteral("Queue is down")}})},
         {{0, QStringLiteral("Error: Queue is down (500)"), 0}, {8000, std::nullopt, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = page(remote);
        // Cleared after the page is built, so each case counts only its own command and refreshes.
        server.clearReceived();
        if (c.scripted) {
            server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), c.scripted->first,
                                  c.scripted->second);
        }
        // The task runs up to its first wait when it is created, so "Sending…" and the in-flight
        // flag are already set. A quit is not marked as an update.
        QCoro::Task<> sending = model->apps().sendAppCommand(kApp, QStringLiteral("quit_app"));
        EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Sending\u2026"));
        EXPECT_TRUE(model->apps().isAppCommandInFlight(kApp));
        EXPECT_FALSE(model->apps().appIsUpdate(kApp));
        test::runTask(std::move(sending));
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.advanceMs);
            // The step holds only when both refresh counts and the feedback text all match after
            // the clock moves.
            advance(std::chrono::milliseconds(step.advanceMs), [&] {
                return gets("device_status") == step.statusLoads && gets("device_installed_apps") == step.statusLoads &&
                       model->apps().appFeedback(kApp) == step.feedback;
            });
        }
        EXPECT_EQ(commandsSent(), 1);
    }
}

TEST_F(MachineDetailModelTest, AnOlderCommandsFollowUpNeverClearsOrFinishesANewerCommandsText)
{
    auto model = page(remote);
    // Timeline: the quit fails at 0 s, the update is queued at 3 s, the launch fails at 8 s, and
    // its error clears at 16 s.
    server.clearReceived();
    // A quit that fails starts an 8-second clearing timer; a launch queued 3 seconds later owns the entry.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 500,
                          compactJson(QJsonObject{{QStringLiteral("error"), QStringLiteral("Busy")}}));
    test::runTask(model->apps().sendAppCommand(kApp, QStringLiteral("quit_app")));
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Error: Busy (500)"));
    clock().advance(3s);
    test::runTask(model->apps().sendUpdateCommand(kApp));
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Queued"));
    EXPECT_TRUE(model->apps().appIsUpdate(kApp));
    // At 8 s the quit's 8-second timer has run out, but the entry now belongs to the update and is
    // not cleared. The update's refreshes at 2 and 5 s after it was sent give two installed-app
    // loads.
    advance(5s, [&] { return gets("device_installed_apps") == 2; }); // 8 s after the quit: passes at 2 and 5 s
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Queued"));

    // An error written while the launch still refreshes: no "Done"; the error's own timer clears it.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 500,
                          compactJson(QJsonObject{{QStringLiteral("error"), QStringLiteral("Offline")}}));
    // A failed command ends the update's in-flight state on this entry and replaces its text.
    test::runTask(model->apps().sendAppCommand(kApp, QStringLiteral("launch_app")));
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Error: Offline (500)"));
    EXPECT_FALSE(model->apps().isAppCommandInFlight(kApp));
    // The update's refreshes at 8 and 12 s after it was sent fall at 11 and 15 s. Neither writes
    // "Done" over the newer error.
    advance(7s, [&] { return gets("device_installed_apps") == 4; }); // the update's passes at 8 and 12 s end
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Error: Offline (500)"));
    // The error was written at 8 s, so its 8-second timer clears it at 16 s, and with it the
    // update mark.
    clock().advance(1s);
    EXPECT_EQ(model->apps().appFeedback(kApp), std::nullopt);
    EXPECT_FALSE(model->apps().appIsUpdate(kApp));
}

TEST_F(MachineDetailModelTest, RestartNowAndThePageFeedbackLine)
{
    auto model = page(remote);
    server.clearReceived();
    // The task starts when it is created, so the sending flag is set before any feedback exists.
    QCoro::Task<> restarting = model->commands().sendRestartNow();
    EXPECT_TRUE(model->commands().isSendingCommand());
    EXPECT_EQ(model->commands().commandFeedback(), std::nullopt);
    test::runTask(std::move(restarting));
    const auto commands = server.commands(remote);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().command, QStringLiteral("restart"));
    // A restart now carries no params, or only an empty map.
    EXPECT_FALSE(commands.back().params.has_value() && !commands.back().params->isEmpty());
    EXPECT_EQ(model->commands().commandFeedback(),
              QStringLiteral("Restart command queued (ID: %1)").arg(commands.back().id));
    EXPECT_FALSE(model->commands().isSendingCommand());
    // A queued restart also starts the refresh passes; the first, 2 s later, loads the installed
    // apps once.
    advance(2s, [&] { return gets("device_installed_apps") == 1; }); // the refresh passes began

    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 200, commandReply(false));
    test::runTask(model->commands().sendRestartNow());
    // A 200 reply whose `queued` is false still counts as an error.
    EXPECT_EQ(model->commands().commandFeedback(), QStringLiteral("Error: Command was not queued"));

    // Texts shown for 6 seconds: a newer text outlives the older one's timer.
    QCoro::Task<> saved = model->commands().showCommandFeedback(QStringLiteral("Note saved"));
    EXPECT_EQ(model->commands().commandFeedback(), QStringLiteral("Note saved"));
    clock().advance(2s);
    QCoro::Task<> failed = model->commands().showCommandFeedback(QStringLiteral("Error: Note not saved"));
    clock().advance(4s);
    EXPECT_EQ(model->commands().commandFeedback(), QStringLiteral("Error: Note not saved"));
    clock().advance(2s);
    EXPECT_EQ(model->commands().commandFeedback(), std::nullopt);
}

TEST_F(MachineDetailModelTest, SchedulingRefusesAPastDateSendsOnceAndWritesTheTimeInUtcWithZ)
{
    auto model = page(remote);
    server.clearReceived();
    const QDateTime now = clock().now(); // 2026-03-02 09:00 UTC
    // The date on offer starts one hour after the clock's time when the page is built.
    EXPECT_EQ(model->apps().scheduledDate(), now.addSecs(3600));

    // A date that has passed: refused at the press, nothing sent.
    model->apps().setScheduledDate(now.addSecs(-60));
    EXPECT_FALSE(model->apps().canScheduleUpdate());
    // A past date is refused before any request; the task returns false and no command is sent.
    EXPECT_FALSE(test::runTask(model->apps().scheduleUpdate(kApp)));
    EXPECT_EQ(commandsSent(), 0);

    // A double press: the second finds the first under way and sends nothing.
    model->apps().setScheduledDate(QDateTime(QDate(2026, 3, 2), QTime(22, 30), QTimeZone::utc()));
    // Starts eagerly and marks the press as under way. While it runs, a second press returns false
    // without sending.
    QCoro::Task<bool> first = model->apps().scheduleUpdate(kApp);
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Scheduling\u2026"));
    EXPECT_FALSE(model->apps().canScheduleUpdate());
    EXPECT_FALSE(test::runTask(model->apps().scheduleUpdate(kApp)));
    EXPECT_TRUE(test::runTask(std::move(first)));
    EXPECT_EQ(commandsSent(), 1);
    auto commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 1U);
    EXPECT_EQ(commands[0].command, QStringLiteral("schedule_update"));
    // The date is written in UTC in ISO form ending in Z, next to the bundle id; no other params
    // are sent.
    EXPECT_EQ(commands[0].params.value_or(QMap<QString, QString>()),
              (QMap<QString, QString>{{QStringLiteral("bundle_id"), kApp},
                                      {QStringLiteral("scheduled_at"), QStringLiteral("2026-03-02T22:30:00Z")}}));
    EXPECT_EQ(model->apps().appFeedback(kApp), QStringLiteral("Update scheduled"));
    // The "Update scheduled" text clears after 8 s.
    clock().advance(8s);
    EXPECT_EQ(model->apps().appFeedback(kApp), std::nullopt);

    // Restarts at a set time: the machine, then an app; the date starts an hour from the opening.
    const QDateTime opened = clock().now(); // 09:00:08
    // No app means the whole machine, named by the given display name. The date restarts at one
    // hour after this call, not after the page opened.
    model->commands().beginRestartSchedule({std::nullopt, QStringLiteral("Booth")});
    EXPECT_EQ(model->commands().restartScheduleDate(), opened.addSecs(3600));
    EXPECT_TRUE(test::runTask(model->commands().scheduleRestart()));
    // A scheduled restart clears the target, which closes the scheduling form.
    EXPECT_FALSE(model->commands().restartScheduleTarget().has_value());
    EXPECT_TRUE(model->commands().commandFeedback()->startsWith(QStringLiteral("Booth restart scheduled for ")));
    model->commands().beginRestartSchedule({kApp, QStringLiteral("QUAV Capture")});
    // One second before the form was opened is already past, so the restart is refused.
    model->commands().setRestartScheduleDate(opened.addSecs(-1));
    EXPECT_FALSE(test::runTask(model->commands().scheduleRestart()));
    model->commands().setRestartScheduleDate(now.addSecs(7200));
    EXPECT_TRUE(test::runTask(model->commands().scheduleRestart()));
    commands = server.commands(remote);
    ASSERT_EQ(commands.size(), 3U);
    EXPECT_EQ(commands[1].command, QStringLiteral("restart"));
    // The time the form was opened plus 3600 s, in UTC with Z.
    EXPECT_EQ(commands[1].params->value(QStringLiteral("scheduled_at")), QStringLiteral("2026-03-02T10:00:08Z"));
    EXPECT_EQ(commands[2].command, QStringLiteral("restart_app"));
    EXPECT_EQ(commands[2].params->value(QStringLiteral("bundle_id")), kApp);
    // `now` plus 7200 s, so two hours after the page was built.
    EXPECT_EQ(commands[2].params->value(QStringLiteral("scheduled_at")), QStringLiteral("2026-03-02T11:00:00Z"));
}

TEST_F(MachineDetailModelTest, FindsNewerUpdatesByBundleIdAndUpdatesAllOneAfterAnother)
{
    auto model = page(QStringLiteral("C02-SCRIPTED"));
    // Builds an update-list entry with a fixed download URL; a build is added only when one is
    // given.
    const auto update = [](const char *id, const char *version, std::optional<QString> build = std::nullopt) {
        QJsonObject entry{{QStringLiteral("bundle_id"), QString::fromLatin1(id)},
                          {QStringLiteral("version"), QString::fromLatin1(version)},
                          {QStringLiteral("download_url"), QStringLiteral("https://example.invalid/a.zip")}};
        if (build) {
            entry.insert(QStringLiteral("build"), *build);
        }
        return entry;
    };
    server.setAppUpdates(QJsonArray{update("a.b.Viewer", "2.0"), update("a.b.Viewer", "2.10"),
                                    update("a.b.Print", "4.2", QStringLiteral("b120")),
                                    update("a.b.Kiosk", "Nightly")});
    test::runTask(model->apps().loadAvailableUpdates());
    ASSERT_EQ(model->apps().availableUpdates().size(), 4U);
    struct Case
    {
        const char *id;
        const char *version;
        std::optional<QString> build;
        std::optional<QString> newer; // the version found
    };
    // Versions compare by their numbers, so 2.10 is newer than 2.9 and 2.0 is passed over. For
    // Print, build b99 finds the equal version 4.2, whose entry has build b120, while an empty
    // build does not. Texts without digits compare whole, so Beta is older than Nightly.
    const std::vector<Case> cases{
        {"a.b.Viewer", "2.9", std::nullopt, QStringLiteral("2.10")}, // the first newer entry, past an older one
        {"a.b.Viewer", "2.10", std::nullopt, std::nullopt},
        {"a.b.viewer", "1.0", std::nullopt, std::nullopt}, // ids compare exactly
        {"a.b.Print", "4.2", QStringLiteral("b99"), QStringLiteral("4.2")},
        {"a.b.Print", "4.2", QString(), std::nullopt}, // an empty build never gets an equal version
        {"a.b.Print", "4.1.9", std::nullopt, QStringLiteral("4.2")},
        {"a.b.Kiosk", "Nightly", std::nullopt, std::nullopt}, // texts without digits compare whole
        {"a.b.Kiosk", "Beta", std::nullopt, QStringLiteral("Nightly")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.version);
        const auto found =
            model->apps().newerAvailableUpdate(QString::fromLatin1(c.id), QString::fromLatin1(c.version), c.build);
        EXPECT_EQ(found ? std::optional<QString>(found->version) : std::nullopt, c.newer);
    }

    QJsonArray apps;
    // Reported apps in this order: Viewer 2.9 (2.10 is listed), Kiosk Nightly (nothing newer) and
    // Print 4.0 (4.2 is listed).
    for (const auto &[id, version] : {std::pair{"a.b.Viewer", "2.9"}, {"a.b.Kiosk", "Nightly"}, {"a.b.Print", "4.0"}}) {
        apps.append(QJsonObject{{QStringLiteral("bundle_id"), QString::fromLatin1(id)},
                                {QStringLiteral("version"), QString::fromLatin1(version)}});
    }
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200,
                          compactJson(QJsonObject{{QStringLiteral("serial"), QStringLiteral("C02-SCRIPTED")},
                                                  {QStringLiteral("apps"), apps}}));
    test::runTask(model->apps().loadRemoteInstalledApps());
    const std::vector<RemoteInstalledApp> outdated = model->apps().appsWithUpdates();
    // The outdated apps keep the reported order, and Kiosk is left out.
    ASSERT_EQ(outdated.size(), 2U);
    EXPECT_EQ(outdated[0].bundleId, QStringLiteral("a.b.Viewer"));
    EXPECT_EQ(outdated[1].bundleId, QStringLiteral("a.b.Print"));

    server.clearReceived();
    // Updates go one at a time: Viewer shows "Sending…" while Print has no text yet, and Print is
    // only sent after Viewer's command is done.
    model->apps().updateAll(outdated);
    EXPECT_EQ(model->apps().appFeedback(QStringLiteral("a.b.Viewer")), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(model->apps().appFeedback(QStringLiteral("a.b.Print")), std::nullopt); // one after another
    ASSERT_TRUE(test::waitUntil(
        [&] { return model->apps().appFeedback(QStringLiteral("a.b.Print")) == QStringLiteral("Queued"); }));
    const auto commands = server.commands(QStringLiteral("C02-SCRIPTED"));
    ASSERT_EQ(commands.size(), 2U);
    EXPECT_EQ(commands[0].command, QStringLiteral("update_app"));
    EXPECT_EQ(commands[0].params->value(QStringLiteral("bundle_id")), QStringLiteral("a.b.Viewer"));
    // Two update_app commands in the order given, each carrying its bundle id.
    EXPECT_EQ(commands[1].params->value(QStringLiteral("bundle_id")), QStringLiteral("a.b.Print"));
    EXPECT_TRUE(model->apps().appIsUpdate(QStringLiteral("a.b.Print")));
}

} // namespace
} // namespace vigilex
