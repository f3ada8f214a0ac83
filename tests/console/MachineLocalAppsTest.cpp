/*
 * Tests the local-apps part of a machine page. It first checks the pure helpers that merge, sort,
 * filter and label installed apps, then the section widget driven by a real scan of a temporary
 * applications folder. The fixture writes app bundles, and openPage shows the page for the agent's
 * own serial so its scan runs. The tests poll the model with waitUntil before reading widgets by
 * object name. The last test swaps in a scan held behind a promise, so it can check the section
 * while the scan is still running and destroy the page before the result arrives.
 */
#include "console/machine/LocalAppCard.h"
#include "console/machine/LocalAppsSection.h"
#include "console/machine/MachineLocalAppsModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "platform/WorkPool.h"

#include "MachineSectionFixture.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/kit/SegmentedControl.h"
#include "support/AppFixtures.h"

#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <qcoro/qcorofuture.h>

namespace vigilex {
namespace {

using Filter = MachineLocalAppsModel::AppFilter;

// Builds an app record whose build equals its version, so localBuildText gives no build label
// unless a test overwrites build; every record has isQuavApp set.
InstalledApp app(const QString &bundleId, const QString &name, const QString &version = QStringLiteral("1.0"),
                 bool running = false)
{
    InstalledApp made;
    made.bundleId = bundleId;
    made.name = name;
    made.version = version;
    made.build = version;
    made.isRunning = running;
    made.isQuavApp = true;
    return made;
}

// The user's locale for one test.
class LocaleForTest
{
public:
    // Saves the current default locale before replacing it so the destructor can put it back; the
    // expected orders below ignore letter case and accents, which a plain code-point sort would
    // not give.
    explicit LocaleForTest(const QLocale &locale) : m_old(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleForTest() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

TEST(MachineLocalAppsTextsTest, TheKnownListWinsAnIdentifierAndTheMergedListIsInTheUsersOrder)
{
    const LocaleForTest locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    const std::vector<InstalledApp> known = {
        app(QStringLiteral("a.zulu"), QStringLiteral("zulu"), QStringLiteral("1")),
        app(QStringLiteral("a.beta"), QStringLiteral("Beta"), QStringLiteral("1")),
        // a later duplicate of the known list replaces the earlier one
        app(QStringLiteral("a.zulu"), QStringLiteral("zulu"), QStringLiteral("2"))};
    const std::vector<InstalledApp> scanned = {
        app(QStringLiteral("a.beta"), QStringLiteral("Beta"), QStringLiteral("9")),
        app(QStringLiteral("a.eclair"), QString::fromUtf8("\u00C9clair"), QStringLiteral("3")),
        app(QStringLiteral("a.alpha"), QStringLiteral("alpha"), QStringLiteral("4")),
        app(QStringLiteral("a.alpha"), QStringLiteral("alpha"), QStringLiteral("5"))};
    // Traced from the expectations: a.beta is in both lists and keeps the known version 1 over the
    // scanned 9; a.zulu keeps the known list's later version 2; of the two scanned a.alpha entries
    // the first, version 4, is kept.
    const std::vector<InstalledApp> merged = machinepage::mergeLocalApps(known, scanned);
    QStringList order;
    QStringList versions;
    for (const InstalledApp &a : merged) {
        order << a.name;
        versions << a.version;
    }
    // The merged list is sorted by name in the user's locale, not by identifier or input order.
    EXPECT_EQ(order, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QString::fromUtf8("\u00C9clair"),
                                  QStringLiteral("zulu")}));
    EXPECT_EQ(versions,
              (QStringList{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
}

TEST(MachineLocalAppsTextsTest, FilterCountAndVersionLines)
{
    const std::vector<InstalledApp> apps = {app(QStringLiteral("a.one"), QStringLiteral("One")),
                                            app(QStringLiteral("a.two"), QStringLiteral("Two")),
                                            app(QStringLiteral("a.three"), QStringLiteral("Three"))};
    // Counts come from isRunning across all given apps; none of the three runs, so the Running
    // filter is empty and Stopped keeps all three.
    EXPECT_EQ(machinepage::localAppsCountText(apps), QString::fromUtf8("3 apps \u00B7 0 running"));
    EXPECT_TRUE(machinepage::filteredApps(apps, Filter::running).empty());
    EXPECT_EQ(machinepage::filteredApps(apps, Filter::stopped).size(), 3U);
    // The count line has no singular form: one app reads "1 apps".
    EXPECT_EQ(
        machinepage::localAppsCountText({app(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("1"), true)}),
        QString::fromUtf8("1 apps \u00B7 1 running"));
    const std::vector<InstalledApp> mixed = {app(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("1"), true),
                                             app(QStringLiteral("b"), QStringLiteral("B")),
                                             app(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("1"), true)};
    QStringList running;
    for (const InstalledApp &a : machinepage::filteredApps(mixed, Filter::running)) {
        running << a.bundleId;
    }
    // filteredApps keeps the input order of the apps that match.
    EXPECT_EQ(running, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(machinepage::filterTitle(Filter::stopped), QStringLiteral("Not Running"));

    struct Case
    {
        const char *version;
        const char *build;
        std::optional<QString> buildText;
    };
    // The build text appears, in parentheses, only when the build differs from the version and is
    // not "Unknown"; the version text is "v" plus the version in every case, even "vUnknown".
    const Case cases[] = {
        {"4.2", "1187", QStringLiteral("(1187)")},
        {"4.2", "4.2", std::nullopt},
        {"4.2", "Unknown", std::nullopt},
        {"Unknown", "Unknown", std::nullopt},
    };
    for (const Case &c : cases) {
        InstalledApp a = app(QStringLiteral("a"), QStringLiteral("A"), QString::fromLatin1(c.version));
        a.build = QString::fromLatin1(c.build);
        EXPECT_EQ(machinepage::localVersionText(a), QStringLiteral("v") + a.version);
        EXPECT_EQ(machinepage::localBuildText(a), c.buildText) << c.version << " " << c.build;
    }
}

class MachineLocalAppsTest : public test::MachineSectionTest
{
protected:
    // Three of the maker's apps in this computer's applications folder, none running.
    QStringList installThreeApps()
    {
        // The folder comes from the agent context the fixture set up, so the scan of this computer
        // finds these bundles.
        const QString folder = views->agent.context.paths.applications;
        QDir().mkpath(folder);
        // Takes the first three identifiers of the known list so discovery recognises each bundle;
        // the returned list keeps this order.
        const QStringList ids = InstalledAppsDiscovery::knownBundleIDList().mid(0, 3);
        // Names chosen so name order differs from identifier order: ignoring case, "anchor",
        // "Mosaic", "Quill" puts ids[1], ids[2], ids[0].
        const QStringList names = {QStringLiteral("Quill"), QStringLiteral("anchor"), QStringLiteral("Mosaic")};
        for (int i = 0; i < 3; ++i) {
            // Only the first bundle gets a build (1187) that differs from its version, so only its
            // card shows a build label.
            test::writeApp(folder, names[i] + QStringLiteral(".app"), ids[i], names[i], QStringLiteral("4.2"),
                           i == 0 ? QStringLiteral("1187") : QStringLiteral("4.2"));
        }
        return ids;
    }
};

TEST_F(MachineLocalAppsTest, AScanThatFindsNoAppsSaysSoInsteadOfLeavingThePageBlank)
{
    const auto opened = openPage(views->agent.context.serial); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    MachineDetailModel &page = view->model();
    // Waits up to 60 seconds for a finished scan, since an empty list alone is also the state
    // before any scan.
    ASSERT_TRUE(test::waitUntil([&] { return page.localApps().hasScannedApps() && !page.localApps().isScanningApps(); },
                                60000));
    EXPECT_TRUE(page.localApps().installedApps().empty());
    auto *section = test::child<machinepage::LocalAppsSection>(view, QStringLiteral("section.localApps"));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisibleTo(view));
    const auto *empty = section->findChild<QLabel *>(QStringLiteral("localAppsEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(section));
    EXPECT_EQ(empty->text(), QStringLiteral("No QUAV apps were found on this computer."));
    // The empty sentence replaces the grid instead of sitting above it.
    EXPECT_FALSE(section->grid()->isVisibleTo(section));
}

TEST_F(MachineLocalAppsTest, ThisComputersPageScansItsAppsAndFiltersThem)
{
    const LocaleForTest locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    const QStringList ids = installThreeApps();
    const auto opened = openPage(views->agent.context.serial); // keeps the window
    MachineDetailView *const view = opened.second;
    ASSERT_NE(view, nullptr);
    auto *section = test::child<machinepage::LocalAppsSection>(view, QStringLiteral("section.localApps"));
    ASSERT_NE(section, nullptr);
    MachineDetailModel &page = view->model();
    // Waits for three apps and an ended scan, so the cards checked below come from a finished
    // result.
    ASSERT_TRUE(test::waitUntil(
        [&] { return page.localApps().installedApps().size() == 3 && !page.localApps().isScanningApps(); }, 60000));
    ASSERT_TRUE(section->isVisibleTo(view));
    // By name in the user's order, one card each, gray while not running.
    EXPECT_EQ(section->grid()->keys(), (QStringList{ids[1], ids[2], ids[0]}));
    EXPECT_EQ(textOf(section, "localAppsCount"), QString::fromUtf8("3 apps \u00B7 0 running"));
    auto *quill = qobject_cast<machinepage::LocalAppCard *>(section->grid()->card(ids[0]));
    ASSERT_NE(quill, nullptr);
    // An app that is not running gets the gray tint.
    EXPECT_EQ(quill->tint(), machinepage::tintColor(machinepage::Tint::gray));
    EXPECT_EQ(textOf(quill, "appVersion"), QStringLiteral("v4.2"));
    EXPECT_EQ(textOf(quill, "appBuild"), QStringLiteral("(1187)"));
    // This app's build equals its version, so its build label is hidden.
    EXPECT_FALSE(section->grid()
                     ->card(ids[1])
                     ->findChild<QLabel *>(QStringLiteral("appBuild"))
                     ->isVisibleTo(section->grid()->card(ids[1])));

    // "Running" with nothing running: the sentence takes the grid's place, the count stays.
    auto *filter = test::child<kit::SegmentedControl>(section, QStringLiteral("appFilter"));
    // Segment 1 is the Running filter, as the next check confirms.
    filter->segment(1)->click();
    EXPECT_EQ(page.localApps().appFilter(), Filter::running);
    const auto *empty = section->findChild<QLabel *>(QStringLiteral("localAppsEmpty"));
    EXPECT_TRUE(empty->isVisibleTo(section));
    EXPECT_EQ(empty->text(), QStringLiteral("No QUAV apps match the current filter."));
    EXPECT_FALSE(section->grid()->isVisibleTo(section));
    // The count covers every scanned app, not only the filtered ones.
    EXPECT_EQ(textOf(section, "localAppsCount"), QString::fromUtf8("3 apps \u00B7 0 running"));
}

// The real scan of this computer's apps, held until the test lets it go (to see the page while it runs).
QCoro::Task<std::vector<InstalledApp>> heldScan(QFuture<void> gate, const ThisComputerApps *apps)
{
    // Waits for the test to finish the gate's promise before the real scan starts; the scan itself
    // is unchanged.
    co_await gate;
    co_return co_await MachineLocalAppsModel::scanOf(*apps);
}

TEST_F(MachineLocalAppsTest, WhileAScanRunsTheOldCardsStayAndAPageGoneMeanwhileDropsItsResult)
{
    installThreeApps();
    // Declared before the page so the promise outlives the model whose scan factory refers to it
    // by reference.
    std::optional<QPromise<void>> gate;
    // Each scan takes gate->future() when it starts, so hold() must replace the promise before
    // every scan the test wants to pause; emplace destroys the previous, already finished,
    // promise.
    const auto hold = [&] {
        gate.emplace();
        gate->start();
    };
    RosterMachine machine;
    machine.serialNumber = views->agent.context.serial;
    const ThisComputerApps *apps = &views->thisComputerApps;
    // Builds the model directly instead of opening a page so the scan factory can be heldScan.
    auto page = std::make_unique<MachineDetailModel>(
        machine, MachineDetailModel::Services{
                     views->agent.fleet, views->agent.clock, [this] { return views->agent.context.serial; },
                     [&gate, apps] { return heldScan(gate->future(), apps); }, views->actions});
    auto section = std::make_unique<machinepage::LocalAppsSection>(*page);
    auto *rescan = test::child<QToolButton>(section.get(), QStringLiteral("rescanAppsButton"));
    const auto *empty = section->findChild<QLabel *>(QStringLiteral("localAppsEmpty"));

    // The first scan: an empty grid area and no sentence while it runs.
    hold();
    // The returned task stays suspended at the gate, so the scanning state can be checked here.
    QCoro::Task<> first = page->localApps().scanLocalApps();
    EXPECT_TRUE(page->localApps().isScanningApps());
    EXPECT_FALSE(rescan->isEnabled());
    EXPECT_TRUE(section->grid()->isVisibleTo(section.get()));
    EXPECT_FALSE(empty->isVisibleTo(section.get()));
    gate->finish();
    // Runs the task to completion after the gate opens, so the grid then holds the three cards.
    test::runTask(std::move(first));
    EXPECT_EQ(section->grid()->keys().size(), 3);
    EXPECT_TRUE(rescan->isEnabled());

    // A rescan with "Running" chosen and nothing running: the indicator, the grid area, no sentence.
    page->localApps().setAppFilter(Filter::running);
    // With the Running filter and nothing running, the no-match sentence shows before the rescan.
    EXPECT_TRUE(empty->isVisibleTo(section.get()));
    hold();
    rescan->click();
    EXPECT_TRUE(page->localApps().isScanningApps());
    EXPECT_FALSE(rescan->isEnabled());
    EXPECT_TRUE(section->findChild<QWidget *>(QStringLiteral("scanningApps"))->isVisibleTo(section.get()));
    // While scanning, the indicator shows and the no-match sentence is hidden, even though the
    // filter still matches nothing.
    EXPECT_FALSE(empty->isVisibleTo(section.get()));
    EXPECT_TRUE(section->grid()->isVisibleTo(section.get()));
    gate->finish();
    // The click started the scan without giving the test a task, so the model is polled instead.
    ASSERT_TRUE(test::waitUntil([&] { return !page->localApps().isScanningApps(); }, 60000));
    EXPECT_TRUE(empty->isVisibleTo(section.get()));
    EXPECT_EQ(textOf(section.get(), "localAppsCount"), QString::fromUtf8("3 apps \u00B7 0 running"));

    // The page goes while its scan runs: the scan ends on its own and nothing is applied.
    hold();
    page->localApps().setAppFilter(Filter::all);
    rescan->click();
    ASSERT_TRUE(page->localApps().isScanningApps());
    // The section holds a reference to the page, so it is destroyed first.
    section.reset();
    page.reset();
    gate->finish();
    // Waits for the work pool to go idle and then delivers queued events, so whatever the dropped
    // scan produces arrives after the page is gone.
    EXPECT_TRUE(test::waitUntil([] { return vigilex::workPool().activeThreadCount() == 0; }, 60000));
    QCoreApplication::processEvents();
}

} // namespace
} // namespace vigilex
