// The development fleet server read through the real fleet client over loopback: the server's time
// stamps and order, delayed replies, and the demo fleet that reports and carries out commands.
#include "fleet/FleetTestSupport.h"

#include <httplib.h>

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <optional>

namespace vigilex::test {
namespace {

using namespace std::chrono_literals;
using devserver::FleetDevServer;

// Matches the server's time stamp form: a date and a time to the second, separated by a space,
// with no zone and no fraction.
const QRegularExpression kServerTime(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));

// The text carries no zone, so the parsed time is marked UTC to make it comparable with
// currentDateTimeUtc(); text that does not parse gives an invalid QDateTime, which the
// offline-alert test checks for.
QDateTime serverTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

// Each test starts paired with the dev server under "Demo Account". The helpers either read the
// server's own records directly or go through the client under test.
class DevServerWithClientTest : public FleetTest
{
protected:
    void SetUp() override
    {
        FleetTest::SetUp();
        setAccount(QStringLiteral("Demo Account"));
        const auto issued = pairWithServer(QStringLiteral("Demo Account"));
        // The key is computed from the account and the id and secret issued by the pairing, so raw
        // httplib requests made with it act for the same account as the client.
        fleetKey = FleetDevServer::fleetKey(QStringLiteral("Demo Account"), issued.id, issued.secret);
    }

    QString fleetKey; // for requests made without the client

    // Every queued command of the serial that has a result.
    int answered(const QString &serial) const
    {
        // This reads the server object directly rather than through the client, so waitUntil can
        // poll it cheaply.
        const auto list = server.commands(serial);
        return int(std::count_if(list.begin(), list.end(), [](const auto &c) { return c.success.has_value(); }));
    }

    FleetDevServer::CommandRecord command(qint64 id) const
    {
        // The search runs over the commands of all serials. A missing id records a failure but
        // still returns a default record, so the caller's later checks run on empty values instead
        // of stopping.
        for (const auto &c : server.commands()) {
            if (c.id == id) {
                return c;
            }
        }
        ADD_FAILURE() << "no command " << id;
        return {};
    }

    QStringList runningNow(const QString &serial)
    {
        // One hour of telemetry, newest first, so the front sample shows what runs now; with no
        // samples the list is empty.
        const auto samples = runTask(client->fetchTelemetry(serial, 1));
        return samples.empty() ? QStringList() : samples.front().decodedRunningApps;
    }

    bool installedRunning(const QString &serial, const QString &bundleId)
    {
        // A bundle that is not installed records a failure and counts as not running.
        for (const RemoteInstalledApp &app : runTask(client->fetchInstalledApps(serial))) {
            if (app.bundleId == bundleId) {
                return app.isRunning;
            }
        }
        ADD_FAILURE() << "not installed: " << bundleId.toStdString();
        return false;
    }

    // A running app of the machine other than the agent itself.
    QString runningApp(const QString &serial)
    {
        for (const QString &id : runningNow(serial)) {
            // The agent's own bundle is skipped. When nothing else runs, an empty string comes
            // back, and the callers assert against that.
            if (id != QLatin1String("com.morvane.QuavVigilex")) {
                return id;
            }
        }
        return {};
    }
};

TEST_F(DevServerWithClientTest, ReportsComeBackInTheServerTimeFormNewestFirst)
{
    // Taken a second early for slack; the check further down also drops the milliseconds, because
    // server stamps have whole seconds only.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Distinct CPU values make the return order visible: 33, sent last, has to come back first.
    for (const double cpu : {11.0, 22.0, 33.0}) {
        runTask(client->reportTelemetry(QJsonObject{{"serial", kSerial}, {"cpu_usage", cpu}}));
    }
    // The heartbeat has its own sender; here it is posted as that sender does.
    httplib::Client heartbeat("127.0.0.1", server.port());
    const QJsonObject beat{{"eventcode", "EV1"},
                           {"serial", kSerial},
                           {"app", "com.morvane.QUAV-Kiosk"},
                           {"version", "3.1"},
                           {"state", QJsonObject{}}};
    const auto beatReply =
        heartbeat.Post("/api/heartbeat", QJsonDocument(beat).toJson().toStdString(), "application/json");
    ASSERT_TRUE(beatReply);
    ASSERT_EQ(beatReply->status, 200);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    const auto samples = runTask(client->fetchTelemetry(kSerial, 24));
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].cpuUsage, 33.0);
    EXPECT_EQ(samples[1].cpuUsage, 22.0);
    EXPECT_EQ(samples[2].cpuUsage, 11.0);
    for (const auto &sample : samples) {
        EXPECT_TRUE(kServerTime.match(sample.createdAt).hasMatch()) << sample.createdAt.toStdString();
        const QDateTime at = serverTime(sample.createdAt);
        // For example, a `before` of 10:00:04.750 becomes 10:00:04.000, so a sample stamped
        // 10:00:04 in that same second still passes.
        EXPECT_TRUE(at >= before.addMSecs(-before.time().msec()) && at <= after) << sample.createdAt.toStdString();
    }
    // The fixed-width form makes string order match time order. Equality is allowed because all
    // three reports can fall in the same second.
    EXPECT_GE(samples[0].createdAt, samples[2].createdAt);

    const FleetDeviceStatus status = runTask(client->fetchDeviceStatus(kSerial));
    ASSERT_EQ(status.apps.size(), 1u);
    ASSERT_TRUE(status.apps[0].lastSeen.has_value());
    EXPECT_TRUE(kServerTime.match(*status.apps[0].lastSeen).hasMatch()) << status.apps[0].lastSeen->toStdString();
    ASSERT_TRUE(status.apps[0].firstSeen.has_value());
    EXPECT_TRUE(kServerTime.match(*status.apps[0].firstSeen).hasMatch());

    runTask(client->addNote(kSerial, QStringLiteral("admin"), QStringLiteral("Cable replaced")));
    const auto notes = runTask(client->fetchNotes(kSerial));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(kServerTime.match(notes[0].createdAt).hasMatch()) << notes[0].createdAt.toStdString();
}

// A delayed reply arrives after a later request's reply; the other endpoint is not held up.
TEST_F(DevServerWithClientTest, ADelayedReplyWaitsWhileOthersAreAnswered)
{
    server.registerMachine({kSerial, {}, {}, {}, {}, {}});
    struct Case
    {
        const char *name;
        std::function<void()> delay;
    };
    // The same GET is delayed by 3 s in two ways: as a scripted reply with a fixed body, and as a
    // delay on the real endpoint.
    const std::vector<Case> cases{
        {"scripted reply",
         [&] { server.scriptResponse("GET", "device_status", 200, R"({"serial":"S","apps":[]})", {}, 3000ms); }},
        {"endpoint", [&] { server.setReplyDelay("GET", "device_status", 3000ms); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.delay();
        QStringList finished;
        bool statusDone = false;
        bool notesDone = false;
        // Calling these coroutine lambdas starts the request at once. They capture by reference
        // and record in `finished` the order in which the replies complete.
        auto status = [&]() -> QCoro::Task<> {
            co_await client->fetchDeviceStatus(kSerial);
            finished << QStringLiteral("status");
            statusDone = true;
        };
        auto notes = [&]() -> QCoro::Task<> {
            co_await client->fetchNotes(kSerial);
            finished << QStringLiteral("notes");
            notesDone = true;
        };
        auto first = status();
        // The notes request leaves only once the status request has reached the server.
        ASSERT_TRUE(waitUntil([&] { return server.count("GET", "device_status") > 0; }));
        auto second = notes();
        // A 20 s bound leaves plenty of room over the 3 s delay.
        ASSERT_TRUE(waitUntil([&] { return statusDone && notesDone; }, 20000));
        // The notes request was sent second but completes first, so the delayed status reply holds
        // up no other request.
        EXPECT_EQ(finished, (QStringList{"notes", "status"}));
        server.setReplyDelay("GET", "device_status", 0ms);
        // Without clearing, the next case's wait on the status count would already be met by this
        // case's request, and notes could then leave before status reaches the server.
        server.clearReceived();
    }

    // Without a delay, the replies come in the order asked.
    QStringList order;
    // Each runTask finishes before the next request is sent; this confirms that both endpoints
    // still answer once the delay is set back to zero.
    runTask(client->fetchDeviceStatus(kSerial));
    order << QStringLiteral("status");
    runTask(client->fetchNotes(kSerial));
    order << QStringLiteral("notes");
    EXPECT_EQ(order, (QStringList{"status", "notes"}));
}

TEST_F(DevServerWithClientTest, DemoMachinesCarryOutQueuedAppCommandsOnTheirOwn)
{
    FleetDevServer::DemoOptions options;
    options.machines = 3;
    options.tick = 20ms;
    options.commandDelay = 50ms;
    // A 20 ms tick and a 50 ms command delay let the demo carry out queued commands well within
    // the 20 s waits.
    const auto demo = server.startDemo(options);
    ASSERT_EQ(demo.serials.size(), 3u);
    const QString serial = demo.serials.front();
    // The silent machine never picks up commands (see the command-results test), so this test
    // needs a different one.
    ASSERT_NE(serial, demo.silentSerial);

    const QString app = runningApp(serial);
    ASSERT_FALSE(app.isEmpty());
    EXPECT_TRUE(installedRunning(serial, app));

    const auto quit =
        runTask(client->sendCommand(serial, QStringLiteral("quit_app"), QMap<QString, QString>{{"bundle_id", app}}));
    ASSERT_TRUE(quit.queued);
    // answered() counts the commands that have a success value; 1 means the quit has been carried
    // out.
    ASSERT_TRUE(waitUntil([&] { return answered(serial) == 1; }, 20000));
    EXPECT_EQ(command(quit.commandId).result, QStringLiteral("Quit ") + app);
    EXPECT_EQ(command(quit.commandId).success, true);
    // Both views must agree: the newest telemetry sample and the installed-app list.
    EXPECT_FALSE(runningNow(serial).contains(app));
    EXPECT_FALSE(installedRunning(serial, app));

    const auto launch =
        runTask(client->sendCommand(serial, QStringLiteral("launch_app"), QMap<QString, QString>{{"bundle_id", app}}));
    // The target is 2 because the quit's record still counts as answered.
    ASSERT_TRUE(waitUntil([&] { return answered(serial) == 2; }, 20000));
    EXPECT_EQ(command(launch.commandId).result, QStringLiteral("Launched ") + app);
    EXPECT_TRUE(runningNow(serial).contains(app));
    EXPECT_TRUE(installedRunning(serial, app));

    // The history keeps what ran before: an older sample still lists the app.
    const auto samples = runTask(client->fetchTelemetry(serial, 1));
    // More than two samples make sure the oldest one in the hour comes from before the quit, so it
    // should still list the app.
    ASSERT_GT(samples.size(), 2u);
    EXPECT_TRUE(samples.back().decodedRunningApps.contains(app));
}

TEST_F(DevServerWithClientTest, DemoCommandResultsAndEffects)
{
    FleetDevServer::DemoOptions options;
    options.machines = 3;
    // With tick 0 the demo never advances on its own. Each case queues one command, and one
    // stepDemo call is expected to deliver it and answer it.
    options.tick = 0ms; // stepped by the test
    const auto demo = server.startDemo(options);
    const QString serial = demo.serials.front();
    const QString app = runningApp(serial);
    ASSERT_FALSE(app.isEmpty());
    // Uptime is kept from before the restart case and compared at the end.
    const qint64 uptimeBefore = runTask(client->fetchTelemetry(serial, 1)).front().uptimeSeconds;

    struct Case
    {
        QString command;
        std::optional<QMap<QString, QString>> params;
        bool success;
        QString result; // a prefix of the result
    };
    // "Restart" is unknown, which shows command names are matched exactly. launch_app without
    // parameters fails on the missing bundle_id, and an app that is not installed fails both quit
    // and launch.
    const std::vector<Case> cases{
        {"restart", std::nullopt, true, "Restart initiated"},
        {"collect_logs", QMap<QString, QString>{{"bundle_id", app}}, true, "Collected "},
        {"quit_app", QMap<QString, QString>{{"bundle_id", "com.example.not-installed"}}, false,
         "App not running: com.example.not-installed"},
        {"launch_app", std::nullopt, false, "Missing bundle_id parameter"},
        {"launch_app", QMap<QString, QString>{{"bundle_id", "com.example.not-installed"}}, false,
         "Failed to launch: com.example.not-installed"},
        {"Restart", std::nullopt, false, "Unknown command: Restart"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const auto queued = runTask(client->sendCommand(serial, c.command, c.params));
        EXPECT_EQ(server.stepDemo(), 1);
        const auto record = command(queued.commandId);
        EXPECT_TRUE(record.delivered);
        EXPECT_EQ(record.success, c.success);
        ASSERT_TRUE(record.result.has_value());
        EXPECT_TRUE(record.result->startsWith(c.result)) << record.result->toStdString();
    }

    // The restart started the machine afresh; the collected log arrived with its lines.
    EXPECT_LT(runTask(client->fetchTelemetry(serial, 1)).front().uptimeSeconds, uptimeBefore);
    const auto logs = runTask(client->fetchAppLogs(serial, 10, app));
    ASSERT_EQ(logs.size(), 1u);
    // At least four line breaks, so the collected log holds several lines.
    EXPECT_GE(logs[0].logText.count(QLatin1Char('\n')), 4);
    EXPECT_TRUE(kServerTime.match(logs[0].createdAt).hasMatch());

    // The silent machine fetches nothing.
    const auto queued = runTask(client->sendCommand(demo.silentSerial, QStringLiteral("restart")));
    // Zero commands are carried out by the step, and the record stays undelivered.
    EXPECT_EQ(server.stepDemo(), 0);
    EXPECT_FALSE(command(queued.commandId).delivered);
}

TEST_F(DevServerWithClientTest, DemoFleetRosterHistoryAndAlerts)
{
    FleetDevServer::DemoOptions options;
    options.machines = 12;
    options.tick = 0ms;
    const auto demo = server.startDemo(options);
    ASSERT_EQ(demo.serials.size(), 12u);
    // Twelve machines are spread over three locations.
    EXPECT_EQ(demo.locations, 3);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // The roster: named and unnamed locations, names, addresses; the silent machine hours behind.
    const auto roster = runTask(client->fetchFleetMachines());
    QSet<QString> codes;
    QSet<QString> namedCodes;
    int withAddress = 0;
    for (const RosterMachine &m : roster) {
        // The roster can hold machines that are not part of the demo; these are skipped.
        if (!demo.serials.empty() &&
            std::find(demo.serials.begin(), demo.serials.end(), m.serialNumber) == demo.serials.end()) {
            continue;
        }
        // A missing code counts as the empty code, so it still adds one entry to the set.
        codes << m.locationCode.value_or(QString());
        if (!m.locationName.value_or(QString()).isEmpty()) {
            namedCodes << m.locationCode.value_or(QString());
        }
        withAddress += m.ipAddress.value_or(QString()).isEmpty() ? 0 : 1;
        ASSERT_TRUE(m.lastCheckIn.has_value());
        const qint64 silence = m.lastCheckIn->secsTo(now);
        if (m.serialNumber == demo.silentSerial) {
            // The silent machine is at least 4 hours behind; every other machine checked in within
            // the last hour.
            EXPECT_GE(silence, 4 * 3600);
        } else {
            EXPECT_LT(silence, 3600) << m.serialNumber.toStdString();
        }
    }
    EXPECT_EQ(codes.size(), 3);
    // Two of the three locations have names; the third has none.
    EXPECT_EQ(namedCodes.size(), 2);
    EXPECT_EQ(withAddress, 12);

    // A week of history at one sample a minute (counted in the raw reply), newest first; less when fewer
    // hours are asked.
    const QString serial = demo.serials.front();
    httplib::Client raw("127.0.0.1", server.port());
    // 60 s, because the week reply is large: about ten thousand samples.
    raw.set_read_timeout(60);
    // hours=720 asks for more than a week. The bounds below show that the reply still holds one
    // week: 168 × 60 = 10080 samples, plus up to two at the edges.
    const auto weekReply = raw.Get(("/api/device_telemetry?hours=720&serial=" + serial).toStdString(),
                                   {{"X-Fleet-Key", fleetKey.toStdString()}});
    ASSERT_TRUE(weekReply);
    const QJsonArray week =
        QJsonDocument::fromJson(QByteArray::fromStdString(weekReply->body)).object().value("telemetry").toArray();
    EXPECT_GE(week.size(), 168 * 60);
    EXPECT_LE(week.size(), 168 * 60 + 2);
    // Strictly decreasing, so no two samples share a second; the fixed-width form makes string
    // order follow time order.
    for (qsizetype i = 1; i < week.size(); ++i) {
        ASSERT_GT(week[i - 1].toObject().value("created_at").toString(),
                  week[i].toObject().value("created_at").toString())
            << i;
    }
    const auto day = runTask(client->fetchTelemetry(serial, 24));
    // A day at one sample a minute is 1440 samples; the slack covers the edges of the window.
    EXPECT_GE(day.size(), 24u * 60);
    EXPECT_LE(day.size(), 24u * 60 + 2);
    EXPECT_GT(day.front().createdAt, day.back().createdAt);
    EXPECT_TRUE(kServerTime.match(day.front().createdAt).hasMatch());
    const auto hour = runTask(client->fetchTelemetry(serial, 1));
    EXPECT_GE(hour.size(), 59u);
    EXPECT_LE(hour.size(), 61u);

    // One Wi-Fi change in the last day; the silent machine's newest sample is hours old.
    QStringList networks;
    for (const auto &sample : runTask(client->fetchTelemetry(demo.wifiChangeSerial, 24))) {
        // Runs of the same SSID collapse into one entry and samples without an SSID are skipped,
        // so two entries mean exactly one change.
        if (sample.wifiSSID && (networks.isEmpty() || networks.back() != *sample.wifiSSID)) {
            networks << *sample.wifiSSID;
        }
    }
    EXPECT_EQ(networks.size(), 2) << networks.join(QLatin1Char(',')).toStdString();
    const auto silent = runTask(client->fetchTelemetry(demo.silentSerial, 24));
    ASSERT_FALSE(silent.empty());
    // The front sample is the newest, yet it is still at least 4 hours old.
    EXPECT_GE(serverTime(silent.front().createdAt).secsTo(now), 4 * 3600);

    // Status of the apps, installed apps and the opening alerts.
    const FleetDeviceStatus status = runTask(client->fetchDeviceStatus(serial));
    ASSERT_FALSE(status.apps.empty());
    EXPECT_TRUE(kServerTime.match(status.apps.front().lastSeen.value_or(QString())).hasMatch());
    EXPECT_GE(runTask(client->fetchInstalledApps(serial)).size(), 5u);
    const auto alerts = runTask(client->fetchFleetAlerts(10));
    // Exactly two opening alerts are expected; one of them is the offline alert examined in the
    // next test.
    EXPECT_EQ(alerts.size(), 2);
}

// The silent machine's opening alert says, as the agent would, how many whole hours it has been silent; read
// now, that is the silence the roster shows.
TEST_F(DevServerWithClientTest, TheDemoOfflineAlertTellsTheSilenceTheRosterShows)
{
    FleetDevServer::DemoOptions options;
    options.machines = 12;
    options.tick = 0ms;
    const auto demo = server.startDemo(options);
    ASSERT_FALSE(demo.silentSerial.isEmpty());
    std::optional<QDateTime> lastCheckIn;
    for (const RosterMachine &m : runTask(client->fetchFleetMachines())) {
        if (m.serialNumber == demo.silentSerial) {
            lastCheckIn = m.lastCheckIn;
        }
    }
    ASSERT_TRUE(lastCheckIn.has_value());
    const QDateTime now = QDateTime::currentDateTimeUtc();

    QList<QJsonObject> offline;
    for (const QJsonObject &alert : runTask(client->fetchFleetAlerts(10))) {
        if (alert.value("category").toString() == QLatin1String("offline")) {
            offline << alert;
        }
    }
    ASSERT_EQ(offline.size(), 1);
    EXPECT_EQ(offline.front().value("serial").toString(), demo.silentSerial);
    // The whole message must match, and the captured number is the count of hours.
    const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("^Last seen (\\d+) hours ago$"))
                                             .match(offline.front().value("message").toString());
    ASSERT_TRUE(said.hasMatch()) << offline.front().value("message").toString().toStdString();
    const QDateTime raised = serverTime(offline.front().value("created_at").toString());
    ASSERT_TRUE(raised.isValid());
    EXPECT_LE(*lastCheckIn, raised);
    EXPECT_LE(raised, now);
    // Hours are counted with integer division, so 5 h 59 min gives 5. Both equalities hold only
    // while no whole-hour boundary falls between the raising of the alert and now.
    EXPECT_EQ(said.captured(1).toLongLong(), lastCheckIn->secsTo(raised) / 3600);
    EXPECT_EQ(said.captured(1).toLongLong(), lastCheckIn->secsTo(now) / 3600);
}

// A Linux agent names a network mount by the last part of its mount point and sends its system version as three
// numbers; the demo machines do the same.
TEST_F(DevServerWithClientTest, DemoMachinesNameTheirMountsAndSystemVersionAsTheAgentDoes)
{
    FleetDevServer::DemoOptions options;
    options.machines = 12;
    options.tick = 0ms;
    const auto demo = server.startDemo(options);
    static const QRegularExpression threeNumbers(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    QStringList mounts;
    for (const QString &serial : demo.serials) {
        const auto samples = runTask(client->fetchTelemetry(serial, 24));
        ASSERT_FALSE(samples.empty()) << serial.toStdString();
        // Only the newest sample of each machine provides mounts; the version check covers every
        // sample.
        mounts << samples.front().decodedNetworkMounts;
        for (const auto &sample : samples) {
            ASSERT_TRUE(threeNumbers.match(sample.osVersion).hasMatch()) << sample.osVersion.toStdString();
        }
    }
    ASSERT_FALSE(mounts.isEmpty());
    for (const QString &mount : mounts) {
        EXPECT_FALSE(mount.isEmpty());
        // A name that is the last part of a mount point cannot contain a slash.
        EXPECT_FALSE(mount.contains(QLatin1Char('/'))) << mount.toStdString();
    }
}

TEST_F(DevServerWithClientTest, TheSameSeedGivesTheSameFleet)
{
    // Name, address and location of every demo machine, in the order of creation.
    const auto fleet = [](FleetDevServer &server, quint64 seed) {
        FleetDevServer::DemoOptions options;
        options.machines = 20;
        options.tick = 0ms;
        options.seed = seed;
        const auto demo = server.startDemo(options);
        QStringList rows;
        for (const QString &serial : demo.serials) {
            for (const auto &m : server.machines()) {
                if (m.serial == serial) {
                    rows << QStringList{serial, m.displayName, m.ipAddress, m.locationCode, m.locationName}.join('|');
                }
            }
        }
        return rows;
    };
    // Fresh servers, so each fleet is built only from its own seed; the fixture's server supplies
    // the first fleet.
    FleetDevServer other;
    FleetDevServer third;
    const QStringList a = fleet(server, 7);
    EXPECT_EQ(a.size(), 20);
    EXPECT_EQ(a, fleet(other, 7));
    // A different seed must change at least one row.
    EXPECT_NE(a, fleet(third, 8));
}

// Ten thousand machines in 300 locations feed the console's benchmarks; here only their presence and their
// spread over the locations asked for are checked (read raw: the client's decoding of so large a roster is
// the roster's own concern).
TEST_F(DevServerWithClientTest, TenThousandMachinesInTheRoster)
{
    FleetDevServer::DemoOptions options;
    options.machines = 10000;
    options.locations = 300;
    options.tick = 0ms;
    const auto demo = server.startDemo(options);
    EXPECT_EQ(demo.serials.size(), 10000u);
    EXPECT_EQ(demo.locations, 300);
    httplib::Client raw("127.0.0.1", server.port());
    raw.set_read_timeout(120);
    const httplib::Headers key{{"X-Fleet-Key", fleetKey.toStdString()}};
    // A failed request yields an empty object, so the later counts fail as mismatches rather than
    // crash.
    const auto json = [](const httplib::Result &res) {
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
    };
    const QJsonArray machines = json(raw.Get("/api/fleet_machines", key)).value("machines").toArray();
    EXPECT_EQ(machines.size(), 10000);
    QHash<QString, int> perLocation;
    for (const QJsonValue &machine : machines) {
        ++perLocation[machine.toObject().value("location_code").toString()];
    }
    EXPECT_EQ(perLocation.size(), 300);
    // 10000 / 300 = 33.33, so an even spread puts 33 or 34 machines in each location: 200
    // locations of 33 and 100 of 34.
    const auto [fewest, most] = std::minmax_element(perLocation.cbegin(), perLocation.cend());
    EXPECT_GE(*fewest, 33);
    EXPECT_LE(*most, 34);
    const auto telemetry =
        json(raw.Get(("/api/device_telemetry?hours=24&serial=" + demo.serials[9998]).toStdString(), key));
    EXPECT_GE(telemetry.value("telemetry").toArray().size(), 24 * 60);
}

} // namespace
} // namespace vigilex::test
