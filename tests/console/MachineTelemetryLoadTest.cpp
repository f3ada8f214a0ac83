/*
 * Checks the telemetry part of a machine's page against the development fleet server, with each
 * device_telemetry reply scripted so every figure on the page can be checked. The helpers build
 * compact JSON bodies, and minutes() makes a newest-first run of per-minute samples whose
 * interface list is a JSON string inside each sample. Before each test the fixture pairs a view
 * harness with the server. page() builds a bare MachineDetailModel for one serial, and
 * hoursAsked() reads the server's log of received requests to show which range each telemetry
 * request asked for. The tests cover stale range replies being dropped, unreadable samples being
 * skipped, and the full page's sections, charts and range picker.
 */
#include "console/machine/AppScoutSection.h"
#include "console/machine/MachineDetailView.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachineNotesModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/NetworkScoutSection.h"
#include "console/machine/NetworkTrendsSection.h"
#include "console/machine/ScoutTrendsSection.h"
#include "console/machine/SystemScoutSection.h"
#include "console/machine/TrendChart.h"
#include "console/machine/ValueRowList.h"

#include "ConsoleTestHelpers.h"
#include "console/kit/RingGauge.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/SymbolLabel.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDateTimeAxis>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using machinepage::Block;
using namespace std::chrono_literals;

// Every sample minutes() writes and every machine the tests build carry this serial, so each
// scripted reply belongs to the page that asked for it.
const QString kSerial = QStringLiteral("C02-TELEMETRY");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The page reads samples from the "telemetry" key. The last part of the second test shows that a
// non-array value there fails the whole load.
QByteArray samplesReply(const QJsonArray &samples)
{
    return json(QJsonObject{{QStringLiteral("telemetry"), samples}});
}

// `count` samples a minute apart ending at `newest`, newest first, with `wifi` active Wi-Fi interfaces from
// the half-way sample on.
QJsonArray minutes(int count, const QDateTime &newest, double cpu)
{
    // Index 0 is the newest sample, and each later index is one minute older.
    QJsonArray samples;
    for (int i = 0; i < count; ++i) {
        // The newer half has en0 active. With count 4, indices 0 and 1 are active and 2 and 3 are
        // not. With count 2, only index 0 is active. With count 1, count / 2 is 0, so no sample
        // has en0 active.
        const bool later = i < count / 2;
        // en1 is active in every sample, so each sample has at least one active interface whatever
        // `later` is.
        QJsonArray interfaces{QJsonObject{{QStringLiteral("name"), QStringLiteral("en0")},
                                          {QStringLiteral("type"), QStringLiteral("Wi-Fi")},
                                          {QStringLiteral("ip_address"), QStringLiteral("10.0.0.5")},
                                          {QStringLiteral("is_active"), later}},
                              QJsonObject{{QStringLiteral("name"), QStringLiteral("en1")},
                                          {QStringLiteral("type"), QStringLiteral("Ethernet")},
                                          {QStringLiteral("ip_address"), QStringLiteral("10.0.1.5")},
                                          {QStringLiteral("is_active"), true}}};
        // created_at steps back 60 s per index in the same format the tests compare against.
        // cpu_usage cycles through cpu, cpu + 1 and cpu + 2 by i % 3. network_interfaces is a
        // compact JSON string, not a nested array.
        samples.append(QJsonObject{
            {QStringLiteral("serial"), kSerial},
            {QStringLiteral("created_at"), newest.addSecs(-60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("cpu_usage"), cpu + i % 3},
            {QStringLiteral("ram_used_gb"), 8},
            {QStringLiteral("ram_total_gb"), 16},
            {QStringLiteral("local_ip"), QStringLiteral("10.0.0.5")},
            {QStringLiteral("network_interfaces"),
             QString::fromUtf8(QJsonDocument(interfaces).toJson(QJsonDocument::Compact))},
        });
    }
    return samples;
}

// The telemetry area of a machine's page against the development fleet server, its telemetry replies
// scripted so that every figure is known. The clock is virtual, so the page makes no pass of its own.
class MachineTelemetryLoadTest : public test::HomeTest
{
protected:
    // Each test gets a started server and a harness paired with it. A failed start stops the test
    // here.
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
    }

    // The clock is the harness's virtual clock. The own-serial callback returns a fixed value that
    // differs from kSerial.
    std::unique_ptr<MachineDetailModel> page()
    {
        RosterMachine machine;
        machine.serialNumber = kSerial;
        machine.displayName = QStringLiteral("Booth");
        return std::make_unique<MachineDetailModel>(
            machine,
            MachineDetailModel::Services{
                views->agent.fleet, views->agent.clock, [] { return QStringLiteral("SELF"); }, {}, views->actions});
    }

    // The "hours" of every telemetry request received so far, in order.
    std::vector<int> hoursAsked() const
    {
        // Only GET requests to device_telemetry are counted. A request without an "hours" item
        // counts as 0 through toInt().
        std::vector<int> hours;
        for (const FleetDevServer::ReceivedRequest &request : server.received()) {
            if (request.method == QLatin1String("GET") && request.path.endsWith(QLatin1String("/device_telemetry"))) {
                hours.push_back(QUrlQuery(request.query).queryItemValue(QStringLiteral("hours")).toInt());
            }
        }
        return hours;
    }

    QDateTime now() { return views->agent.clock.now(); }

    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
};

TEST_F(MachineTelemetryLoadTest, ARangeReplyIsAppliedOnlyWhenNewestAndForTheChosenRange)
{
    // slowHours is the "hours" value the slow load's request is expected to carry.
    struct Case
    {
        const char *name;
        // Starts the slow load whose reply must be dropped.
        std::function<QCoro::Task<>(MachineDetailModel &)> slowLoad;
        int slowHours;
    };
    // The first case changes the range to 168 hours and returns at once, leaving the request
    // running in the model. The second reloads the default 24-hour range through the poll's entry
    // point.
    const std::vector<Case> cases{
        {"the user's 7d, then 1h",
         [](MachineDetailModel &model) -> QCoro::Task<> {
             model.history().setChartHours(168);
             co_return;
         },
         168},
        {"the poll's reload of the 24h range, then 1h",
         [](MachineDetailModel &model) { return model.history().loadTelemetryHistory(); }, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log lets hoursAsked() see only this case's two requests.
        server.clearReceived();
        auto model = page();
        // Scripted replies are used in order. The first request gets 50 samples from two days ago,
        // held back by 400 ms. The second request gets three fresh samples without delay.
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
                              samplesReply(minutes(50, now().addDays(-2), 70)), {}, 400ms);
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
                              samplesReply(minutes(3, now(), 10)));
        // The slow load is started but not awaited. The task is kept so it can be run to its end
        // later.
        QCoro::Task<> slow = c.slowLoad(*model);
        // The range is switched only after the slow request reaches the server, so the two
        // requests always arrive in the same order.
        ASSERT_TRUE(test::waitUntil([&] { return hoursAsked().size() == 1; }));
        // Switching to 1 hour sends the second request, which gets the quick three-sample reply.
        model->history().setChartHours(1);
        ASSERT_TRUE(test::waitUntil([&] { return model->history().telemetryHistory().size() == 3; }));
        // Running the slow task to completion must leave the 1-hour data in place.
        test::runTask(std::move(slow));
        // A request answered after the slow one: by then the slow reply has arrived and been dropped.
        server.scriptResponse(
            QStringLiteral("GET"), QStringLiteral("device_notes"), 200,
            json(QJsonObject{{QStringLiteral("serial"), kSerial}, {QStringLiteral("notes"), QJsonArray()}}), {}, 700ms);
        test::runTask(model->notesModel().loadNotes());
        // Exactly two telemetry requests were made, first the slow range and then the 1-hour
        // range.
        EXPECT_EQ(hoursAsked(), (std::vector<int>{c.slowHours, 1}));
        EXPECT_EQ(model->history().chartHours(), 1);
        ASSERT_EQ(model->history().telemetryHistory().size(), 3U);
        EXPECT_EQ(model->history().trendSeries().snapshotCount, 3);
        EXPECT_EQ(model->history().trendSeries().scout[0].points.size(), 3);
        // The newest time is now(), the quick reply's first sample. None of the two-day-old
        // samples reached the trend series.
        EXPECT_EQ(model->history().trendSeries().lastTime, now().toMSecsSinceEpoch());
    }
}

TEST_F(MachineTelemetryLoadTest, ASampleThatDoesNotReadCostsOnlyThatSample)
{
    // Four good samples. The inserts below put three unreadable entries at positions 1 to 3, so
    // the reply holds seven entries.
    QJsonArray samples = minutes(4, now(), 30);
    samples.insert(1, QJsonObject{{QStringLiteral("created_at"), QStringLiteral("2026-03-02 08:59:30")}}); // no serial
    samples.insert(2, QJsonObject{{QStringLiteral("serial"), kSerial}, {QStringLiteral("model"), 42}});
    samples.insert(3, QStringLiteral("not a sample"));
    auto model = page();
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200, samplesReply(samples));
    // The status load keeps the newest readable sample. Its createdAt equals the clock's current
    // time, which is the first good sample.
    test::runTask(model->status().loadTelemetry());
    ASSERT_TRUE(model->status().telemetry().has_value());
    EXPECT_EQ(model->status().telemetry()->createdAt, now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200, samplesReply(samples));
    test::runTask(model->history().loadTelemetryHistory());
    // Only the four readable entries of the seven remain in the history.
    EXPECT_EQ(model->history().telemetryHistory().size(), 4U);
    // The third network series has one point for each of the four readable samples.
    EXPECT_EQ(model->history().trendSeries().network[2].points.size(), 4);

    // A body that is no telemetry reply at all still fails the load, and the history goes.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200, "{\"telemetry\": 3}");
    test::runTask(model->history().loadTelemetryHistory());
    // A failed load empties the history and resets the snapshot count to zero, instead of keeping
    // the earlier four samples.
    EXPECT_TRUE(model->history().telemetryHistory().empty());
    EXPECT_EQ(model->history().trendSeries().snapshotCount, 0);
}

TEST_F(MachineTelemetryLoadTest, ThePageShowsTheNewestSampleChartsTheHistoryAndReloadsItForTheChosenRange)
{
    // The page's first loads: the latest sample (among older ones), then the 24-hour history.
    QJsonArray latest = minutes(3, now().addSecs(-120), 20);
    // minutes(2, now()) gives its first sample en0 active, because count / 2 is 1.
    QJsonObject newest = minutes(2, now(), 0).first().toObject(); // en0 active
    newest.insert(QStringLiteral("cpu_usage"), 80.4);
    newest.insert(QStringLiteral("cpu_cores"), 8);
    newest.insert(QStringLiteral("thermal_state"), QStringLiteral("normal"));
    newest.insert(QStringLiteral("battery_level"), 19);
    newest.insert(QStringLiteral("is_plugged_in"), 1);
    // The Wi-Fi name holds markup and an ampersand on purpose, so the network section's plain-text
    // handling can be checked.
    newest.insert(QStringLiteral("wifi_ssid"), QStringLiteral("<b>Free & Fast</b>"));
    newest.insert(QStringLiteral("primary_interface"), QStringLiteral("en0"));
    newest.insert(QStringLiteral("foreground_app"), QStringLiteral("Safari"));
    newest.insert(QStringLiteral("running_apps"), QStringLiteral("[\"com.example.PhotoBooth\"]"));
    // Putting the newest sample second makes the page pick it by time rather than by list
    // position.
    latest.insert(1, newest);
    // The first reply answers the latest-sample load. The second answers the 24-hour history load
    // with 1440 samples, one per minute of a day.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200, samplesReply(latest));
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
                          samplesReply(minutes(1440, now(), 15)));
    RosterMachine machine;
    machine.serialNumber = kSerial;
    machine.displayName = QStringLiteral("Booth");
    views->roster.setMachines({machine});
    // Built directly, the view starts its own first loads from the environment's services.
    auto *view = new MachineDetailView(views->environment(), machine);
    auto window = test::shownWindow(view);
    window->resize(900, 900);
    MachineDetailModel &model = view->model();
    // A day of samples can take a while to arrive, so the wait allows up to 60000 ms.
    ASSERT_TRUE(test::waitUntil([&] { return model.history().telemetryHistory().size() == 1440; }, 60000));
    // Visibility is checked against the scroll area's content widget, so a block counts as shown
    // whether or not it is scrolled into view.
    const auto shows = [&](Block block) { return view->blockWidget(block)->isVisibleTo(view->scrollArea()->widget()); };
    for (const Block block : {Block::systemScout, Block::scoutTrends, Block::networkScout, Block::networkScoutTrends,
                              Block::networkScoutLog, Block::appScout}) {
        EXPECT_TRUE(shows(block)) << static_cast<int>(block);
    }

    // System Scout: the newest sample, wherever the server listed it.
    auto *system = test::child<machinepage::SystemScoutSection>(view, QStringLiteral("section.systemScout"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->gauge(0)->accessibleName(), QStringLiteral("CPU"));
    // 80.4 is shown as 80%, and at that load the gauge is tinted red.
    EXPECT_EQ(system->gauge(0)->centreText(), QStringLiteral("80%"));
    EXPECT_EQ(system->gauge(0)->tint(), kit::color(kit::SystemColor::red));
    // The second gauge shows 50% from 8 of 16 GB of RAM in use.
    EXPECT_EQ(system->gauge(1)->centreText(), QStringLiteral("50%"));
    EXPECT_EQ(system->rows()->valueLabel(QStringLiteral("Thermal"))->text(), QStringLiteral("Normal"));
    EXPECT_EQ(system->batteryLabel()->text(), QStringLiteral("19%"));
    // is_plugged_in set to 1 shows the bolt symbol next to the 19% battery level.
    EXPECT_TRUE(system->boltSymbol()->isVisibleTo(system));
    // The newest sample's created_at equals the clock's time, so the label reads "Updated now".
    EXPECT_EQ(system->updatedLabel()->text(), QStringLiteral("Updated now"));

    // Network Scout: a Wi-Fi name anyone nearby may choose is shown as written, never as markup.
    auto *network = test::child<machinepage::NetworkScoutSection>(view, QStringLiteral("section.networkScout"));
    ASSERT_NE(network, nullptr);
    QLabel *connection = network->rows()->valueLabel(QStringLiteral("Connection"));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->text(), QStringLiteral("Wi-Fi (<b>Free & Fast</b>)"));
    EXPECT_EQ(connection->textFormat(), Qt::PlainText);
    // The interface row's key is the name with two leading spaces. Its value joins type, Wi-Fi
    // name and address with an em dash.
    EXPECT_EQ(network->rows()->valueLabel(QStringLiteral("  en0"))->text(),
              QStringLiteral("Wi-Fi (<b>Free & Fast</b>) \u2014 10.0.0.5"));
    EXPECT_FALSE(network->emptyLine()->isVisibleTo(network));

    // App Scout.
    auto *apps = test::child<machinepage::AppScoutSection>(view, QStringLiteral("section.appScout"));
    ASSERT_NE(apps, nullptr);
    EXPECT_EQ(apps->shown().activeApp, QStringLiteral("Safari"));
    ASSERT_EQ(apps->shown().running.size(), 1U);
    // The single id in running_apps yields exactly one running entry, with the name shown here.
    EXPECT_EQ(apps->shown().running.front().name, QStringLiteral("Photobooth"));

    // Both charts hold the whole day: thinned to the width, both spikes of every column kept.
    auto *scout = test::child<machinepage::ScoutTrendsSection>(view, QStringLiteral("section.scoutTrends"));
    auto *trends = test::child<machinepage::NetworkTrendsSection>(view, QStringLiteral("section.networkScoutTrends"));
    ASSERT_NE(scout, nullptr);
    ASSERT_NE(trends, nullptr);
    EXPECT_TRUE(scout->chart()->isVisibleTo(scout));
    EXPECT_FALSE(scout->note()->isVisibleTo(scout));
    // Index 2 is the picker's segment for the default 24-hour range, and segment 3 is the 7-day
    // range clicked below.
    EXPECT_EQ(scout->rangePicker()->currentIndex(), 2);
    const int width = scout->chart()->width();
    EXPECT_GT(scout->chart()->drawnPointCount(), 0);
    // Each of the three series keeps at most two points per pixel column plus two ends. A
    // 600-pixel chart would allow at most 3 × 1202 = 3606 points.
    EXPECT_LE(scout->chart()->drawnPointCount(), 3 * (2 * width + 2));
    EXPECT_EQ(scout->chart()->series(0)->name(), QStringLiteral("CPU"));
    EXPECT_EQ(trends->chart()->series(0)->name(), QStringLiteral("Wi-Fi"));
    EXPECT_EQ(trends->chart()->valueAxis()->max(), 2);
    // The day range labels its time axis by hour and minute.
    EXPECT_EQ(scout->chart()->timeAxis()->format(), QStringLiteral("HH:mm"));

    // A reload keeps the cards on screen while it runs.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200, samplesReply(latest), {},
                          300ms);
    QCoro::Task<> reload = model.status().loadTelemetry();
    // The loading flag is set while the reload runs, but the loading block stays hidden and the
    // System Scout card stays on screen.
    EXPECT_TRUE(model.status().telemetryLoading());
    EXPECT_TRUE(shows(Block::systemScout));
    EXPECT_FALSE(shows(Block::telemetryLoading));
    test::runTask(std::move(reload));

    // Choosing 7d asks for 168 hours and charts what comes back, its axis labelled by days.
    server.clearReceived();
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
                          samplesReply(minutes(5, now(), 40)));
    // Clicking segment 3 sets the chart range to 168 hours and sends the request.
    scout->rangePicker()->segment(3)->click();
    EXPECT_EQ(model.history().chartHours(), 168);
    // Until the week arrives the charts keep the day.
    EXPECT_EQ(scout->chart()->timeAxis()->format(), QStringLiteral("HH:mm"));
    // Until the reply arrives, the chart's description still reports the 24-hour range.
    EXPECT_EQ(scout->chart()->accessibleDescription(),
              QStringLiteral("%1 points, 24 hours").arg(scout->chart()->drawnPointCount()));
    ASSERT_TRUE(test::waitUntil([&] { return model.history().telemetryHistory().size() == 5; }, 60000));
    EXPECT_EQ(hoursAsked(), std::vector<int>{168});
    // Five samples across three series give 15 drawn points.
    EXPECT_EQ(scout->chart()->drawnPointCount(), 15);
    // The network chart draws 27 points, three series of nine each. That is more than the five
    // samples because its lines are stepped.
    EXPECT_EQ(trends->chart()->drawnPointCount(), 3 * 9); // stepped
    EXPECT_EQ(scout->chart()->timeAxis()->format(), QStringLiteral("MMM d"));
    EXPECT_EQ(scout->rangePicker()->currentIndex(), 3);

    // One snapshot: the headers stay, the charts give way to the note.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
                          samplesReply(minutes(1, now(), 40)));
    // With a single sample in the reply, neither chart has enough points to draw.
    test::runTask(model.history().loadTelemetryHistory());
    EXPECT_TRUE(shows(Block::scoutTrends));
    EXPECT_FALSE(scout->chart()->isVisibleTo(scout));
    EXPECT_TRUE(scout->note()->isVisibleTo(scout));
    EXPECT_EQ(scout->note()->text(), QStringLiteral("Not enough data points for this range."));
    EXPECT_TRUE(trends->note()->isVisibleTo(trends));
}

} // namespace
} // namespace vigilex
