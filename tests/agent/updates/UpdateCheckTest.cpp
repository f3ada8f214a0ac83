// The update check against the dev fleet server, with fixture app roots, and the update loop.
#include "UpdateTestSupport.h"

#include "agent/updates/UpdateRules.h"

#include <QSignalSpy>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::release;
using test::runTask;

// Fixture over the shared update test base: it publishes releases to the dev fleet server's
// app_updates list, switches the stored search scope, and reads back what the service found, so
// each test drives a check end to end.
class UpdateCheckTest : public test::UpdateTest
{
protected:
    // Replaces the server's whole app update list with the wire form of each release, in the given
    // order; an empty vector publishes an empty list, which the loop test uses so checks succeed
    // without offering anything.
    void publish(const std::vector<AvailableUpdate> &updates)
    {
        QJsonArray list;
        for (const auto &update : updates) {
            list.append(test::wireRelease(update));
        }
        server.setAppUpdates(list);
    }
    // Stores the scope as one of two strings under the update search scope key; any value other
    // than applicationsFolder is written as entireMachine.
    void setScope(UpdateSearchScope scope)
    {
        agent->settings.set(FleetSettingsStore::updateSearchScopeKey, scope == UpdateSearchScope::applicationsFolder
                                                                          ? QStringLiteral("applicationsFolder")
                                                                          : QStringLiteral("entireMachine"));
    }
    // Flattens the service's available updates into "bundleId version" strings, keeping the
    // service's order, so a test can compare the whole result with one vector, e.g. kKiosk + "
    // 2.3.0".
    std::vector<QString> availableIds() const
    {
        std::vector<QString> ids;
        for (const auto &update : service->availableUpdates()) {
            ids.push_back(update.bundleId + QLatin1Char(' ') + update.version);
        }
        return ids;
    }
    // Counts the GET requests the server recorded for app_updates; the loop test uses it to see
    // when a check has gone out.
    int appUpdateRequests() const { return server.count(QStringLiteral("GET"), QStringLiteral("app_updates")); }
};

TEST_F(UpdateCheckTest, TheCheckListsNewerReleasesOfInstalledAppsButNeverOurOwn)
{
    test::writeBundle(apps(), QStringLiteral("Kiosk.app"), test::kKiosk, QStringLiteral("2.3"));
    test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.10"));
    test::writeBundle(apps(), QStringLiteral("QUAV Vigilex.app"), test::kOwnId, QStringLiteral("1.0"));
    // Of these four, only Kiosk 2.3.0, published with build 12, is expected to be listed: our own
    // app is excluded though 9.0 is newer, Print has no installed copy, and Tether 2.9 is not
    // newer than installed 2.10, so versions compare by component rather than as text.
    const std::vector<AvailableUpdate> published = {
        release(test::kOwnId, QStringLiteral("9.0"), {}, QStringLiteral("https://h/v.zip"), true),
        release(test::kKiosk, QStringLiteral("2.3.0"), QStringLiteral("12"), QStringLiteral("https://h/k.zip")),
        release(test::kTether, QStringLiteral("2.9"), {}, QStringLiteral("https://h/t.zip")),
        release(test::kPrint, QStringLiteral("5.0"), {}, QStringLiteral("https://h/p.zip"))};
    publish(published);

    // The spies count emissions, showing that each signal fires only when its own value changes.
    QSignalSpy available(service.get(), &UpdateService::availableUpdatesChanged);
    QSignalSpy latest(service.get(), &UpdateService::latestServerUpdatesChanged);
    QSignalSpy checked(service.get(), &UpdateService::lastCheckChanged);
    runTask(service->checkForUpdates());

    // availableUpdates holds only the filtered Kiosk entry, while latestServerUpdates keeps the
    // full published list, including our own app and the uninstalled Print.
    EXPECT_EQ(availableIds(), (std::vector<QString>{test::kKiosk + QStringLiteral(" 2.3.0")}));
    ASSERT_TRUE(service->latestServerUpdates());
    EXPECT_EQ(*service->latestServerUpdates(), published);
    // lastCheck is stamped from the agent's virtual clock, so it can be compared exactly with
    // clock.now().
    EXPECT_EQ(service->lastCheck(), agent->clock.now());
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(latest.count(), 1);
    EXPECT_EQ(checked.count(), 1);

    // The same answer again: no change signal for the lists, a new check time.
    agent->clock.advance(60s);
    runTask(service->checkForUpdates());
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(latest.count(), 1);
    EXPECT_EQ(checked.count(), 2);
    EXPECT_EQ(service->lastCheck(), agent->clock.now());

    // A failed request after a good one keeps everything the good one set.
    const QDateTime goodCheck = *service->lastCheck();
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("app_updates"), 500, R"({"error":"down"})");
    agent->clock.advance(60s);
    runTask(service->checkForUpdates());
    EXPECT_EQ(service->lastCheck(), goodCheck);
    EXPECT_EQ(availableIds().size(), 1u);
    // An answer that does not decode is no better.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("app_updates"), 200, R"({"updates":[{"name":1}]})");
    runTask(service->checkForUpdates());
    EXPECT_EQ(service->lastCheck(), goodCheck);
    // Comparing with the list published before the failures shows that neither the 500 nor the
    // undecodable answer replaced what the good check stored.
    EXPECT_EQ(*service->latestServerUpdates(), published);
}

TEST_F(UpdateCheckTest, BothSearchScopesAndTheTrash)
{
    // Tether only in the user's folder; a newer Kiosk in the user's folder loses to the one in Applications;
    // Print only in a trash folder inside the user's folder.
    test::writeBundle(userApps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1.0"));
    test::writeBundle(apps(), QStringLiteral("Kiosk.app"), test::kKiosk, QStringLiteral("1.0"));
    test::writeBundle(userApps(), QStringLiteral("Kiosk.app"), test::kKiosk, QStringLiteral("3.0"));
    test::writeBundle(userApps() + QStringLiteral("/.Trash"), QStringLiteral("Print.app"), test::kPrint,
                      QStringLiteral("1.0"));
    // Every release is 2.0, newer than each copy the search can pick, so which releases are listed
    // depends only on which copies are found.
    publish({release(test::kTether, QStringLiteral("2.0"), {}, QStringLiteral("https://h/t.zip")),
             release(test::kKiosk, QStringLiteral("2.0"), {}, QStringLiteral("https://h/k.zip")),
             release(test::kPrint, QStringLiteral("2.0"), {}, QStringLiteral("https://h/p.zip"))});

    // This scope searches apps() alone, so Tether, present only in the user's folder, is not
    // found, and only Kiosk is listed.
    setScope(UpdateSearchScope::applicationsFolder);
    runTask(service->checkForUpdates());
    EXPECT_EQ(availableIds(), (std::vector<QString>{test::kKiosk + QStringLiteral(" 2.0")}));
    EXPECT_EQ(service->installedAppURL(test::kTether, UpdateSearchScope::applicationsFolder), std::nullopt);

    // The wider scope adds the user's folder but not the .Trash inside it, so Tether joins while
    // Print stays out; the expected order matches the published order.
    setScope(UpdateSearchScope::entireMachine);
    runTask(service->checkForUpdates());
    EXPECT_EQ(availableIds(),
              (std::vector<QString>{test::kTether + QStringLiteral(" 2.0"), test::kKiosk + QStringLiteral(" 2.0")}));
    EXPECT_EQ(service->installedAppURL(test::kTether, UpdateSearchScope::entireMachine),
              userApps() + QStringLiteral("/Tether.app"));
    // Kiosk resolves to the 1.0 copy in Applications, not the newer 3.0 copy in the user's folder.
    EXPECT_EQ(service->installedAppURL(test::kKiosk, UpdateSearchScope::entireMachine),
              apps() + QStringLiteral("/Kiosk.app"));
    EXPECT_EQ(service->installedAppURL(test::kPrint, UpdateSearchScope::entireMachine), std::nullopt);
    // Identifiers are compared exactly; ids from outside are checked before any search.
    EXPECT_EQ(service->installedAppURL(QStringLiteral("com.morvane.quav-tether"), UpdateSearchScope::entireMachine),
              std::nullopt);
    EXPECT_EQ(service->installedAppURL(QStringLiteral("../Tether"), UpdateSearchScope::entireMachine), std::nullopt);
    // A file or a link named like a bundle is not an installed copy.
    QFile::link(userApps() + QStringLiteral("/Tether.app"), apps() + QStringLiteral("/Linked.app"));
    // The link sits in apps(), the only folder this scope searches, so returning it would be the
    // only way to get a result here.
    EXPECT_EQ(service->installedAppURL(test::kTether, UpdateSearchScope::applicationsFolder), std::nullopt);
}

TEST_F(UpdateCheckTest, TheLoopChecksAtOnceThenEveryThreeHundredSecondsAndStartsOnce)
{
    publish({});
    // A second start right away must still lead to a single first request, as the wait below
    // counts exactly one.
    service->start();
    service->start();
    ASSERT_TRUE(test::waitUntil([&] { return appUpdateRequests() == 1 && service->lastCheck().has_value(); }));
    // Advancing only after the loop has registered its sleep makes the 299s and 1s steps count
    // against the loop's wait.
    ASSERT_TRUE(test::waitUntil([&] { return agent->clock.pendingSleepers() >= 1; }));
    // 299s is one second short of the 300s interval, so after processEvents no second request may
    // have gone out.
    agent->clock.advance(299s);
    QCoreApplication::processEvents();
    EXPECT_EQ(appUpdateRequests(), 1);
    agent->clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return appUpdateRequests() == 2; }));
    // A third start while the loop runs must keep the same loop object rather than replace it.
    ServiceLoop *loop = service->task()->loop();
    service->start();
    EXPECT_EQ(service->task()->loop(), loop);
    service->task()->cancel();
    EXPECT_FALSE(service->task()->exists());
}

} // namespace
} // namespace vigilex
