/*
 * Tests the console's Software pages, from the pure row, filter and text helpers, through the app
 * picker's search model, to the whole Software Updates page driven against a local fleet dev
 * server. The first three tests build InstalledApp and AvailableUpdate values with installed() and
 * offered(), pass them to free functions and check the rows, filters and strings that come back.
 * The picker test fills an AppSearchModel with 52 refs and checks the result cap, the add-custom
 * option and selection edits. The fixture serves one Tether 1.1 package against a Tether 1.0
 * bundle on disk, so the last two tests run a real download, install, revert and policy refusal;
 * with no policy in place updates stay blocked until setMode saves one.
 */
#include "../agent/updates/UpdateTestSupport.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/roster/AppSearchModel.h"
#include "console/software/AppCard.h"
#include "console/software/AppManagerModel.h"
#include "console/software/AppManagerView.h"
#include "console/software/InstalledAppsModel.h"
#include "console/software/InstalledAppsTableModel.h"
#include "console/software/InstalledAppsView.h"
#include "console/software/SoftwareRows.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace vigilex {
namespace {

using namespace software;
using namespace std::chrono_literals;
using DownloadKind = UpdateService::DownloadState::Kind;
using DownloadState = UpdateService::DownloadState;
using UpdateMode = UpdatePolicy::UpdateMode;

// Builds an InstalledApp whose path is derived from the display name, e.g. "Tether" gives
// "/Applications/Tether.app"; running defaults to false.
InstalledApp installed(const QString &bundleId, const QString &name, const QString &version, const QString &build,
                       bool running = false)
{
    InstalledApp app;
    app.bundleId = bundleId;
    app.name = name;
    app.version = version;
    app.build = build;
    app.path = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    app.isRunning = running;
    // Every app built here is flagged as a QUAV app, whatever its bundle id.
    app.isQuavApp = true;
    return app;
}

// Wraps test::release with a fixed loopback package URL, then sets the name, which release does
// not take; absent optionals stay absent.
AvailableUpdate offered(const QString &bundleId, const QString &version, std::optional<QString> build = {},
                        std::optional<QString> name = {}, std::optional<bool> critical = {})
{
    AvailableUpdate update =
        test::release(bundleId, version, std::move(build), QStringLiteral("http://127.0.0.1/x.zip"), critical);
    update.name = std::move(name);
    return update;
}

// ---- Rows, filters and card texts ----

TEST(SoftwareRowsTest, RowsFiltersAndSearchAsTheirTablesSay)
{
    // Three apps: Tether with numeric version and build, Kiosk with "Unknown" for both, and Lens
    // Tool, whose bundle id has no QUAV prefix.
    const std::vector<InstalledApp> apps{
        installed(QStringLiteral("com.morvane.QUAV-Tether"), QStringLiteral("Tether"), QStringLiteral("2.1.0"),
                  QStringLiteral("45")),
        installed(QStringLiteral("com.morvane.QUAV-Kiosk"), QStringLiteral("Kiosk"), QStringLiteral("Unknown"),
                  QStringLiteral("Unknown")),
        installed(QStringLiteral("com.morvane.cam"), QStringLiteral("Lens Tool"), QStringLiteral("1"),
                  QStringLiteral("1")),
    };
    // Print has no installed copy and is offered twice; only the first offer carries the name
    // "Camera Pro" and the prefixed "Version 3.0".
    const std::vector<AvailableUpdate> updates{
        offered(QStringLiteral("com.morvane.QUAV-Tether"), QStringLiteral("2.2"), QStringLiteral("b50")),
        offered(QStringLiteral("com.morvane.QUAV-Print"), QStringLiteral("Version 3.0"), QString(),
                QStringLiteral("Camera Pro")),
        offered(QStringLiteral("com.morvane.QUAV-Print"), QStringLiteral("9.9")), // a second offer: the first wins
    };
    // Three installed apps plus one uninstalled offer give 4 rows, expected in the order Camera
    // Pro, Kiosk, Lens Tool, Tether.
    const std::vector<AppDisplayInfo> rows = allApps(apps, updates);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].displayName, QStringLiteral("Camera Pro"));
    EXPECT_FALSE(rows[0].isInstalled);
    // "Version 3.0" is expected as "3.0", so the leading word is dropped from the offered version.
    EXPECT_EQ(rows[0].availableVersion, QStringLiteral("3.0")); // an empty build: the version alone
    EXPECT_EQ(rows[1].displayName, QStringLiteral("Kiosk"));
    // "Unknown" is shown as given, and the build still gets its "b" prefix.
    EXPECT_EQ(rows[1].installedVersion, QStringLiteral("Unknown (bUnknown)"));
    EXPECT_EQ(rows[3].displayName, QStringLiteral("Tether"));
    EXPECT_EQ(rows[3].installedVersion, QStringLiteral("2.1.0 (b45)"));
    EXPECT_EQ(rows[3].availableVersion, QStringLiteral("2.2 (b50)"));
    EXPECT_TRUE(rows[3].hasUpdate);

    // Each case is a filter plus search text, mapped to the display names expected in row order.
    struct Case
    {
        AppFilter filter;
        QString search;
        QStringList names;
    };
    // "CAM" can only match Lens Tool through its bundle id com.morvane.cam, so the search covers
    // ids as well as names, without regard to case.
    const Case cases[] = {
        {AppFilter::updatesAvailable, {}, {QStringLiteral("Camera Pro"), QStringLiteral("Tether")}},
        {AppFilter::installed, {}, {QStringLiteral("Kiosk"), QStringLiteral("Lens Tool"), QStringLiteral("Tether")}},
        {AppFilter::all, QStringLiteral("CAM"), {QStringLiteral("Camera Pro"), QStringLiteral("Lens Tool")}},
        {AppFilter::updatesAvailable, QStringLiteral("CAM"), {QStringLiteral("Camera Pro")}},
        {AppFilter::all, QStringLiteral("zzz"), {}},
    };
    for (const Case &c : cases) {
        QStringList names;
        for (const AppDisplayInfo &row : filteredApps(rows, c.filter, c.search)) {
            names << row.displayName;
        }
        // The failure message names the filter title and the search so a failing case can be told
        // apart.
        EXPECT_EQ(names, c.names) << filterTitle(c.filter).toStdString() << " " << c.search.toStdString();
    }
    // The search field is hidden for an empty search with 6 apps, shown from 7, and shown whenever
    // text is present, even with 0 apps.
    EXPECT_FALSE(showsSearchField({}, 6));
    EXPECT_TRUE(showsSearchField({}, 7));
    EXPECT_TRUE(showsSearchField(QStringLiteral("x"), 0));
    const QString folder = QStringLiteral("/opt/QUAV/Applications");
    // A non-matching search under "all" quotes the search text, while under updatesAvailable the
    // up-to-date message is expected instead.
    EXPECT_EQ(emptyState(AppFilter::all, QStringLiteral("zzz"), folder).message,
              QStringLiteral("No apps match \"zzz\"."));
    EXPECT_EQ(emptyState(AppFilter::updatesAvailable, QStringLiteral("zzz"), folder).message,
              QStringLiteral("All installed apps are running the latest version."));
    EXPECT_EQ(emptyState(AppFilter::all, {}, folder).message, QStringLiteral("No apps available."));
    // The folder named is this computer's own applications folder.
    EXPECT_EQ(emptyState(AppFilter::installed, {}, folder).message,
              QStringLiteral("No QUAV apps were found in /opt/QUAV/Applications."));
}

TEST(SoftwareRowsTest, PolicyModesCardsProgressAndBackups)
{
    struct ModeCase
    {
        std::optional<UpdateMode> mode; // none: no active policy
        bool blocked;
        QString label;
    };
    // Having no active policy must behave exactly like adminApproved: blocked, with the same badge
    // label.
    for (const ModeCase &c : {ModeCase{std::nullopt, true, QStringLiteral("Admin Approved Only")},
                              ModeCase{UpdateMode::adminApproved, true, QStringLiteral("Admin Approved Only")},
                              ModeCase{UpdateMode::automatic, false, QStringLiteral("Automatic")},
                              ModeCase{UpdateMode::localAllowed, false, QStringLiteral("Local Allowed")}}) {
        std::optional<DevicePolicy> active;
        if (c.mode) {
            active = DevicePolicy();
            active->updatePolicy.mode = *c.mode;
        }
        const UpdatePolicy policy = currentUpdatePolicy(active);
        EXPECT_EQ(updatesBlockedByPolicy(policy), c.blocked);
        EXPECT_EQ(policyBadge(policy.mode).label, c.label);
        // Update and Install follow the policy; Open never does.
        EXPECT_EQ(actionEnabled(CardAction::update, c.blocked, false), !c.blocked);
        EXPECT_EQ(actionEnabled(CardAction::install, c.blocked, false), !c.blocked);
        EXPECT_TRUE(actionEnabled(CardAction::open, c.blocked, false));
    }
    // The third argument set (the card's own task running) disables Update even when the policy
    // allows it.
    EXPECT_FALSE(actionEnabled(CardAction::update, false, true)); // its own task runs

    // Tether is installed with a critical 1.1 offer, and Print is offered but not installed; rows
    // sort by name, so Print comes first.
    const std::vector<AppDisplayInfo> rows = allApps(
        {installed(QStringLiteral("a.b.Tether"), QStringLiteral("Tether"), QStringLiteral("1.0"), QStringLiteral("1"))},
        {offered(QStringLiteral("a.b.Tether"), QStringLiteral("1.1"), {}, {}, true),
         offered(QStringLiteral("a.b.Print"), QStringLiteral("2.0"), {}, QStringLiteral("Print"), false)});
    const AppDisplayInfo &print = rows[0];
    const AppDisplayInfo &tether = rows[1];
    EXPECT_EQ(cardTone(tether), CardTone::critical);
    EXPECT_EQ(cardAction(tether, false), CardAction::update);
    // With the second argument set, the critical Tether card is expected to offer no action at
    // all.
    EXPECT_EQ(cardAction(tether, true), CardAction::none);
    EXPECT_EQ(cardTone(print), CardTone::plain);
    EXPECT_EQ(installedLine(print), QStringLiteral("Not Installed"));
    EXPECT_EQ(availableLine(print), QStringLiteral("Available: 2.0"));
    EXPECT_EQ(cardAction(print, false), CardAction::install);

    struct ProgressCase
    {
        double progress;
        QString text;
        double bar;
    };
    // The percent text is truncated, not rounded: 0.425 gives 42% and 0.999 gives 99%; NaN and
    // negatives clamp to 0 and 1e300 clamps to 1, in both the text and the bar.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const ProgressCase &c :
         {ProgressCase{0.425, QStringLiteral("42%"), 0.425}, ProgressCase{0.999, QStringLiteral("99%"), 0.999},
          ProgressCase{1.0, QStringLiteral("100%"), 1.0}, ProgressCase{nan, QStringLiteral("0%"), 0.0},
          ProgressCase{-3, QStringLiteral("0%"), 0.0}, ProgressCase{1e300, QStringLiteral("100%"), 1.0}}) {
        const StateLine line = stateLine(DownloadState::downloading(c.progress));
        EXPECT_EQ(line.text, c.text) << c.progress;
        EXPECT_EQ(line.progress, c.bar) << c.progress;
    }
    EXPECT_EQ(stateLine(DownloadState::readyToInstall(QStringLiteral("/x"))).text, QStringLiteral("Ready to install"));
    EXPECT_EQ(stateLine(DownloadState::installing()).text, QStringLiteral("Installing..."));
    // A failure's message is passed through unchanged, markup included.
    EXPECT_EQ(stateLine(DownloadState::failed(QStringLiteral("<b>no</b>"))).text, QStringLiteral("<b>no</b>"));

    AppBackup backup;
    backup.bundleId = QStringLiteral("a.b.Tether");
    backup.previousVersion = QStringLiteral("3.4.1");
    backup.previousBuild = QStringLiteral("120");
    // The backup text is "v" + version + " (b" + build + ")"; an "Unknown" build is kept as it is.
    EXPECT_EQ(backupLineText(backup), QStringLiteral("v3.4.1 (b120)"));
    backup.previousBuild = QStringLiteral("Unknown");
    EXPECT_EQ(backupLineText(backup), QStringLiteral("v3.4.1 (bUnknown)"));
}

// Two lists are merged by bundle id: alpha appears in both, so 4 entries give 3 apps, expected in
// the order alpha, Beta, gamma.
TEST(SoftwareRowsTest, InstalledAppsFilterSearchAndColumns)
{
    const std::vector<InstalledApp> apps = mergeInstalledApps(
        {installed(QStringLiteral("x.y.gamma"), QStringLiteral("gamma"), QStringLiteral("1"), QStringLiteral("1"),
                   true),
         installed(QStringLiteral("x.y.alpha"), QStringLiteral("alpha"), QStringLiteral("2.0"), QStringLiteral("77"))},
        {installed(QStringLiteral("x.y.alpha"), QStringLiteral("alpha (second list)"), QStringLiteral("9"),
                   QStringLiteral("9")),
         installed(QStringLiteral("x.y.beta-tool"), QStringLiteral("Beta"), QStringLiteral("3"),
                   QStringLiteral("Unknown"))});
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].name, QStringLiteral("alpha")); // the first list wins
    EXPECT_EQ(apps[1].name, QStringLiteral("Beta"));
    EXPECT_EQ(apps[2].name, QStringLiteral("gamma"));
    // gamma is the only app built with running set, so 1 running; an empty list still gives the
    // full sentence with zeros.
    EXPECT_EQ(installedSummary(apps), QStringLiteral("3 QUAV apps found · 1 running"));
    EXPECT_EQ(installedSummary({}), QStringLiteral("0 QUAV apps found · 0 running"));
    EXPECT_EQ(filteredInstalledApps(apps, InstalledFilter::running, {}).size(), 1u);
    EXPECT_EQ(filteredInstalledApps(apps, InstalledFilter::stopped, {}).size(), 2u);
    // "TOOL" matches only x.y.beta-tool, through its bundle id, without regard to case.
    EXPECT_EQ(filteredInstalledApps(apps, InstalledFilter::all, QStringLiteral("TOOL")).size(), 1u);
    // A real build gives "(77)"; Beta's "Unknown" build gives nothing, and so does gamma, whose
    // build equals its version.
    EXPECT_EQ(buildSubline(apps[0]), QStringLiteral("(77)"));
    EXPECT_EQ(buildSubline(apps[1]), QString());
    EXPECT_EQ(buildSubline(apps[2]), QString());
    EXPECT_EQ(installedEmptyMessage(QStringLiteral("Zz")), QStringLiteral("No apps match \"Zz\"."));
    EXPECT_EQ(installedEmptyMessage({}), QStringLiteral("No apps match the current filter."));
}

// ---- The picker ----

TEST(AppSearchModelTest, SearchAddOptionLimitAndSelectAll)
{
    AppSearchModel model;
    std::vector<AppRef> apps;
    // 51 refs named Tool 00 to Tool 50, zero-padded to two digits, so text searches such as "TOOL
    // 0" hit a fixed set, plus Tether added last.
    for (int i = 0; i < 51; ++i) {
        apps.push_back({QStringLiteral("com.example.tool%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0')), false});
    }
    apps.push_back({QStringLiteral("com.morvane.QUAV-Tether"), QStringLiteral("Tether"), true});
    model.setAvailableApps(apps);

    struct Case
    {
        QString search;
        int rows;
        int total;
        bool add;
    };
    const QStringList selected{QStringLiteral("com.custom.app")};
    // "tool" matches 51 refs but rows stop at 50 while total stays 51; "TOOL 0" and
    // "com.example.tool4" each match ten refs (00–09, 40–49), and only the second offers an add
    // because it is a well-formed id that matches no offered id exactly.
    const Case cases[] = {
        {QStringLiteral("   \t "), 0, 0, false},                  // blank
        {QStringLiteral("tool"), 50, 51, true},                   // 51 matches: 50 rows
        {QStringLiteral("TOOL 0"), 10, 10, false},                // any case
        {QStringLiteral("com.example.tool4"), 10, 10, true},      // a prefix, not an offered id
        {QStringLiteral("COM.MORVANE.quav-tether"), 1, 1, false}, // an offered id in another case
        {QStringLiteral(" com.new.app\t"), 0, 0, true},           // trimmed
        {QStringLiteral("com.custom.app"), 0, 0, false},          // already selected
        {QStringLiteral("not a bundle id"), 0, 0, false},         // not well formed: no add
    };
    for (const Case &c : cases) {
        const auto results = model.search(c.search);
        EXPECT_EQ(int(results.rows.size()), c.rows) << c.search.toStdString();
        EXPECT_EQ(results.total, c.total) << c.search.toStdString();
        EXPECT_EQ(model.showsAddCustomOption(c.search, selected), c.add) << c.search.toStdString();
    }
    // Dropping Tether and tool50 leaves exactly 50 tools, the edge where total equals the row cap.
    apps.pop_back();
    apps.pop_back();
    model.setAvailableApps(apps);
    EXPECT_EQ(model.search(QStringLiteral("tool")).total, 50); // exactly 50: no notice
    EXPECT_EQ(AppSearchModel::moreMatchesText(51),
              QStringLiteral("Showing first 50 of 51 matches — keep typing to narrow the search."));
    // The ampersand is doubled because Qt reads a single & in button text as a mnemonic marker.
    EXPECT_EQ(AppSearchModel::addCustomTitle(QStringLiteral("a&b")),
              QStringLiteral("Add \u201Ca&&b\u201D as a bundle ID"));
    // An unknown id falls back to its last dot-separated part; a known id gives its listed name.
    EXPECT_EQ(model.displayName(QStringLiteral("com.unknown.Thing")), QStringLiteral("Thing"));
    EXPECT_EQ(model.displayName(QStringLiteral("com.example.tool03")), QStringLiteral("Tool 03"));

    // Selection edits.
    QStringList list{QStringLiteral("b"), QStringLiteral("a")};
    // With true the list is replaced by the one id, so ["b","a"] becomes ["c"]; with false, d is
    // added and then c removed, leaving ["d"].
    AppSearchModel::toggle(list, QStringLiteral("c"), true);
    EXPECT_EQ(list, QStringList{QStringLiteral("c")});
    AppSearchModel::toggle(list, QStringLiteral("d"), false);
    AppSearchModel::toggle(list, QStringLiteral("c"), false);
    EXPECT_EQ(list, QStringList{QStringLiteral("d")});
    EXPECT_EQ(AppSearchModel::selectedCountText(1), QStringLiteral("1 app selected"));
    EXPECT_EQ(AppSearchModel::selectedCountText(0), QStringLiteral("0 apps selected"));

    QStringList quav{QStringLiteral("com.morvane.QUAV-Tether"), QStringLiteral("com.morvane.QUAV-Booth")};
    // Ids already in the list keep their place at the front; the remaining known ids follow in
    // sorted order, without the agent's own ids and without repeating Tether.
    AppSearchModel::selectAllQuavApps(quav);
    EXPECT_EQ(quav.mid(0, 2),
              (QStringList{QStringLiteral("com.morvane.QUAV-Tether"), QStringLiteral("com.morvane.QUAV-Booth")}));
    QStringList rest = quav.mid(2);
    QStringList sorted = rest;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(rest, sorted);
    EXPECT_EQ(quav.size(), InstalledAppsDiscovery::knownBundleIDList().size() - 2); // the agent's own left out
    for (const QString &own : AppSearchModel::agentBundleIds()) {
        EXPECT_FALSE(quav.contains(own));
    }
    EXPECT_EQ(quav.count(QStringLiteral("com.morvane.QUAV-Tether")), 1);

    // This computer's name wins over the fleet's; names in order without regard to case.
    const auto merged = AppSearchModel::mergeApps({{QStringLiteral("x.b"), QStringLiteral("bravo"), false},
                                                   {QStringLiteral("x.a"), QStringLiteral("Local A"), false}},
                                                  {{QStringLiteral("x.a"), QStringLiteral("Fleet A"), false},
                                                   {QStringLiteral("x.c"), QStringLiteral("Alpha"), false}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(merged[1].name, QStringLiteral("bravo"));
    EXPECT_EQ(merged[2].name, QStringLiteral("Local A"));
}

// ---- The Software Updates page the whole way: fixture app, published release, install and revert ----

class SoftwarePageTest : public test::HomeTest
{
protected:
    // Starts the dev server without auth, roots the harness at the test home, creates both
    // application folders and writes Tether 1.0 (b100) to disk. It then zips a 1.1 (b110) bundle,
    // publishes it and advertises it as the only app update.
    void SetUp() override
    {
        server.setRequireAuth(false);
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        QDir().mkpath(views->agent.context.paths.applications);
        QDir().mkpath(views->agent.context.paths.userApplications);
        test::writeBundle(views->agent.context.paths.applications, QStringLiteral("Tether.app"), test::kTether,
                          QStringLiteral("1.0"), QStringLiteral("100"));
        const QString scratch = home.file(QStringLiteral("scratch"));
        QDir().mkpath(scratch);
        const QString zip = test::bundleZip(scratch, QStringLiteral("Tether 1.1.zip"), QStringLiteral("Tether.app"),
                                            test::kTether, QStringLiteral("1.1"), QStringLiteral("110"));
        AvailableUpdate release =
            test::release(test::kTether, QStringLiteral("1.1"), QStringLiteral("110"),
                          server.publishPackage(QStringLiteral("Tether 1.1.zip"), test::readBytes(zip)));
        release.name = QStringLiteral("Tether");
        server.setAppUpdates(QJsonArray{test::wireRelease(release)});
    }

    // Saves the policy to the engine's cache and reloads it from disk so activePolicy() reflects
    // the new mode before the test goes on.
    void setMode(UpdateMode mode)
    {
        DevicePolicy policy;
        policy.updatePolicy.mode = mode;
        ASSERT_TRUE(views->policyEngine.saveCache(policy));
        views->policyEngine.loadFromDisk();
        ASSERT_TRUE(views->policyEngine.activePolicy().has_value());
    }

    devserver::FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
};

TEST_F(SoftwarePageTest, UpdateRunsItsStatesAndRevertBringsBackTheOldVersion)
{
    AppManagerView page(views->environment());
    AppManagerModel &model = page.model();
    test::runTask(model.reload());
    ASSERT_EQ(model.installedApps().size(), 1u);
    AppCard *card = page.card(test::kTether);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("installedLine"))->text(),
              QStringLiteral("Installed: 1.0 (b100)"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("availableLine"))->text(),
              QStringLiteral("Available: 1.1 (b110)"));
    // No policy: admin approved only, Update disabled.
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Update"));
    // SetUp saves no policy, so the page treats updates as admin approved only.
    EXPECT_FALSE(card->actionButton()->isEnabled());

    setMode(UpdateMode::automatic);
    ASSERT_TRUE(card->actionButton()->isEnabled());
    model.setFilter(AppFilter::all); // under "Updates" the card would leave the grid once updated
    std::vector<DownloadKind> seen;
    // Records each change of the Tether entry's state kind; repeats of the same kind are
    // collapsed, so seen reads from downloading through to installing.
    QObject::connect(&views->updateService, &UpdateService::pendingInstallsChanged, &page, [&] {
        const auto &pending = views->updateService.pendingInstalls();
        if (pending.contains(test::kTether) && (seen.empty() || seen.back() != pending.value(test::kTether).kind)) {
            seen.push_back(pending.value(test::kTether).kind);
        }
    });
    card->actionButton()->click();
    // Right after the click the button must be disabled or hidden, so a second press cannot start
    // another update.
    EXPECT_FALSE(card->actionButton()->isEnabled() && card->actionButton()->isVisibleTo(card)); // no second press
    // Allows up to 20 seconds for the download and install to finish against the local server.
    ASSERT_TRUE(test::waitUntil([&] { return !model.isBusy(test::kTether); }, 20000));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), DownloadKind::downloading);
    EXPECT_EQ(seen.back(), DownloadKind::installing);
    EXPECT_EQ(test::versionAt(views->agent.context.paths.applications + QStringLiteral("/Tether.app")),
              QStringLiteral("1.1"));
    // The installed line only changes after a reload, and the card pointer is looked up again
    // afterwards rather than reused.
    test::runTask(model.reload());
    card = page.card(QString(test::kTether));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("installedLine"))->text(),
              QStringLiteral("Installed: 1.1 (b110)"));
    // After the update the backup row must show the replaced 1.0 (b100) as something to revert to.
    ASSERT_TRUE(card->findChild<QWidget *>(QStringLiteral("backupLine"))->isVisibleTo(card));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("backupText"))->text(), QStringLiteral("v1.0 (b100)"));

    // Revert restores the backed-up bundle; the on-disk version and the rebuilt card must both
    // read 1.0 again.
    card->revertButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !model.isBusy(test::kTether); }, 20000));
    EXPECT_EQ(test::versionAt(views->agent.context.paths.applications + QStringLiteral("/Tether.app")),
              QStringLiteral("1.0"));
    card = page.card(QString(test::kTether));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("installedLine"))->text(),
              QStringLiteral("Installed: 1.0 (b100)"));

    // A refused update says why on the card for five seconds: a pin that allows another version.
    DevicePolicy pinned;
    // A pin to 1.0.5 differs from the offered 1.1, so the update is refused and the card message
    // must mention the pin.
    pinned.updatePolicy.mode = UpdateMode::automatic;
    pinned.updatePolicy.pinnedVersions.insert(test::kTether, QStringLiteral("1.0.5"));
    ASSERT_TRUE(views->policyEngine.saveCache(pinned));
    views->policyEngine.loadFromDisk();
    test::runTask(model.update(test::kTether));
    EXPECT_TRUE(model.cardMessage(test::kTether).contains(QStringLiteral("pinned")));
    // The harness clock is advanced by five seconds, and waitUntil then lets the event loop clear
    // the message.
    views->agent.clock.advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return model.cardMessage(test::kTether).isEmpty(); }));

    // Installed Apps lists it, from a scan off the main thread.
    InstalledAppsView installed(views->environment());
    test::runTask(installed.model().scan());
    ASSERT_EQ(installed.model().apps().size(), 1u);
    EXPECT_EQ(installed.model().apps()[0].bundleId, test::kTether);
    EXPECT_EQ(installed.tableModel().rowCount(), 1);
}

// Loads the offer under automatic, then switches to adminApproved before updateAll, which must
// install nothing and end not busy.
TEST_F(SoftwarePageTest, UpdateAllStopsWhenThePolicyTurnsAdminApproved)
{
    setMode(UpdateMode::automatic);
    AppManagerModel model(views->agent.clock, views->updateService, views->policyEngine, views->thisComputerApps,
                          views->actions);
    test::runTask(model.reload());
    // The update service must hold the one Tether release before the mode changes, so a 1.0 result
    // afterwards comes from the policy and not from a missing offer.
    ASSERT_EQ(views->updateService.availableUpdates().size(), 1u);
    setMode(UpdateMode::adminApproved);
    test::runTask(model.updateAll());
    EXPECT_EQ(test::versionAt(views->agent.context.paths.applications + QStringLiteral("/Tether.app")),
              QStringLiteral("1.0"));
    EXPECT_FALSE(model.isUpdatingAll());
}

} // namespace
} // namespace vigilex
