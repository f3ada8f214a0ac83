/*
 * Tests for the machine roster: the provider that merges the fleet server's machine list with this
 * computer's own entry, the list model that presents it to views, and the catalogue that names app
 * bundle identifiers. RosterProviderTest starts the development server, pairs a view harness with
 * it and registers two machines before each test. Each test then runs refresh to completion with
 * runTask, or first scripts one reply for the fleet_machines GET to stage errors, duplicates or
 * this computer's own entry. RosterListModelTest drives the model through setMachines alone, with
 * a fatal item-model tester checking every signal it emits. The two serialsOf helpers turn either
 * the provider's vector or the model's rows into a string list, so orders compare in one
 * assertion.
 */
#include "agent/apps/FleetAppDirectory.h"
#include "console/base/ReportingHealth.h"
#include "console/kit/CapitalisedWords.h"
#include "console/roster/KnownAppCatalogue.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/roster/RosterListModel.h"
#include "records/FleetDataRecords.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

namespace vigilex {
namespace {

using devserver::FleetDevServer;

// Keeps the vector's order, so a test can check the provider's sort with a single QStringList
// comparison.
QStringList serialsOf(const std::vector<RosterMachine> &machines)
{
    QStringList serials;
    for (const RosterMachine &rosterEntry : machines) {
        serials << rosterEntry.serialNumber;
    }
    return serials;
}

// Reads SerialRole row by row from row 0, giving the order the views see rather than the
// provider's vector.
QStringList serialsOf(const RosterListModel &model)
{
    QStringList serials;
    for (int row = 0; row < model.rowCount(); ++row) {
        serials << model.data(model.index(row), RosterListModel::SerialRole).toString();
    }
    return serials;
}

// Sets only the serial and the name. An empty location leaves locationCode as constructed instead
// of assigning an empty string.
RosterMachine rosterEntry(const QString &serial, const QString &name, const QString &location = {})
{
    RosterMachine entry;
    entry.serialNumber = serial;
    entry.displayName = name;
    if (!location.isEmpty()) {
        entry.locationCode = location;
    }
    return entry;
}

// capitalisedWords lowercases each word and capitalises its first letter, keeping every run of
// spaces as it is. nameFromBundleId keeps only the part after the last dot and capitalises it the
// same way, so "lightroomCC" becomes "Lightroomcc". An identifier ending in a dot has nothing
// after it and gives an empty name.
TEST(KnownAppNames, WordsAndBundleIdentifiersAreCapitalisedOneWay)
{
    const std::pair<QString, QString> words[] = {
        {QStringLiteral("GOOGLE chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("  two  spaces "), QStringLiteral("  Two  Spaces ")},
        {QString(), QString()},
    };
    for (const auto &[text, expected] : words) {
        EXPECT_EQ(kit::capitalisedWords(text), expected) << text.toStdString();
    }
    const std::pair<QString, QString> ids[] = {
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")},
        {QStringLiteral("com.adobe.lightroomCC"), QStringLiteral("Lightroomcc")},
        {QStringLiteral("photoshop"), QStringLiteral("Photoshop")},
        {QStringLiteral("com.example."), QString()},
    };
    for (const auto &[id, expected] : ids) {
        EXPECT_EQ(KnownAppCatalogue::nameFromBundleId(id), expected) << id.toStdString();
    }
}

// The roster against the development fleet server, through a paired fleet client.
class RosterProviderTest : public test::HomeTest
{
protected:
    // The harness needs the base URL, which is known only after start returns a port above zero.
    // "booth" is registered in lowercase so that sorting must ignore case, and "Arrivals" has no
    // location name or address.
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
        server.registerMachine({QStringLiteral("C02-BOOTH"),
                                {},
                                QStringLiteral("booth"),
                                QStringLiteral("LDN"),
                                QStringLiteral("London"),
                                QStringLiteral("10.0.0.7")});
        server.registerMachine(
            {QStringLiteral("C02-ARRIVALS"), {}, QStringLiteral("Arrivals"), QStringLiteral("LDN"), {}, {}});
    }

    // Declared before views, so the harness is destroyed first while the server it talks to is
    // still up.
    FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
};

TEST_F(RosterProviderTest, ListsTheServersMachinesInAStableOrderWithThisComputerAlwaysPresent)
{
    MachineRosterProvider &roster = views->roster;
    // Before any refresh: only this computer, from local data.
    EXPECT_EQ(serialsOf(roster.machines()), QStringList{QStringLiteral("TEST-SERIAL-0001")});

    // Attached after the initial check, so it counts only changes caused by the refreshes below.
    QSignalSpy changed(&roster, &MachineRosterProvider::machinesChanged);
    // Sorting ignoring case gives "Arrivals" < "booth" < "This Test Computer", which is the
    // expected order of serials.
    test::runTask(roster.refresh());
    // By name, case-insensitively; this computer ("This Test Computer") among them by its name.
    EXPECT_EQ(serialsOf(roster.machines()), (QStringList{QStringLiteral("C02-ARRIVALS"), QStringLiteral("C02-BOOTH"),
                                                         QStringLiteral("TEST-SERIAL-0001")}));
    // One refresh that changes the list emits exactly one machinesChanged.
    EXPECT_EQ(changed.count(), 1);
    const RosterMachine *booth = roster.machine(QStringLiteral("C02-BOOTH"));
    ASSERT_NE(booth, nullptr);
    EXPECT_EQ(booth->locationName, QStringLiteral("London"));
    EXPECT_EQ(booth->ipAddress, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(roster.displayName(QStringLiteral("C02-BOOTH")), QStringLiteral("booth"));
    // A serial not in the roster falls back to the serial itself as its display name.
    EXPECT_EQ(roster.displayName(QStringLiteral("UNKNOWN-1")), QStringLiteral("UNKNOWN-1"));
    // One refresh makes exactly one GET of fleet_machines.
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("fleet_machines")), 1);
    // The request went out with the paired key.
    EXPECT_FALSE(server.received().back().headers.value(QStringLiteral("x-fleet-key")).isEmpty());

    // The same list twice: one change signal. (Every request this computer makes counts as its check-in
    // on the server, so the live list may move by a second between two refreshes; a fixed reply stands in.)
    const QByteArray fixed =
        R"({"machines":[{"serial":"C02-BOOTH","display_name":"booth","last_check_in":"2026-12-01T10:00:00Z"}]})";
    // The first round shrinks the list from three entries to two and emits a change; the second
    // returns the same list and must emit nothing.
    for (int round = 0; round < 2; ++round) {
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_machines"), 200, fixed);
        test::runTask(roster.refresh());
    }
    EXPECT_EQ(serialsOf(roster.machines()),
              (QStringList{QStringLiteral("C02-BOOTH"), QStringLiteral("TEST-SERIAL-0001")}));
    // Two in total: one from the first refresh above and one from the first scripted round.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(roster.lastError().isEmpty());
}

// Three bad replies are tried in turn: a server error, a body that is not JSON, and an entry
// without a serial. Each must leave the machines exactly as before, set lastError and emit no
// change, and refresh still completes without throwing.
TEST_F(RosterProviderTest, AFailedRefreshKeepsThePreviousEntries)
{
    MachineRosterProvider &roster = views->roster;
    test::runTask(roster.refresh());
    const std::vector<RosterMachine> before = roster.machines();
    // The two registered machines plus this computer.
    ASSERT_EQ(before.size(), 3u);
    QSignalSpy changed(&roster, &MachineRosterProvider::machinesChanged);

    // The third reply shows that one entry without a serial rejects the whole reply; it is not
    // just skipped while the rest is applied.
    for (const auto &[status, body] : std::vector<std::pair<int, QByteArray>>{
             {500, R"({"error":"database down"})"},
             {200, "not json"},
             {200, R"({"machines":[{"display_name":"no serial"}]})"},
         }) {
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_machines"), status, body);
        test::runTask(roster.refresh()); // returns normally
        EXPECT_EQ(roster.machines(), before) << status << " " << body.toStdString();
        EXPECT_FALSE(roster.lastError().isEmpty());
    }
    EXPECT_EQ(changed.count(), 0);
    // The refreshing flag is cleared on failure as well as on success.
    EXPECT_FALSE(roster.isRefreshing());
}

// A list set by hand while a refresh is in flight wins. The late reply is discarded, and this
// computer's entry is still added to the hand-set list.
TEST_F(RosterProviderTest, AReplyOverTakenByANewerListIsDropped)
{
    MachineRosterProvider &roster = views->roster;
    // Started but not awaited, so the request is still outstanding when setMachines runs.
    QCoro::Task<> pending = roster.refresh(); // on its way
    EXPECT_TRUE(roster.isRefreshing());
    roster.setMachines({rosterEntry(QStringLiteral("NEWER"), QStringLiteral("Newer list"))});
    // Only now is the old reply delivered and dropped.
    test::runTask(std::move(pending));
    EXPECT_EQ(serialsOf(roster.machines()), (QStringList{QStringLiteral("NEWER"), QStringLiteral("TEST-SERIAL-0001")}));
    EXPECT_FALSE(roster.isRefreshing());
}

// The first entry by sorted name is kept, not the first the server sent. "Alpha" sorts before
// "Bravo", so the later entry's name and its LDN location survive.
TEST_F(RosterProviderTest, ASerialListedTwiceKeepsItsFirstEntryInRosterOrder)
{
    MachineRosterProvider &roster = views->roster;
    // Sorted by name, "Alpha" comes first, though the server sent it last.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_machines"), 200,
                          R"({"machines":[{"serial":"C02-TWICE","display_name":"Bravo","location_code":"PAR"},
                                          {"serial":"C02-OTHER","display_name":"Charlie"},
                                          {"serial":"C02-TWICE","display_name":"Alpha","location_code":"LDN"}]})");
    test::runTask(roster.refresh());
    // C02-TWICE sorts first as "Alpha", then "Charlie", then "This Test Computer".
    EXPECT_EQ(serialsOf(roster.machines()), (QStringList{QStringLiteral("C02-TWICE"), QStringLiteral("C02-OTHER"),
                                                         QStringLiteral("TEST-SERIAL-0001")}));
    const RosterMachine *twice = roster.machine(QStringLiteral("C02-TWICE"));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->displayName, QStringLiteral("Alpha"));
    EXPECT_EQ(twice->locationCode, QStringLiteral("LDN"));
    EXPECT_EQ(roster.displayName(QStringLiteral("C02-TWICE")), QStringLiteral("Alpha"));
}

// When the server's entry for this computer has no display_name or an empty one, the local name is
// used, and a non-empty server name is used as sent. Each reply lists only this computer, and the
// count of one shows the local entry is merged into it rather than added beside it.
TEST_F(RosterProviderTest, ThisComputerListedWithoutANameKeepsItsLocalName)
{
    struct Case
    {
        const char *what;
        QByteArray body;
        QString name;
    };
    const Case cases[] = {
        {"no display name", R"({"machines":[{"serial":"TEST-SERIAL-0001","location_code":"LDN"}]})",
         QStringLiteral("This Test Computer")},
        {"an empty one", R"({"machines":[{"serial":"TEST-SERIAL-0001","display_name":""}]})",
         QStringLiteral("This Test Computer")},
        {"a name of its own", R"({"machines":[{"serial":"TEST-SERIAL-0001","display_name":"Front Desk"}]})",
         QStringLiteral("Front Desk")},
    };
    for (const Case &c : cases) {
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_machines"), 200, c.body);
        test::runTask(views->roster.refresh());
        const RosterMachine *self = views->roster.machine(QStringLiteral("TEST-SERIAL-0001"));
        ASSERT_NE(self, nullptr) << c.what;
        EXPECT_EQ(self->displayName, c.name) << c.what;
        // One entry, not two: the server's entry and the local one are the same machine.
        EXPECT_EQ(views->roster.machines().size(), 1u) << c.what;
    }
    // The server's other fields stand.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_machines"), 200, cases[0].body);
    test::runTask(views->roster.refresh());
    EXPECT_EQ(views->roster.machine(QStringLiteral("TEST-SERIAL-0001"))->locationCode, QStringLiteral("LDN"));
}

TEST_F(RosterProviderTest, ThisComputerHeardFromButNeverNamedIsShownByItsLocalName)
{
    // This computer checks in (its command poll) and so joins the server's roster, with no name given there.
    const QString self = views->agent.context.serial;
    // The command poll counts as a check-in, so the server lists this computer with an empty name.
    test::runTask(views->agent.fleet.pollCommands(self));
    const auto known = server.machines();
    const auto listed = std::find_if(known.begin(), known.end(), [&](const auto &m) { return m.serial == self; });
    ASSERT_NE(listed, known.end());
    EXPECT_TRUE(listed->displayName.isEmpty());

    // The server's roster carries no name for it ...
    const QJsonDocument wire =
        QJsonDocument::fromJson(test::runTask(views->agent.fleet.getData(QStringLiteral("fleet_machines"))));
    QJsonObject entry;
    for (const QJsonValue &machine : wire.object().value(QLatin1String("machines")).toArray()) {
        if (machine.toObject().value(QLatin1String("serial")).toString() == self) {
            entry = machine.toObject();
        }
    }
    ASSERT_FALSE(entry.isEmpty());
    const QJsonValue name = entry.value(QLatin1String("display_name"));
    EXPECT_TRUE(name.isUndefined() || name.isNull()) << name.toVariant().toString().toStdString();

    // ... so the console names it as this computer names itself, not by its serial.
    test::runTask(views->roster.refresh());
    const RosterMachine *machine = views->roster.machine(self);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->displayName, QStringLiteral("This Test Computer"));
    EXPECT_EQ(views->roster.displayName(self), QStringLiteral("This Test Computer"));
    // The two registered machines plus this computer, once.
    EXPECT_EQ(views->roster.machines().size(), 3u);
}

// When the server names this computer, that name is used, and the count stays at three rather than
// adding a local duplicate.
TEST_F(RosterProviderTest, TheServersEntryForThisComputerIsUsedAsItIs)
{
    server.registerMachine({QStringLiteral("TEST-SERIAL-0001"), {}, QStringLiteral("Front Desk"), {}, {}, {}});
    test::runTask(views->roster.refresh());
    const RosterMachine *self = views->roster.machine(QStringLiteral("TEST-SERIAL-0001"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->displayName, QStringLiteral("Front Desk"));
    EXPECT_EQ(views->roster.machines().size(), 3u);
}

// The list model over a roster set by hand: every change reaches the views in place.
class RosterListModelTest : public test::HomeTest
{
protected:
    // Members initialise in declaration order, and each one uses the one before it: the roster
    // reference comes from views, the model reads the roster, and the tester watches the model.
    // The model gets this computer's serial to mark its row, and a function that reads the harness
    // clock.
    test::ViewHarness views{home.path()};
    MachineRosterProvider &roster = views.roster;
    RosterListModel model{roster, views.agent.context.serial, [this] { return views.agent.clock.now(); }};
    // Fatal mode stops the test at the first inconsistent signal or index the model emits.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RosterListModelTest, UpdatesRowsInPlaceByKey)
{
    roster.setMachines({rosterEntry("A1", "Alpha"), rosterEntry("B1", "Bravo"), rosterEntry("C1", "Charlie")});
    EXPECT_EQ(serialsOf(model), (QStringList{QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1"),
                                             QStringLiteral("TEST-SERIAL-0001")}));

    // Attached after the initial fill, so they count only the update below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
    // A persistent index on C1 must keep pointing at C1 through inserts and removals around it.
    const QPersistentModelIndex selected = model.index(model.rowOf(QStringLiteral("C1")));

    // Bravo leaves, Delta arrives, Charlie's address changes.
    RosterMachine charlie = rosterEntry("C1", "Charlie");
    charlie.ipAddress = QStringLiteral("10.1.1.1");
    // The expected signals are one rowsRemoved for B1, one rowsInserted for D1 and one dataChanged
    // for C1's row, with no reset and no layout change.
    roster.setMachines({rosterEntry("A1", "Alpha"), charlie, rosterEntry("D1", "Delta")});
    EXPECT_EQ(serialsOf(model), (QStringList{QStringLiteral("A1"), QStringLiteral("C1"), QStringLiteral("D1"),
                                             QStringLiteral("TEST-SERIAL-0001")}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    // The changed index is C1's row after the update, not its old one.
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), model.rowOf(QStringLiteral("C1")));
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(selected.data(RosterListModel::SerialRole).toString(), QStringLiteral("C1"));

    // A rename moves Alpha to the end: one layout change, and a held index follows its machine.
    const QPersistentModelIndex alpha = model.index(model.rowOf(QStringLiteral("A1")));
    // "Zulu" now sorts after "This Test Computer", so A1 moves from first to last with one
    // layoutChanged, and the persistent index is remapped to its new row.
    roster.setMachines({rosterEntry("A1", "Zulu"), charlie, rosterEntry("D1", "Delta")});
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(alpha.row(), model.rowOf(QStringLiteral("A1")));
    EXPECT_EQ(alpha.data(Qt::DisplayRole).toString(), QStringLiteral("Zulu"));
    EXPECT_EQ(selected.data(RosterListModel::SerialRole).toString(), QStringLiteral("C1"));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(RosterListModelTest, RowsGiveTheirRolesAndAnAccessibleText)
{
    RosterMachine booth = rosterEntry("C02-BOOTH", "Booth & Co", "LDN");
    booth.locationName = QStringLiteral("London");
    // Half an hour before now counts as healthy.
    booth.lastCheckIn = views.agent.clock.now().addSecs(-30 * 60);
    RosterMachine silent = rosterEntry("C02-SILENT", {});
    // A check-in time in the future reads as unknown health rather than healthy.
    silent.lastCheckIn = views.agent.clock.now().addSecs(3600); // in the future
    roster.setMachines({booth, silent});

    const QModelIndex row = model.index(model.rowOf(QStringLiteral("C02-BOOTH")));
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("Booth & Co"));
    EXPECT_EQ(row.data(RosterListModel::LocationCodeRole).toString(), QStringLiteral("LDN"));
    EXPECT_EQ(row.data(RosterListModel::IsThisMacRole).toBool(), false);
    EXPECT_EQ(row.data(RosterListModel::HealthRole).toInt(), static_cast<int>(ReportingHealth::healthy));
    // The accessible text joins name, health word and location name: London, not the code LDN.
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Booth & Co, Reporting, London"));

    // No name: the serial stands in; a check-in in the future is unknown.
    const QModelIndex nameless = model.index(model.rowOf(QStringLiteral("C02-SILENT")));
    EXPECT_EQ(nameless.data(Qt::DisplayRole).toString(), QStringLiteral("C02-SILENT"));
    EXPECT_EQ(nameless.data(RosterListModel::HealthRole).toInt(), static_cast<int>(ReportingHealth::unknown));
    EXPECT_TRUE(
        model.index(model.rowOf(QStringLiteral("TEST-SERIAL-0001"))).data(RosterListModel::IsThisMacRole).toBool());

    // Health follows the clock without a change of the roster.
    views.agent.clock.advance(std::chrono::hours(3));
    EXPECT_EQ(row.data(RosterListModel::HealthRole).toInt(), static_cast<int>(ReportingHealth::drifting));
}

// capitalisedWords splits only on spaces, so a dotted identifier is one word: only its first
// letter is raised and the rest is lowercased.
TEST(KnownAppCatalogue, NamesAnIdentifierItDoesNotKnowByCapitalisingIt)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("com.example.viewer"), QStringLiteral("Com.example.viewer")},
        {QStringLiteral("photo booth PRO"), QStringLiteral("Photo Booth Pro")},
        {QString(), QString()},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(kit::capitalisedWords(text), expected) << text.toStdString();
    }
}

// Apps reported for C02-BOOTH are loaded for that serial: one namesChanged is emitted and the
// reported name is used. An identifier that was never reported falls back to capitalising it as
// one word.
TEST_F(RosterProviderTest, TheCatalogueNamesTheAppsTheFleetReported)
{
    QJsonArray apps{QJsonObject{{"bundle_id", "com.morvane.QUAV-Tether"},
                                {"name", "Tether"},
                                {"version", "1"},
                                {"build", "1"},
                                {"path", "/Applications/Tether.app"},
                                {"is_running", false},
                                {"is_quav_app", true}}};
    test::runTask(views->agent.fleet.reportInstalledApps(QStringLiteral("C02-BOOTH"), apps));
    QSignalSpy named(&views->appCatalogue, &KnownAppCatalogue::namesChanged);
    test::runTask(views->appCatalogue.load({QStringLiteral("C02-BOOTH")}));
    EXPECT_EQ(named.count(), 1);
    EXPECT_EQ(views->appCatalogue.appDisplayName(QStringLiteral("com.morvane.QUAV-Tether")), QStringLiteral("Tether"));
    EXPECT_EQ(views->appCatalogue.appDisplayName(QStringLiteral("com.other.thing")), QStringLiteral("Com.other.thing"));
    EXPECT_TRUE(KnownAppCatalogue::knownBundleIds().contains(QStringLiteral("com.morvane.QUAV-Tether")));
}

// Once the catalogue follows the roster, a roster refresh loads app names for the listed machines
// through the app directory. A page's report fills in only names not yet known, and a stale
// directory list is not refetched when the roster refresh fails.
TEST_F(RosterProviderTest, TheCatalogueFollowsTheRosterAndTakesAPagesReportForWhatItDoesNotName)
{
    const QString tether = QStringLiteral("com.morvane.QUAV-Tether");
    const QString print = QStringLiteral("com.morvane.QUAV-Print");
    const auto report = [this](const QString &serial, const QString &bundleId, const QString &name) {
        QJsonArray apps{QJsonObject{{"bundle_id", bundleId},
                                    {"name", name},
                                    {"version", "1"},
                                    {"build", "1"},
                                    {"path", "/opt/" + name + ".app"},
                                    {"is_running", false},
                                    {"is_quav_app", true}}};
        test::runTask(views->agent.fleet.reportInstalledApps(serial, apps));
    };
    report(QStringLiteral("C02-BOOTH"), tether, QStringLiteral("QUAV Tether"));
    report(QStringLiteral("C02-ARRIVALS"), print, QStringLiteral("QUAV Print"));
    KnownAppCatalogue &catalogue = views->appCatalogue;
    // Must come before the refresh, or the refresh would not trigger a load.
    catalogue.follow(views->roster);
    QSignalSpy named(&catalogue, &KnownAppCatalogue::namesChanged);

    // The roster's refresh loads the names of its machines' apps; nothing else asks for them.
    test::runTask(views->roster.refresh());
    // The load runs after the refresh returns, so the test waits for the one name change and for
    // the directory to stop fetching.
    ASSERT_TRUE(test::waitUntil([&] { return named.count() == 1 && !views->appDirectory.isFetching(); }));
    EXPECT_EQ(catalogue.appDisplayName(tether), QStringLiteral("QUAV Tether"));
    EXPECT_EQ(catalogue.appDisplayName(print), QStringLiteral("QUAV Print"));

    // A machine page's report names what no load named, and leaves the loaded names as they are.
    RemoteInstalledApp renamed;
    renamed.bundleId = tether;
    renamed.name = QStringLiteral("Tether (old build)");
    RemoteInstalledApp added;
    added.bundleId = QStringLiteral("com.example.Booth-Lights");
    added.name = QStringLiteral("Booth Lights");
    RemoteInstalledApp nameless;
    nameless.bundleId = QStringLiteral("com.example.nameless");
    // The loaded name for tether is kept over the report's "Tether (old build)". The added app
    // gets its reported name. The nameless entry gives no name, so its identifier is capitalised,
    // and the whole report emits one namesChanged.
    catalogue.takeReport({renamed, added, nameless});
    EXPECT_EQ(named.count(), 2);
    EXPECT_EQ(catalogue.appDisplayName(tether), QStringLiteral("QUAV Tether"));
    EXPECT_EQ(catalogue.appDisplayName(added.bundleId), QStringLiteral("Booth Lights"));
    EXPECT_EQ(catalogue.appDisplayName(nameless.bundleId), QStringLiteral("Com.example.nameless"));
    // A report that names nothing new emits no signal.
    catalogue.takeReport({added});
    EXPECT_EQ(named.count(), 2) << "the same report again changes nothing";

    // Once the directory's list is old, a refresh the server refuses loads nothing.
    views->agent.clock.advance(FleetAppDirectory::cacheLifetime + std::chrono::seconds(1));
    const int fetches = server.count(QStringLiteral("GET"), QStringLiteral("device_installed_apps"));
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_machines"), 500, QByteArrayLiteral("{}"));
    test::runTask(views->roster.refresh());
    // Lets any queued fetch start before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_FALSE(views->appDirectory.isFetching());
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("device_installed_apps")), fetches);
}

} // namespace
} // namespace vigilex

namespace vigilex {
namespace {

// A name given on this computer overrides the server's name and is saved through a defaults store,
// so it survives refreshes and can be read by another provider. An empty name removes it, and a
// save that fails changes nothing.
TEST_F(RosterProviderTest, ANameGivenOnThisComputerStandsOverTheServersAndAFailedSaveChangesNothing)
{
    MachineRosterProvider &roster = views->roster;
    test::runTask(roster.refresh());
    ASSERT_NE(roster.machine(QStringLiteral("C02-BOOTH")), nullptr);
    EXPECT_EQ(roster.machine(QStringLiteral("C02-BOOTH"))->displayName, QStringLiteral("booth"));

    QSignalSpy changed(&roster, &MachineRosterProvider::machinesChanged);
    // Surrounding spaces are trimmed, and true reports the save succeeded.
    ASSERT_TRUE(roster.setNameOverride(QStringLiteral("C02-BOOTH"), QStringLiteral("  Front Desk ")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(roster.machine(QStringLiteral("C02-BOOTH"))->displayName, QStringLiteral("Front Desk"));
    EXPECT_EQ(roster.nameOverride(QStringLiteral("C02-BOOTH")), QStringLiteral("Front Desk"));
    // A refresh keeps it; this computer's entry takes a name too.
    test::runTask(roster.refresh());
    EXPECT_EQ(roster.machine(QStringLiteral("C02-BOOTH"))->displayName, QStringLiteral("Front Desk"));
    ASSERT_TRUE(roster.setNameOverride(QStringLiteral("TEST-SERIAL-0001"), QStringLiteral("Admin Desk")));
    EXPECT_EQ(roster.machine(QStringLiteral("TEST-SERIAL-0001"))->displayName, QStringLiteral("Admin Desk"));

    // Kept in the user defaults: another provider over them shows the names.
    MachineRosterProvider again(views->agent.fleet, views->agent.clock, [this] { return views->localEntry(); });
    again.setNameOverrideStore(&views->agent.defaults);
    test::runTask(again.refresh());
    EXPECT_EQ(again.machine(QStringLiteral("C02-BOOTH"))->displayName, QStringLiteral("Front Desk"));

    // An empty name gives the server's name back.
    ASSERT_TRUE(roster.setNameOverride(QStringLiteral("C02-BOOTH"), QString()));
    EXPECT_EQ(roster.machine(QStringLiteral("C02-BOOTH"))->displayName, QStringLiteral("booth"));

    // A store that cannot be written: the save is reported as failed and nothing changes.
    QFile blocker(home.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults unwritable(home.path() + QStringLiteral("/not-a-folder/defaults.json"));
    roster.setNameOverrideStore(&unwritable);
    changed.clear();
    // false is returned, and the name, the saved value and the change signal are all as before.
    EXPECT_FALSE(roster.setNameOverride(QStringLiteral("C02-BOOTH"), QStringLiteral("Lobby")));
    EXPECT_EQ(roster.machine(QStringLiteral("C02-BOOTH"))->displayName, QStringLiteral("booth"));
    EXPECT_EQ(roster.nameOverride(QStringLiteral("C02-BOOTH")), std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    // The writable store is put back for the rest of the test.
    roster.setNameOverrideStore(&views->agent.defaults);

    // Without a store no name can be given.
    MachineRosterProvider bare(views->agent.fleet, views->agent.clock, [this] { return views->localEntry(); });
    EXPECT_FALSE(bare.setNameOverride(QStringLiteral("C02-BOOTH"), QStringLiteral("Lobby")));
}

} // namespace
} // namespace vigilex
