/*
 * Tests the console's alerts page and its models. Fleet alert JSON is read by the fleet client's
 * single reader, and each alert offers its own set of buttons. Machine and location mutes expire
 * at set times, locations are derived from the roster, and per-location rules are kept in the
 * settings store. The list model updates in place by key. The fleet alerts model polls every 15 s,
 * drops a late reply and logs failed actions. The page widgets follow the models. The model and
 * page tests run against a development fleet server, with a virtual clock that the tests advance.
 */
#include "ConsoleTestHelpers.h"
#include "console/alerts/AlertListModel.h"
#include "console/alerts/AlertTexts.h"
#include "console/alerts/AlertsView.h"
#include "console/alerts/FleetAlertsModel.h"
#include "console/alerts/LocationNotificationsView.h"
#include "console/alerts/LocationRulesModel.h"
#include "console/base/FleetAlertRule.h"
#include "console/kit/CapitalisedWords.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>

namespace vigilex {
namespace {

using namespace alerts;
using namespace std::chrono_literals;
using devserver::FleetDevServer;
using Duration = AlertSuppression::Duration;

// Text that does not parse gives an empty object, since a null document has no object.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A machine without a code or name leaves those fields unset, which differs from an empty text.
RosterMachine alertMachine(const QString &serial, const QString &name, std::optional<QString> code = std::nullopt,
                           std::optional<QString> locationName = std::nullopt)
{
    RosterMachine entry;
    entry.serialNumber = serial;
    entry.displayName = name;
    entry.locationCode = std::move(code);
    entry.locationName = std::move(locationName);
    return entry;
}

// Reads with the wire key style, the same reader the fleet client uses on server replies.
FleetAlert fleetAlert(const char *json)
{
    return FleetAlert::fromJson(object(json), KeyStyle::Wire);
}

// ---- Fleet alerts: one reader, the record and the active rule ----

// Every alert object goes through the fleet client's one reader (a real reply of the development server,
// read on the client's worker); the table says what the record holds and whether the alert still needs
// attention on another machine than "MINE-1".
TEST(FleetAlertReading, TheClientsReaderGivesTheRecordAndTheActiveRule)
{
    test::TestHome home;
    FleetDevServer server;
    // start returns the listening port, and 0 means it failed to start.
    ASSERT_GT(server.start(), 0);
    test::ViewHarness views(home.path(), server.baseUrl());
    // Pairing makes the fleet requests below authorised.
    views.pair(server);
    const QString mine = QStringLiteral("MINE-1");
    struct Case
    {
        const char *json;
        bool acknowledged;
        const char *serial;
        bool active;
    };
    // The rules, case by case. acknowledged is true for true, for any whole number other than 0
    // (1e19 and -3 included), and for decimal text with an optional sign that is not 0. Fractions,
    // padded text, text too large to parse, null, arrays and a missing key are all false. An alert
    // is active when it is not acknowledged and its serial is not exactly "MINE-1"; "mine-1"
    // differs only in case, yet stays active.
    const Case cases[] = {
        // acknowledged: any whole number other than 0 (however large), true, a decimal text other than 0
        {R"({"serial":"OTHER","acknowledged":true})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":false})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":0})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":1})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":2})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":1e19})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":-3})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":2.5})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":1.5})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":"1"})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":"+2"})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":"+3"})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":"-1"})", true, "OTHER", false},
        {R"({"serial":"OTHER","acknowledged":"0"})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":"yes"})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":"later"})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":""})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":" 1"})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":"99999999999999999999"})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":null})", false, "OTHER", true},
        {R"({"serial":"OTHER","acknowledged":[1]})", false, "OTHER", true},
        {R"({"serial":"OTHER"})", false, "OTHER", true},
        // serial: missing or not a text is the empty serial; compared exactly
        {R"({"acknowledged":0})", false, "", true},
        {R"({"serial":7,"acknowledged":0})", false, "", true},
        {R"({"serial":null})", false, "", true},
        {R"({"serial":"mine-1","acknowledged":0})", false, "mine-1", true},
        {R"({"serial":"MINE-1","acknowledged":0})", false, "MINE-1", false}, // this computer's own alert
        {R"({"serial":"MINE-1"})", false, "MINE-1", false},
        {R"({"serial":"MINE-1","acknowledged":1e19})", true, "MINE-1", false},
    };
    QJsonArray list;
    for (const Case &c : cases) {
        list.append(object(c.json));
    }
    // The whole table goes back as one server reply, in table order, so read[i] lines up with
    // cases[i].
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts"), 200,
                          QJsonDocument(QJsonObject{{QStringLiteral("alerts"), list}}).toJson());
    // runTask runs the client's coroutine to completion before the checks.
    const std::vector<FleetAlert> read = test::runTask(views.agent.fleet.fetchFleetAlertRecords(50));
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.json);
        // Equal to the direct reader's result, which shows that the client does not parse alerts a
        // second way.
        EXPECT_EQ(read[i], fleetAlert(c.json)); // the one reader
        EXPECT_EQ(read[i].acknowledged, c.acknowledged);
        EXPECT_EQ(read[i].serial, QString::fromUtf8(c.serial));
        EXPECT_EQ(isUnacknowledgedForeignAlert(read[i], mine), c.active);
    }
}

TEST(FleetAlertReading, KeysFallBackAndAnEmptyHandlerIsNoHandler)
{
    // An empty object still gets the title "Alert" and no handler.
    const FleetAlert empty = fleetAlert("{}");
    EXPECT_EQ(empty.title, QStringLiteral("Alert"));
    EXPECT_EQ(handledBy(empty), std::nullopt);
    const FleetAlert full =
        fleetAlert(R"({"severity":"critical","title":"Disk <b>Full</b>","message":"m","serial":"S1","category":"disk",)"
                   R"("created_at":"2026-12-13 08:00","id":17,"acknowledged_by":"Sam","bundle_id":""})");
    EXPECT_EQ(full.severity, VigilexAlert::Severity::critical);
    // The title is kept with its markup as sent; escaping is left to whatever shows it.
    EXPECT_EQ(full.title, QStringLiteral("Disk <b>Full</b>"));
    EXPECT_EQ(full.createdAt, QStringLiteral("2026-12-13 08:00"));
    EXPECT_EQ(full.id, 17);
    EXPECT_EQ(handledBy(full), QStringLiteral("Sam"));
    EXPECT_EQ(full.bundleId, QString());
    // An empty handler text, or a number in its place, counts as no handler.
    EXPECT_EQ(handledBy(fleetAlert(R"({"acknowledged_by":""})")), std::nullopt);
    EXPECT_EQ(handledBy(fleetAlert(R"({"acknowledged_by":5})")), std::nullopt);
}

TEST(FleetAlertActionsTest, OffersTheButtonsOfEachCase)
{
    // One id gets a catalogue name; every other id goes through capitalisedWords, which turns
    // "com.other.tool" into "Com.other.tool", since it has no spaces.
    const auto name = [](const QString &id) {
        return id == QLatin1String("com.quav.booth") ? QStringLiteral("QUAV Booth") : kit::capitalisedWords(id);
    };
    struct Case
    {
        const char *json;
        bool acknowledge;
        QString handled;
        std::optional<QString> restart;
        QString restartName;
        std::optional<QString> second;
        bool mute;
    };
    // The table shows the rules. A restart needs a serial and a valid bundle_id. For app_hung the
    // second restart uses the bundle_id; for memory it uses an id found in the message. Only
    // offline alerts with a serial offer a mute. A handler name replaces the Acknowledge button
    // with its label.
    const Case cases[] = {
        // app_hung with a bundle id: both Restart App buttons, the first named by the catalogue.
        {R"({"serial":"S1","category":"app_hung","bundle_id":"com.quav.booth"})",
         true,
         {},
         QStringLiteral("com.quav.booth"),
         QStringLiteral("QUAV Booth"),
         QStringLiteral("com.quav.booth"),
         false},
        // memory without bundle id: the id in the message, trailing punctuation trimmed.
        {R"({"serial":"S1","category":"memory","message":"Leak in com.acme.photo.Kiosk, restart it"})",
         true,
         {},
         std::nullopt,
         {},
         QStringLiteral("com.acme.photo.Kiosk"),
         false},
        {R"({"serial":"S1","category":"memory","message":"(com.acme.x)."})",
         true,
         {},
         std::nullopt,
         {},
         QStringLiteral("com.acme.x"),
         false},
        // An empty bundle_id text finds nothing, even with an id in the message.
        {R"({"serial":"S1","category":"app_hung","bundle_id":"","message":"com.acme.app hung"})",
         true,
         {},
         std::nullopt,
         {},
         std::nullopt,
         false},
        // No serial: no restart, no mute.
        {R"({"category":"app_hung","bundle_id":"com.quav.booth"})", true, {}, std::nullopt, {}, std::nullopt, false},
        {R"({"category":"offline"})", true, {}, std::nullopt, {}, std::nullopt, false},
        {R"({"serial":"S1","category":"offline"})", true, {}, std::nullopt, {}, std::nullopt, true},
        // An invalid identifier is never offered.
        {R"({"serial":"S1","category":"disk","bundle_id":"not an id; rm"})",
         true,
         {},
         std::nullopt,
         {},
         std::nullopt,
         false},
        // Handled: the label, not the button (only acknowledged_by decides).
        {R"({"serial":"S1","category":"disk","acknowledged":0,"acknowledged_by":"Sam & Co"})",
         false,
         QStringLiteral("Handled by Sam & Co"),
         std::nullopt,
         {},
         std::nullopt,
         false},
        {R"({"serial":"S1","category":"cpu","bundle_id":"com.other.tool"})",
         true,
         {},
         QStringLiteral("com.other.tool"),
         QStringLiteral("Com.other.tool"),
         std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        // The name function is called only for the restart id; the second restart button has no
        // name of its own.
        const FleetAlertActions actions = fleetAlertActions(fleetAlert(c.json), name);
        EXPECT_EQ(actions.offersAcknowledge, c.acknowledge) << c.json;
        EXPECT_EQ(actions.handledByText, c.handled) << c.json;
        EXPECT_EQ(actions.restartBundleId, c.restart) << c.json;
        EXPECT_EQ(actions.restartAppName, c.restartName) << c.json;
        EXPECT_EQ(actions.secondRestartBundleId, c.second) << c.json;
        EXPECT_EQ(actions.offersMute, c.mute) << c.json;
    }
    EXPECT_EQ(fleetCategoryText(QStringLiteral("app_hung")), QStringLiteral("App Hung"));
    EXPECT_EQ(fleetCategoryText(QString()), QString());
    // Text without a dotted identifier yields nothing.
    EXPECT_EQ(extractBundleId(QStringLiteral("nothing here")), std::nullopt);
}

// ---- Mutes and muted locations ----

TEST(AlertMutesTest, AOneHourMuteIsListedAtItsLastSecondAndGoneOneSecondLater)
{
    // A fixed start, so every age below is an exact number of seconds.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const std::vector<AlertSuppression> stored{
        {QStringLiteral("S1"), Duration::oneHour, start},
        {QStringLiteral("S2"), Duration::untilRecovery, start.addDays(-30)},
        {QStringLiteral("S3"), Duration::twentyFourHours, start.addSecs(-86401)},
    };
    // At 3600 s the one-hour mute still counts, since its end is included. The 24-hour mute
    // started 86401 s earlier, one second past its end, so it is gone. The mute until recovery
    // stays however old it is.
    auto at3600 = mutesInForce(stored, start.addSecs(3600));
    ASSERT_EQ(at3600.size(), 2u);
    EXPECT_EQ(at3600[0].serial, QStringLiteral("S1"));
    EXPECT_EQ(at3600[0].remainingText(start.addSecs(3600)), QStringLiteral("< 1 min left"));
    EXPECT_EQ(at3600[1].serial, QStringLiteral("S2"));
    const auto at3601 = mutesInForce(stored, start.addSecs(3601));
    ASSERT_EQ(at3601.size(), 1u);
    EXPECT_EQ(at3601[0].serial, QStringLiteral("S2"));

    LocationNotificationRule ending{QStringLiteral("LDN"), QString(), Duration::oneHour, start, {}};
    LocationNotificationRule forever{QStringLiteral("PAR"), QStringLiteral("Paris"), Duration::indefinitely, start, {}};
    LocationNotificationRule categoriesOnly{QStringLiteral("NYC"), QStringLiteral("New York"), {}, {}, {"cpu"}};
    // The rule with only disabled categories and no mute duration is not listed. Unlike a machine
    // mute, a location mute at exactly its end is dropped, as the last check here shows.
    const auto muted = mutedLocationRules({ending, forever, categoriesOnly}, start.addSecs(3599));
    ASSERT_EQ(muted.size(), 2u);
    // With no location name, the title falls back to the code.
    EXPECT_EQ(mutedLocationTitle(muted[0]), QStringLiteral("LDN")); // no name: the code
    EXPECT_EQ(mutedLocationStatus(muted[0], start.addSecs(3599)), QStringLiteral("< 1 min left"));
    EXPECT_EQ(mutedLocationStatus(muted[1], start), QStringLiteral("Muted until turned back on"));
    // A mute that ends exactly now is over.
    EXPECT_EQ(mutedLocationRules({ending}, start.addSecs(3600)).size(), 0u);
}

// ---- The location table ----

TEST(LocationRulesTest, DerivesOneEntryPerCodeNamedAfterItsFirstMachineInNameOrder)
{
    // An empty roster gives no locations at all.
    EXPECT_TRUE(deriveLocations({}).empty());

    const std::vector<RosterMachine> roster{
        alertMachine(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("C1"), QStringLiteral("charlie")),
        alertMachine(QStringLiteral("B"), QStringLiteral("b")),
        alertMachine(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("B1"), QStringLiteral("Bravo")),
        alertMachine(QStringLiteral("D"), QStringLiteral("d"), QStringLiteral("C1"), QStringLiteral("Renamed")),
        alertMachine(QStringLiteral("E"), QStringLiteral("e"), QStringLiteral("A1"), QStringLiteral("alpha")),
        alertMachine(QStringLiteral("F"), QStringLiteral("f"), QString(), QString()), // "" like no location
        alertMachine(QStringLiteral("G"), QStringLiteral("g"), QStringLiteral("X1"), QString()),
        alertMachine(QStringLiteral("H"), QStringLiteral("h"), QStringLiteral("X1"), QStringLiteral("Later Name")),
        alertMachine(QStringLiteral("I"), QStringLiteral("i"), QStringLiteral("B2"), QStringLiteral("Bravo")),
    };
    const std::vector<Location> locations = deriveLocations(roster);
    // Six entries: A1, B1, B2, C1, X1, and one for machines without a code. They sort by name
    // regardless of case: alpha, Bravo, Bravo, charlie, Fleet, Fleet. C1 takes the name of its
    // first machine in the roster, not the later name, and counts 2.
    ASSERT_EQ(locations.size(), 6u);
    EXPECT_EQ(locations[0], (Location{QStringLiteral("A1"), QStringLiteral("alpha"), 1}));
    EXPECT_EQ(locations[1].name, QStringLiteral("Bravo"));
    EXPECT_EQ(locations[2].name, QStringLiteral("Bravo"));
    EXPECT_NE(locations[1].code, locations[2].code);
    EXPECT_EQ(locations[3], (Location{QStringLiteral("C1"), QStringLiteral("charlie"), 2}));
    // The two "Fleet" entries: machines without a code (2) and a code whose first machine has no name.
    EXPECT_EQ(locations[4].name, QStringLiteral("Fleet"));
    EXPECT_EQ(locations[5].name, QStringLiteral("Fleet"));
    // The test does not fix the order of the two "Fleet" entries, so they are told apart by their
    // codes.
    const Location &noCode = locations[4].code.isEmpty() ? locations[4] : locations[5];
    const Location &unnamed = locations[4].code.isEmpty() ? locations[5] : locations[4];
    // B has no code and F's empty code counts as none: 2 machines.
    EXPECT_EQ(noCode.machineCount, 2);
    // X1's first machine has no location name, so it is called Fleet, although a later machine has
    // one.
    EXPECT_EQ(unnamed.code, QStringLiteral("X1"));
    // Machines without a location offer no mute or category controls.
    EXPECT_FALSE(LocationRulesModel::offersControls(noCode));
    EXPECT_TRUE(LocationRulesModel::offersControls(unnamed));

    EXPECT_EQ(machineCountText(1), QStringLiteral("1 machine"));
    EXPECT_EQ(machineCountText(2), QStringLiteral("2 machines"));
}

TEST(LocationRulesTest, ATogglesCreatesARuleAndTurningItBackDropsIt)
{
    test::TestHome home;
    test::ViewHarness views(home.path());
    FleetSettingsStore &store = views.agent.settings;
    const QDateTime now = views.agent.clock.now();
    LocationRulesModel model(store);
    model.loadRules();
    const Location london{QStringLiteral("LDN"), QStringLiteral("London"), 3};

    EXPECT_TRUE(model.isCategoryEnabled(london, VigilexAlert::Category::cpu));
    // Turning a category off creates a rule for the code and stores the location's current name
    // with it.
    model.toggleCategory(london, VigilexAlert::Category::cpu, false, now);
    EXPECT_FALSE(model.isCategoryEnabled(london, VigilexAlert::Category::cpu));
    ASSERT_TRUE(store.locationRule(QStringLiteral("LDN")));
    EXPECT_EQ(store.locationRule(QStringLiteral("LDN"))->locationName, QStringLiteral("London"));
    EXPECT_EQ(store.locationRule(QStringLiteral("LDN"))->disabledCategories, std::set<QString>{QStringLiteral("cpu")});

    // Muting keeps the categories; unmuting brings the same choices back.
    model.muteLocation(Location{QStringLiteral("LDN"), QStringLiteral("London Docklands"), 3}, Duration::oneHour, now);
    EXPECT_TRUE(model.isMuted(london, now.addSecs(60)));
    // 3600 s minus the 60 s since the mute leaves 3540 s, which is 59 min.
    EXPECT_EQ(model.statusText(london, now.addSecs(60)), QStringLiteral("59 min left"));
    EXPECT_EQ(store.locationRule(QStringLiteral("LDN"))->locationName, QStringLiteral("London Docklands"));
    model.unmuteLocation(london);
    EXPECT_FALSE(model.isMuted(london, now));
    EXPECT_FALSE(model.isCategoryEnabled(london, VigilexAlert::Category::cpu));

    model.toggleCategory(london, VigilexAlert::Category::cpu, true, now);
    EXPECT_TRUE(model.isCategoryEnabled(london, VigilexAlert::Category::cpu));
    // With the category back on and no mute, the rule holds nothing, so it is removed from the
    // store.
    EXPECT_FALSE(store.locationRule(QStringLiteral("LDN")));
    EXPECT_TRUE(model.rules().isEmpty());

    // Unmuting a location without a stored rule does nothing.
    model.unmuteLocation(london);
    EXPECT_TRUE(store.locationRules().empty());
}

// ---- The list model: in place, by key ----

VigilexAlert alert(VigilexAlert::Category category, const QString &serial, const QString &title, const QDateTime &at)
{
    VigilexAlert a;
    a.category = category;
    a.serial = serial;
    a.title = title;
    a.timestamp = at;
    a.severity = VigilexAlert::Severity::warning;
    return a;
}

TEST(AlertListModelTest, UpdatesInPlaceByKeyAndStaysStillWhenNothingChanged)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The model's clock always returns the same time, so no text ages during the test.
    AlertListModel model([at] { return at; });
    // The tester checks every signal against the model's contract and aborts at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto offline = [&](const QString &serial) {
        return alert(VigilexAlert::Category::offline, serial, serial + QStringLiteral(" — No Recent Data"), at);
    };
    model.setAlerts({offline("A"), offline("B"), offline("C")}, {fleetAlert(R"({"serial":"B","title":"T","id":1})")});
    // Three local alerts and one fleet alert: the fleet row comes after the local ones, at index
    // 3.
    ASSERT_EQ(model.rowCount(), 4);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    // A new evaluation: the same alerts with new ids.
    model.setAlerts({offline("A"), offline("B"), offline("C")}, {fleetAlert(R"({"serial":"B","title":"T","id":1})")});
    // Rows are matched by key, so an identical evaluation emits no signal of any kind.
    EXPECT_EQ(inserted.count() + removed.count() + changed.count() + reset.count() + layout.count(), 0);

    const QPersistentModelIndex fleetRow = model.index(3);
    // B leaves and N arrives at the front: one removal and one insertion, and the fleet row keeps
    // index 3.
    model.setAlerts({offline("N"), offline("A"), offline("C")}, {fleetAlert(R"({"serial":"B","title":"T","id":1})")});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(fleetRow.row(), 3);
    EXPECT_EQ(model.data(model.index(0), AlertListModel::SerialRole).toString(), QStringLiteral("N"));

    // A changed value of a kept row: only that row.
    model.setAlerts({offline("N"), offline("A"), offline("C")},
                    {fleetAlert(R"({"serial":"B","title":"T","id":1,"acknowledged_by":"Sam"})")});
    ASSERT_EQ(changed.count(), 1);
    // Only the fleet row's status changed, so only that one row is reported.
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 3);
    EXPECT_EQ(model.data(model.index(3), AlertListModel::StatusTextRole).toString(), QStringLiteral("Handled by Sam"));

    // Names come from the roster.
    EXPECT_EQ(model.data(model.index(3), AlertListModel::MachineRole).toString(), QStringLiteral("B"));
    // A roster change renames the machine in place with one more dataChanged, and no reset.
    model.setRoster({alertMachine(QStringLiteral("B"), QStringLiteral("Booth <1>"))});
    EXPECT_EQ(model.data(model.index(3), AlertListModel::MachineRole).toString(), QStringLiteral("Booth <1>"));
    EXPECT_EQ(changed.count(), 2);

    // A reorder of kept rows is one layout change, the persistent index following its row.
    model.setAlerts({offline("C"), offline("N"), offline("A")},
                    {fleetAlert(R"({"serial":"B","title":"T","id":1,"acknowledged_by":"Sam"})")});
    // Reordering kept rows is a single layout change, and the persistent index still finds the
    // fleet row at 3.
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(model.data(model.index(0), AlertListModel::SerialRole).toString(), QStringLiteral("C"));
    EXPECT_EQ(fleetRow.row(), 3);

    // Two alerts of one key are two rows.
    model.setAlerts(
        {}, {fleetAlert(R"({"serial":"B","title":"T","id":1})"), fleetAlert(R"({"serial":"B","title":"T","id":2})")});
    // The id tells two alerts with the same serial and title apart, so neither replaces the other.
    EXPECT_EQ(model.rowCount(), 2);
}

// ---- Fleet alerts in virtual time against the development fleet server ----

class FleetAlertsModelTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        // Only these two serials are in the roster; alerts from other machines are left out of the
        // model.
        views->roster.setMachines({alertMachine(QStringLiteral("C02-BOOTH"), QStringLiteral("Booth")),
                                   alertMachine(QStringLiteral("C02-ARRIVALS"), QStringLiteral("Arrivals"))});
    }

    // Posts through the client, so the alert is stored on the server as a machine would send it.
    void post(const QJsonObject &alert) { test::runTask(views->agent.fleet.postAlert(alert)); }
    // Counts list requests the server received, which is how the tests see each load.
    int fetches() const { return server.count(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts")); }

    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
};

TEST_F(FleetAlertsModelTest, LoadsAtOnceAndEvery15SecondsWhileShownAndNeverAfter)
{
    post(object(R"({"serial":"C02-BOOTH","severity":"warning","category":"disk","title":"Disk"})"));
    post(object(R"({"serial":"NOT-IN-ROSTER","category":"disk","title":"Elsewhere"})"));
    FleetAlertsModel model(views->agent.fleet, views->agent.clock, views->roster, views->agent.context.serial);
    model.start();
    // start begins the first load at once, without waiting for the first 15 s.
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return model.hasLoaded(); }));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(fetches(), 1);
    ASSERT_EQ(model.alerts().size(), 1u); // the machine outside the roster is left out
    EXPECT_EQ(model.activeAlerts().size(), 1u);

    views->agent.clock.advance(14s);
    // 14 s after the load: no second fetch yet; the next one falls at 15 s.
    EXPECT_EQ(fetches(), 1);
    views->agent.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return fetches() == 2 && !model.isLoading(); }));
    views->agent.clock.advance(15s);
    ASSERT_TRUE(test::waitUntil([&] { return fetches() == 3 && !model.isLoading(); }));

    model.stop();
    views->agent.clock.advance(60s);
    QCoreApplication::processEvents();
    // After stop, 60 s of virtual time, four periods, bring no further fetch.
    EXPECT_EQ(fetches(), 3);
    EXPECT_FALSE(model.isRunning());
}

TEST_F(FleetAlertsModelTest, AHeldReplyIsDroppedAndAFailureKeepsTheList)
{
    post(object(R"({"serial":"C02-BOOTH","category":"app_hung","title":"Hung","bundle_id":"com.quav.booth"})"));
    FleetAlertsModel model(views->agent.fleet, views->agent.clock, views->roster, views->agent.context.serial);
    // The first load's reply is held and names an alert that the second load no longer lists.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts"), 200,
                          R"({"alerts":[{"serial":"C02-BOOTH","title":"Stale","id":99}]})", {}, 400ms);
    QCoro::Task<> held = model.load();
    ASSERT_TRUE(test::waitUntil([&] { return fetches() == 1; }));
    // The second load finishes first and sets the list.
    test::runTask(model.load());
    ASSERT_EQ(model.alerts().size(), 1u);
    EXPECT_EQ(model.alerts().front().title, QStringLiteral("Hung"));
    QSignalSpy changed(&model, &FleetAlertsModel::changed);
    test::runTask(std::move(held)); // the held reply arrives and is dropped
    // The late reply belongs to an older load, so it changes nothing and emits nothing.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.alerts().front().title, QStringLiteral("Hung"));

    // A failed load keeps the list and says the server could not be reached.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts"), 500, R"({"error":"down"})");
    // The scripted 500 answers this one load only; the list stays as it was and an error is set.
    test::runTask(model.load());
    EXPECT_EQ(model.alerts().size(), 1u);
    EXPECT_FALSE(model.lastError().isEmpty());
    test::runTask(model.load());
    // The next successful load clears the error.
    EXPECT_TRUE(model.lastError().isEmpty());
}

TEST_F(FleetAlertsModelTest, AcknowledgesRestartsAndSendsNothingWithoutAnId)
{
    post(object(R"({"serial":"C02-BOOTH","category":"app_hung","title":"Hung","bundle_id":"com.quav.booth"})"));
    FleetAlertsModel model(views->agent.fleet, views->agent.clock, views->roster, views->agent.context.serial);
    test::runTask(model.load());
    ASSERT_EQ(model.activeAlerts().size(), 1u);
    const qint64 id = model.alerts().front().id;
    ASSERT_GT(id, 0);

    // No id: nothing sent, an error said.
    test::runTask(model.acknowledge(0));
    EXPECT_EQ(server.count(QStringLiteral("PUT"), QStringLiteral("/api/device_alert")), 0);
    EXPECT_EQ(model.feedback().text(), QStringLiteral("Acknowledge failed: alert has no id"));
    EXPECT_TRUE(model.feedback().isError());

    // Restart App queues the command with its bundle id; the button is busy meanwhile.
    auto restart =
        model.restartApp(QStringLiteral("C02-BOOTH"), QStringLiteral("com.quav.booth"), QStringLiteral("QUAV Booth"));
    // The restart key (serial and bundle id) is busy while the request runs and is free again
    // afterwards.
    EXPECT_TRUE(
        model.isBusy(FleetAlertsModel::restartKey(QStringLiteral("C02-BOOTH"), QStringLiteral("com.quav.booth"))));
    test::runTask(std::move(restart));
    const auto commands = server.commands(QStringLiteral("C02-BOOTH"));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, QStringLiteral("restart_app"));
    // The bundle id reaches the server as a command parameter.
    EXPECT_EQ(commands[0].params->value(QStringLiteral("bundle_id")), QStringLiteral("com.quav.booth"));
    EXPECT_EQ(model.feedback().text(), QStringLiteral("Restart queued for QUAV Booth"));
    EXPECT_FALSE(
        model.isBusy(FleetAlertsModel::restartKey(QStringLiteral("C02-BOOTH"), QStringLiteral("com.quav.booth"))));

    // Acknowledge: the alert leaves the active list after the reload; the banner clears 4 s later.
    test::runTask(model.acknowledge(id));
    EXPECT_EQ(model.feedback().text(), QStringLiteral("Alert acknowledged"));
    // The reload after acknowledging keeps the alert in the full list, now handled, but drops it
    // from the active list.
    EXPECT_TRUE(model.activeAlerts().empty());
    ASSERT_EQ(model.alerts().size(), 1u);
    EXPECT_TRUE(handledBy(model.alerts().front()).has_value());
    views->agent.clock.advance(3s);
    // 3 s later the banner is still shown; it clears once 4 s have passed.
    EXPECT_EQ(model.feedback().text(), QStringLiteral("Alert acknowledged"));
    views->agent.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return model.feedback().text().isEmpty(); }));

    // A failure is said with the server's words.
    server.scriptResponse(QStringLiteral("PUT"), QStringLiteral("/api/device_alert"), 500, R"({"error":"nope"})");
    test::runTask(model.acknowledge(id));
    // The server's error text follows the fixed prefix.
    EXPECT_TRUE(model.feedback().text().startsWith(QStringLiteral("Acknowledge failed: ")));
    EXPECT_TRUE(model.feedback().isError());
}

TEST_F(FleetAlertsModelTest, AnActionThatFailsAfterThePageWentAwayIsStillLogged)
{
    post(object(R"({"serial":"C02-BOOTH","category":"app_hung","title":"Hung","bundle_id":"com.quav.booth"})"));
    auto model = std::make_unique<FleetAlertsModel>(views->agent.fleet, views->agent.clock, views->roster,
                                                    views->agent.context.serial);
    test::runTask(model->load());
    ASSERT_EQ(model->alerts().size(), 1u);
    const qint64 id = model->alerts().front().id;
    test::LogCapture log;
    // Both replies are held for 200 ms, so the model is destroyed before either answer arrives.
    server.scriptResponse(QStringLiteral("PUT"), QStringLiteral("/api/device_alert"), 500, R"({"error":"nope"})", {},
                          200ms);
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("/api/device_command"), 500, R"({"error":"no"})", {},
                          200ms);
    QCoro::Task<> acknowledging = model->acknowledge(id);
    QCoro::Task<> restarting =
        model->restartApp(QStringLiteral("C02-BOOTH"), QStringLiteral("com.quav.booth"), QStringLiteral("QUAV Booth"));
    model.reset(); // the page closes while both requests are on their way
    test::runTask(std::move(acknowledging));
    test::runTask(std::move(restarting));
    // Each failure is logged exactly once, with the alert id or with the bundle id and serial in
    // its text.
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to acknowledge fleet alert %1: ").arg(id)), 1);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Failed to queue restart_app for com.quav.booth on C02-BOOTH: ")),
              1);
    for (const test::LogCapture::Line &line : log.lines) {
        // Every captured line is an error in the general category.
        EXPECT_EQ(line.category, QStringLiteral("general"));
        EXPECT_EQ(line.level, LogLevel::Error);
    }
}

// ---- The page on screen ----

class AlertsViewTest : public FleetAlertsModelTest
{
protected:
    // The page in a shown window, its first fleet list loaded.
    AlertsView *showPage()
    {
        page = new AlertsView(views->environment());
        // The window must be exposed, and the first load finished, before the widgets are checked.
        window = test::shownWindow(page);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(page->fleetModel().isRunning());
        EXPECT_TRUE(test::waitUntil([this] { return fetches() >= 1 && !page->fleetModel().isLoading(); }));
        // Lets pending layout and updates run, so visibility checks see the final state.
        test::settle();
        return page;
    }

    AlertsView *page = nullptr;
    std::unique_ptr<QWidget> window;
};

TEST_F(AlertsViewTest, TheFleetTabShowsTheActionsOfItsAlertAtOnceAndAcknowledges)
{
    post(object(R"({"serial":"C02-BOOTH","severity":"warning","category":"disk","title":"Disk almost full"})"));
    showPage();
    ASSERT_EQ(page->fleetList().rowCount(), 1);
    page->selectTab(AlertTab::fleet);
    auto *acknowledge = test::child<QPushButton>(page, QStringLiteral("fleetAcknowledge"));
    ASSERT_TRUE(acknowledge->isVisible());

    QTest::mouseClick(acknowledge, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return !page->fleetModel().feedback().isEmpty(); }));
    EXPECT_EQ(page->fleetModel().feedback().text(), QStringLiteral("Alert acknowledged"));
    EXPECT_EQ(server.count(QStringLiteral("PUT"), QStringLiteral("/api/device_alert")), 1);
    // The server has stored the acknowledgement as 1.
    EXPECT_EQ(server.alerts().first().toObject().value(QLatin1String("acknowledged")).toInt(), 1);
    test::settle();
    // Once the alert is handled, the Acknowledge button is hidden and the handled-by label takes
    // its place.
    EXPECT_FALSE(acknowledge->isVisible()); // handled now: who handled it instead
    EXPECT_TRUE(test::child<QLabel>(page, QStringLiteral("fleetHandledBy"))->isVisible());
}

TEST_F(AlertsViewTest, TheMuteMenuMutesTheMachineOfTheRowItWasOpenedFor)
{
    post(object(R"({"serial":"C02-BOOTH","category":"offline","title":"Booth offline"})"));
    post(object(R"({"serial":"C02-ARRIVALS","category":"offline","title":"Arrivals offline"})"));
    showPage();
    ASSERT_EQ(page->fleetList().rowCount(), 2);
    page->selectTab(AlertTab::fleet);
    auto *list = test::child<QListView>(page, QStringLiteral("fleetList"));
    // The menu is opened for row 0, and its serial is remembered to check the mute's target.
    list->setCurrentIndex(page->fleetList().index(0));
    const QString openedFor = page->fleetList().data(page->fleetList().index(0), AlertListModel::SerialRole).toString();
    const QString other = page->fleetList().data(page->fleetList().index(1), AlertListModel::SerialRole).toString();

    QMenu *menu = test::child<QToolButton>(page, QStringLiteral("fleetMute"))->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    // While the menu is open the list moves on (a reload, a click elsewhere): the menu's row stays.
    list->setCurrentIndex(page->fleetList().index(1));
    // The first menu entry mutes for one hour.
    menu->actions().first()->trigger();
    menu->hide();

    const std::vector<AlertSuppression> mutes = views->agent.settings.suppressions();
    ASSERT_EQ(mutes.size(), 1u);
    EXPECT_EQ(mutes.front().serial, openedFor);
    EXPECT_NE(mutes.front().serial, other);
    EXPECT_EQ(mutes.front().duration, Duration::oneHour);
}

TEST_F(AlertsViewTest, TheMutedRowsAreUpdatedInPlaceSoAFocusedUnmuteButtonKeepsItsFocus)
{
    auto &clock = views->agent.clock;
    views->alertService.suppress(QStringLiteral("C02-BOOTH"), Duration::oneHour);
    views->alertService.suppress(QStringLiteral("C02-ARRIVALS"), Duration::indefinitely);
    LocationNotificationRule london;
    london.locationCode = QStringLiteral("LDN");
    london.locationName = QStringLiteral("London");
    london.mutedDuration = Duration::oneHour;
    london.mutedAt = clock.now();
    views->agent.settings.upsertLocationRule(london);
    // 30 s into a one-hour mute leaves 3570 s, which shows as 59 min, since the seconds are
    // dropped.
    views->agent.clock.advance(30s); // both mutes have 59 min 30 s left
    showPage();
    page->selectTab(AlertTab::fleet);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    const auto unmuteButton = [this](const QString &name, const QString &spoken) -> QPushButton * {
        for (QPushButton *button : page->findChildren<QPushButton *>(name)) {
            if (button->accessibleName() == spoken) {
                return button;
            }
        }
        return nullptr;
    };
    // Buttons are found by their spoken names, since both machine buttons share one object name.
    const QPointer<QPushButton> booth = unmuteButton(QStringLiteral("unmuteMachine"), QStringLiteral("Unmute Booth"));
    const QPointer<QPushButton> place = unmuteButton(QStringLiteral("unmuteLocation"), QStringLiteral("Unmute London"));
    ASSERT_TRUE(booth);
    ASSERT_TRUE(place);
    const QPointer<QLabel> boothLeft =
        booth->parentWidget()->findChild<QLabel *>(QStringLiteral("mutedMachineRemaining"));
    ASSERT_TRUE(boothLeft);
    EXPECT_EQ(boothLeft->text(), QStringLiteral("59 min left"));
    booth->setFocus(Qt::TabFocusReason);
    // Focus is placed on the button so the test can see whether later updates replace the widget.
    ASSERT_EQ(QApplication::focusWidget(), booth.data());

    // A fleet load, then the minute tick (and the loads up to it): the same rows, their texts aged.
    clock.advance(15s);
    ASSERT_TRUE(test::waitUntil([this] { return fetches() == 2 && !page->fleetModel().isLoading(); }));
    test::settle();
    ASSERT_TRUE(booth) << "the focused Unmute button was deleted by a fleet load";
    EXPECT_EQ(QApplication::focusWidget(), booth.data());
    // 90 s in total leaves 3510 s, so both texts step to 58 min.
    clock.advance(45s);
    ASSERT_TRUE(test::waitUntil([this] { return fetches() >= 3 && !page->fleetModel().isLoading(); }));
    test::settle();
    ASSERT_TRUE(booth) << "the focused Unmute button was deleted by the minute tick";
    ASSERT_TRUE(place && boothLeft);
    EXPECT_EQ(QApplication::focusWidget(), booth.data());
    EXPECT_EQ(boothLeft->text(), QStringLiteral("58 min left"));
    auto *placeLeft = place->parentWidget()->findChild<QLabel *>(QStringLiteral("mutedLocationStatus"));
    ASSERT_NE(placeLeft, nullptr);
    EXPECT_EQ(placeLeft->text(), QStringLiteral("58 min left"));
    // Two machine rows and one location row: the updates added no duplicates.
    EXPECT_EQ(page->findChildren<QPushButton *>(QStringLiteral("unmuteMachine")).size(), 2);
    EXPECT_EQ(page->findChildren<QPushButton *>(QStringLiteral("unmuteLocation")).size(), 1);

    // Unmuting takes its row away; the others stay.
    QTest::mouseClick(place, Qt::LeftButton);
    test::settle();
    // Unmuting deletes that row's widgets, and with no muted location left the whole section is
    // hidden.
    EXPECT_FALSE(place);
    EXPECT_TRUE(booth);
    EXPECT_FALSE(test::child<QWidget>(page, QStringLiteral("mutedLocations"))->isVisibleTo(page));
}

TEST_F(AlertsViewTest, ALongAlertCanBeReadWholeInItsToolTipAndBySpeech)
{
    const QString title = QStringLiteral("Kiosk application stopped responding on the arrivals hall screen <again>");
    // The message is six repeated sentences long, so it cannot fit on a row and must be readable
    // in full elsewhere.
    const QString message = QString(QStringLiteral("The application did not answer for a long while. ")).repeated(6) +
                            QStringLiteral("END");
    post(QJsonObject{{QStringLiteral("serial"), QStringLiteral("C02-BOOTH")},
                     {QStringLiteral("category"), QStringLiteral("app_hung")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("message"), message}});
    showPage();
    ASSERT_EQ(page->fleetList().rowCount(), 1);
    const QModelIndex row = page->fleetList().index(0);
    const QString tip = row.data(Qt::ToolTipRole).toString();
    const QString shown = test::shownToolTip(tip);
    EXPECT_TRUE(shown.contains(title)) << tip.toStdString();
    // The shown tooltip may rewrap the message, so both sides are compared after whitespace is
    // simplified.
    EXPECT_TRUE(shown.simplified().contains(message.simplified())) << tip.toStdString();
    const QString spoken = row.data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.contains(title));
    // The accessible text holds the title and message exactly as sent.
    EXPECT_TRUE(spoken.contains(message));
}

TEST_F(AlertsViewTest, AFailedLoadSaysWhetherAListWasEverLoaded)
{
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts"), 500, R"({"error":"down"})");
    showPage();
    page->selectTab(AlertTab::fleet);
    // Taken from the failed first load; the same scripted error later gives the same text.
    const QString error = page->fleetModel().lastError();
    ASSERT_FALSE(error.isEmpty());
    auto *line = test::child<QLabel>(page, QStringLiteral("fleetUnreachable"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(
        line->text(),
        QStringLiteral("The fleet server could not be reached; no fleet alerts could be loaded. (%1)").arg(error));
    // No list was loaded: nothing claims there are no alerts.
    EXPECT_FALSE(test::child<QWidget>(page, QStringLiteral("fleetEmpty"))->isVisible());

    test::runTask(page->fleetModel().load());
    test::settle();
    // A successful empty load shows the empty state.
    EXPECT_TRUE(test::child<QWidget>(page, QStringLiteral("fleetEmpty"))->isVisible());
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts"), 500, R"({"error":"down"})");
    test::runTask(page->fleetModel().load());
    test::settle();
    // A later failure keeps that state and says that the last list is shown.
    EXPECT_EQ(line->text(),
              QStringLiteral("The fleet server could not be reached; showing the last list. (%1)").arg(error));
    EXPECT_TRUE(test::child<QWidget>(page, QStringLiteral("fleetEmpty"))->isVisible());
}

TEST(AlertsViewUnpaired, AFailedLoadOfAnUnpairedComputerSaysNotPaired)
{
    test::TestHome home;
    FleetDevServer server;
    ASSERT_GT(server.start(), 0);
    test::ViewHarness views(home.path(), server.baseUrl());
    // The computer is never paired here, and the server answers 401, which the model reports as
    // not paired.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("/api/fleet_alerts"), 401,
                          R"({"error":"unauthorized"})");
    FleetAlertsModel model(views.agent.fleet, views.agent.clock, views.roster, views.agent.context.serial);
    test::runTask(model.load());
    ASSERT_FALSE(model.lastError().isEmpty());
    EXPECT_TRUE(model.lastErrorIsNotPaired());
    // Not paired takes priority over the loaded state in the text.
    EXPECT_EQ(unreachableText(model.lastError(), model.hasLoaded(), model.lastErrorIsNotPaired()),
              QStringLiteral("This computer is not paired with the fleet server; no fleet alerts could be loaded. (%1)")
                  .arg(model.lastError()));
}

TEST_F(AlertsViewTest, TheLocationSheetLeavesNothingOfAnOldCardBehind)
{
    views->roster.setMachines({alertMachine(QStringLiteral("C02-BOOTH"), QStringLiteral("Booth"), QStringLiteral("LDN"),
                                            QStringLiteral("London")),
                               alertMachine(QStringLiteral("C02-ARRIVALS"), QStringLiteral("Arrivals"),
                                            QStringLiteral("LDN"), QStringLiteral("London"))});
    Clock &clock = views->agent.clock;
    auto *sheet = new LocationNotificationsView(views->agent.settings, views->roster, [&clock] { return clock.now(); });
    auto window = test::shownWindow(sheet);
    QWidget *card = sheet->card(QStringLiteral("LDN"));
    ASSERT_NE(card, nullptr);
    // Mutes, unmutes and mutes again, so the card is rebuilt through both states.
    for (int round = 0; round < 2; ++round) {
        QMenu *menu = test::child<QToolButton>(card, QStringLiteral("muteLocation"))->menu();
        ASSERT_NE(menu, nullptr);
        menu->actions().first()->trigger(); // mute for an hour
        test::settle();
        ASSERT_NE(card->findChild<QPushButton *>(QStringLiteral("unmuteLocation")), nullptr);
        if (round == 0) {
            QTest::mouseClick(test::child<QPushButton>(card, QStringLiteral("unmuteLocation")), Qt::LeftButton);
            test::settle();
        }
    }
    // The card reads its location once: one name, one count, one status.
    EXPECT_EQ(card->findChildren<QLabel *>(QStringLiteral("locationName")).size(), 1);
    EXPECT_EQ(card->findChildren<QLabel *>(QStringLiteral("machineCount")).size(), 1);
    EXPECT_EQ(card->findChildren<QLabel *>(QStringLiteral("muteStatus")).size(), 1);
    // While muted, the card offers an unmute button in place of the mute menu.
    EXPECT_EQ(card->findChildren<QToolButton *>(QStringLiteral("muteLocation")).size(), 0);
}

} // namespace
} // namespace vigilex
