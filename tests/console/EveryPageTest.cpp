// Every page the sidebar router makes, against the development fleet server with a small demo fleet: shown,
// it makes its load; while shown, what it says about time ages with the clock; once hidden, it asks the
// server for nothing more; shown again, it loads once more and its loop runs once.
#include "console/base/Page.h"
#include "console/base/PageTick.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/shell/DetailRouting.h"
#include "console/shell/SidebarSelection.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QNetworkReply>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

#include <chrono>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using Page = SidebarSelection::Page;

struct PageCase
{
    const char *name;
    Page page;
    // The page shows a time relative to now ("2 minutes ago") with the demo fleet's data.
    bool showsRelativeTime;
    // For a machine page: another machine of the demo fleet, or this computer.
    bool otherMachine = false;
    // What the page must ask for each time it comes on screen: a request ("GET device_status"), "scan" (a walk
    // of this computer's app roots) or "none".
    const char *load = "none";
    // The period of the page's loop, after which it asks again; 0: it asks once per showing.
    std::chrono::seconds period{0};
};

void PrintTo(const PageCase &pageCase, std::ostream *out)
{
    *out << pageCase.name;
}

// Every text the page shows: its labels and the display and accessible texts of its lists' rows.
QStringList shownTexts(QWidget *page)
{
    QStringList texts;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->isVisibleTo(page) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (QAbstractItemView *view : page->findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *model = view->model();
        if (!model || !view->isVisibleTo(page)) {
            continue;
        }
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::AccessibleTextRole).toString();
            }
        }
    }
    return texts;
}

// The texts that speak of time relative to now.
QStringList relativeTimes(const QStringList &texts)
{
    static const QRegularExpression relative(
        QStringLiteral(R"(\b(ago|just now|in \d+ (second|minute|hour)s?|\d+ (second|minute|hour)s?\b))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString &text : texts) {
        if (relative.match(text).hasMatch()) {
            found << text;
        }
    }
    return found;
}

class EveryPageTest : public test::HomeTest, public ::testing::WithParamInterface<PageCase>
{
protected:
    void SetUp() override
    {
        ASSERT_GT(port, 0);
        // The demo fleet's times are the server's, on the real clock: the fake one starts from there.
        views.agent.clock.setNow(QDateTime::currentDateTimeUtc());
        demo = server.startDemo({.machines = 6, .seed = 7, .locations = 2, .tick = 0ms});
        views.pair(server);
        // A policy sync five minutes ago, as a launch finds it stored: the dashboard says when.
        views.agent.defaults.set(FleetSettingsStore::lastPolicySyncTimestampKey,
                                 double(views.agent.clock.now().toSecsSinceEpoch() - 300));
        runTaskOf(views.roster.refresh());
        ASSERT_GT(views.roster.machines().size(), 1u);
    }

    static void runTaskOf(QCoro::Task<> task) { test::runTask(std::move(task)); }

    std::size_t requestsSoFar() const { return server.received().size(); }

    // Waits until the page's work of the moment is over: no pass of its loops under way (each sleeps until
    // its next pass, or has ended) and no request of the fleet client on its way.
    bool waitForQuiet(const view::Page *page)
    {
        return test::waitUntil(
            [&] {
                test::settle();
                return page->isBetweenPasses() && views.agent.fleet.findChildren<QNetworkReply *>().isEmpty();
            },
            30000);
    }

    // How often the page's load has been made so far: the requests of that method and path, or the scans.
    int loadsOf(const QString &load) const
    {
        if (load == QLatin1String("scan")) {
            return views.thisComputerApps.scansStarted();
        }
        const QStringList parts = load.split(QLatin1Char(' '));
        return parts.size() == 2 ? server.count(parts[0], parts[1]) : 0;
    }

    // Every load the page made since `requests` and `scans`, for a message.
    std::string loadsSince(std::size_t requests, int scans) const
    {
        QStringList made;
        const auto received = server.received();
        for (std::size_t i = requests; i < received.size(); ++i) {
            made << received[i].method + QLatin1Char(' ') + received[i].path;
        }
        made << QStringLiteral("%1 scans").arg(views.thisComputerApps.scansStarted() - scans);
        return made.join(QStringLiteral(", ")).toStdString();
    }

    devserver::FleetDevServer server;
    int port = server.start();
    devserver::FleetDevServer::DemoSummary demo;
    test::ViewHarness views{home.path(), server.baseUrl()};
};

TEST_P(EveryPageTest, AgesWhileShownAndAsksNothingOnceHidden)
{
    const PageCase pageCase = GetParam();
    const SidebarSelection selection = pageCase.page != Page::machine ? SidebarSelection{pageCase.page, QString()}
                                       : pageCase.otherMachine        ? SidebarSelection::machine(demo.serials.front())
                                                               : SidebarSelection::machine(views.agent.context.serial);
    QWidget *page = makeDetailPage(selection, views.environment(), nullptr);
    ASSERT_NE(page, nullptr);
    auto *skeleton = qobject_cast<view::Page *>(page);
    ASSERT_NE(skeleton, nullptr) << "every page stands on the page skeleton";
    const QString load = QString::fromLatin1(pageCase.load);
    const std::size_t requestsAtShow = requestsSoFar();
    const int scansAtShow = views.thisComputerApps.scansStarted();
    const int loadsAtShow = loadsOf(load);

    const auto window = test::shownWindow(page);
    EXPECT_TRUE(skeleton->isActive());
    // Let the first loads arrive: the page's relative times...
    if (pageCase.showsRelativeTime) {
        test::waitUntil([&] { return !relativeTimes(shownTexts(page)).isEmpty(); }, 10000);
    }
    // ... and every load of the first pass.
    ASSERT_TRUE(waitForQuiet(skeleton)) << "the first pass did not end";
    const QStringList before = relativeTimes(shownTexts(page));
    if (load != QLatin1String("none")) {
        EXPECT_GE(loadsOf(load), loadsAtShow + 1)
            << "shown, the page made no " << pageCase.load << "; it made " << loadsSince(requestsAtShow, scansAtShow);
    }

    views.agent.clock.advance(60s);
    if (pageCase.showsRelativeTime) {
        test::waitUntil([&] { return relativeTimes(shownTexts(page)) != before; }, 10000);
    }
    // Read at once: the next pass, started by the same minute, may bring the times afresh.
    const QStringList after = relativeTimes(shownTexts(page));
    if (pageCase.showsRelativeTime) {
        EXPECT_FALSE(before.isEmpty()) << "no relative time shown";
        EXPECT_NE(before, after) << "the relative times did not age: "
                                 << before.join(QStringLiteral(" | ")).toStdString();
    }
    // A page with a loop has started its next pass on the way: it ends before the page goes.
    ASSERT_TRUE(waitForQuiet(skeleton)) << "the pass after a minute did not end";

    window->hide();
    EXPECT_FALSE(skeleton->isActive());
    const std::size_t requestsAtHide = requestsSoFar();
    // A loop still running would wake in these ten minutes; what it asked would be answered before the page
    // is quiet again.
    views.agent.clock.advance(10min);
    ASSERT_TRUE(waitForQuiet(skeleton));
    std::vector<QString> late;
    const auto received = server.received();
    for (std::size_t i = requestsAtHide; i < received.size(); ++i) {
        late.push_back(received[i].method + QLatin1Char(' ') + received[i].path);
    }
    EXPECT_TRUE(late.empty()) << "requests after the page was hidden: "
                              << QStringList(late.begin(), late.end()).join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(views.tick.isRunning()) << "a hidden page holds no tick";

    // Shown again, the page loads once more, and its loop (when it has one) asks again after one period:
    // a loop that never started, or started twice, counts otherwise.
    if (load == QLatin1String("none")) {
        return;
    }
    const std::size_t requestsAtReshow = requestsSoFar();
    const int scansAtReshow = views.thisComputerApps.scansStarted();
    const int loadsAtReshow = loadsOf(load);
    window->show();
    ASSERT_TRUE(skeleton->isActive());
    // The first pass ends, and the loop sleeps, before the clock moves on.
    ASSERT_TRUE(waitForQuiet(skeleton)) << "the first pass after showing again did not end";
    if (pageCase.period.count() > 0) {
        views.agent.clock.advance(pageCase.period);
        ASSERT_TRUE(waitForQuiet(skeleton)) << "the pass after one period did not end";
    }
    EXPECT_EQ(loadsOf(load) - loadsAtReshow, pageCase.period.count() > 0 ? 2 : 1)
        << pageCase.load << " after showing the page again and one period; it made "
        << loadsSince(requestsAtReshow, scansAtReshow);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EveryPageTest,
    ::testing::Values(
        PageCase{"Dashboard", Page::dashboard, true},
        PageCase{"Alerts", Page::alerts, false, false, "GET fleet_alerts", 15s},
        PageCase{"Updates", Page::updates, false, false, "GET app_updates"},
        PageCase{"InstalledApps", Page::installedApps, false, false, "scan"},
        PageCase{"Policies", Page::policies, false}, PageCase{"EnforcementLog", Page::enforcementLog, false},
        PageCase{"FolderCleanup", Page::folderCleanup, false}, PageCase{"NetworkShares", Page::networkShares, false},
        PageCase{"FleetManagement", Page::fleetManagement, false, false, "GET payloads"},
        PageCase{"Settings", Page::settings, false}, PageCase{"ThisComputer", Page::machine, false, false, "scan"},
        PageCase{"FleetMachine", Page::machine, true, true, "GET device_status", 15s}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vigilex
