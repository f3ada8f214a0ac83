// The update policy's window, pins and memory of failures, in virtual local time (the tests run in UTC).
#include "UpdateTestSupport.h"

#include <QTimeZone>

namespace vigilex {
namespace {

using test::release;
using test::runTask;

// 2026-03-04 is a Wednesday, 2026-03-07 a Saturday, 2026-03-08 a Sunday.
QDateTime marchAt(int day, int hour, int minute)
{
    // Builds the instant in UTC. Because the tests run in UTC, the hour and minute given here are
    // also the local time that the policy's window and weekday checks read.
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc());
}

// Makes an automatic-mode policy from an hour range and, optionally, weekdays and pins. Callers
// change the mode afterwards where a case needs another one.
UpdatePolicy automatic(qint64 start, qint64 end, Weekdays days = Weekdays::allDays(), QMap<QString, QString> pins = {})
{
    UpdatePolicy policy;
    policy.mode = UpdatePolicy::UpdateMode::automatic;
    policy.windowStart = start;
    policy.windowEnd = end;
    policy.days = days;
    // The pins map each bundle id to the single version that may be installed; the default leaves
    // every app unpinned.
    policy.pinnedVersions = std::move(pins);
    return policy;
}

class UpdatePolicyTest : public test::UpdateTest
{
protected:
    QString url(const QString &name) const
    {
        // Every package lives under /packages/ on the local test server, so requestsFor and
        // passWith can recognise its requests by path.
        return QStringLiteral("http://127.0.0.1:%1/packages/%2").arg(server.port()).arg(name);
    }
    // Counts requests for exactly one package path among everything the server has received since
    // it was last cleared.
    int requestsFor(const QString &name) const
    {
        int n = 0;
        for (const auto &request : server.received()) {
            n += request.path == QStringLiteral("/packages/") + name ? 1 : 0;
        }
        return n;
    }
    // One pass of the policy engine with a fresh service whose list holds `updates`; the package requests.
    int passWith(const UpdatePolicy &policy, const QDateTime &now, const std::vector<AvailableUpdate> &updates)
    {
        // Clearing first makes the count cover only this pass and none of the earlier cases.
        server.clearReceived();
        // Each case gets a new service, so no state kept by an earlier case's service, such as a
        // remembered failed download, suppresses this case's download.
        UpdateService fresh(agent->context);
        fresh.setAvailableUpdates(updates);
        // The clock is set before the pass because the window and the weekday are judged from this
        // virtual time.
        agent->clock.setNow(now);
        runTask(fresh.applyUpdatePolicy(policy));
        // This counts requests for any package, unlike requestsFor, so a case offering two apps
        // can expect 2.
        int n = 0;
        for (const auto &request : server.received()) {
            n += request.path.startsWith(QLatin1String("/packages/")) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(UpdatePolicyTest, WindowsDaysModesAndPins)
{
    // Nothing is published: every download that starts is one request answered 404.
    const std::vector<AvailableUpdate> one = {
        release(test::kTether, QStringLiteral("2.4"), {}, url(QStringLiteral("t.zip")))};
    // Each row gives a policy, the virtual time, the releases offered and how many package
    // requests the pass should make.
    struct Case
    {
        const char *name;
        UpdatePolicy policy;
        QDateTime now;
        std::vector<AvailableUpdate> updates;
        int requests;
    };
    // The approved and local policies keep the always-open 0-24 window on all days, so only the
    // mode differs; their expected 0 shows that only automatic mode starts downloads.
    UpdatePolicy approved = automatic(0, 24);
    approved.mode = UpdatePolicy::UpdateMode::adminApproved;
    UpdatePolicy local = automatic(0, 24);
    local.mode = UpdatePolicy::UpdateMode::localAllowed;
    // Builds a one-release list for the pinned app with the given version, reusing the same
    // package URL.
    const auto pinned = [&](const char *version) {
        return std::vector<AvailableUpdate>{
            release(test::kTether, QString::fromUtf8(version), {}, url(QStringLiteral("t.zip")))};
    };
    const QMap<QString, QString> pin{{test::kTether, QStringLiteral("2.4")}};
    // The 22-6 window wraps past midnight and excludes its end: 23:30 and 05:59 the next morning
    // fall inside, while 06:00 and 21:59 do not. A 9-9 window is empty, and hours outside 0-24
    // download nothing. Against a pin of 2.4, the versions "2.4" and "2.4 (300)" match, but
    // "2.4.0" and "2.5" do not. The agent's own app is never downloaded, and two apps are both
    // fetched in one pass.
    const std::vector<Case> cases = {
        {"22-6 at 23:30", automatic(22, 6), marchAt(4, 23, 30), one, 1},
        {"22-6 at 05:59", automatic(22, 6), marchAt(5, 5, 59), one, 1},
        {"22-6 at 06:00", automatic(22, 6), marchAt(5, 6, 0), one, 0},
        {"22-6 at 21:59", automatic(22, 6), marchAt(4, 21, 59), one, 0},
        {"9-9", automatic(9, 9), marchAt(4, 9, 0), one, 0},
        {"hours outside 0-24", automatic(-3, 27), marchAt(4, 12, 0), one, 0},
        {"weekdays on a Saturday", automatic(0, 24, Weekdays::mondayToFriday()), marchAt(7, 12, 0), one, 0},
        {"weekdays on a Sunday", automatic(0, 24, Weekdays::mondayToFriday()), marchAt(8, 12, 0), one, 0},
        {"weekdays on a Wednesday", automatic(0, 24, Weekdays::mondayToFriday()), marchAt(4, 12, 0), one, 1},
        {"admin approved", approved, marchAt(4, 12, 0), one, 0},
        {"local allowed", local, marchAt(4, 12, 0), one, 0},
        {"pin 2.4, version 2.4", automatic(0, 24, Weekdays::allDays(), pin), marchAt(4, 12, 0), pinned("2.4"), 1},
        {"pin 2.4, version 2.4 (300)", automatic(0, 24, Weekdays::allDays(), pin), marchAt(4, 12, 0),
         pinned("2.4 (300)"), 1},
        {"pin 2.4, version 2.4.0", automatic(0, 24, Weekdays::allDays(), pin), marchAt(4, 12, 0), pinned("2.4.0"), 0},
        {"pin 2.4, version 2.5", automatic(0, 24, Weekdays::allDays(), pin), marchAt(4, 12, 0), pinned("2.5"), 0},
        {"our own app",
         automatic(0, 24),
         marchAt(4, 12, 0),
         {release(test::kOwnId, QStringLiteral("9"), {}, url(QStringLiteral("v.zip")))},
         0},
        {"two apps, one after the other",
         automatic(0, 24),
         marchAt(4, 12, 0),
         {release(test::kTether, QStringLiteral("2"), {}, url(QStringLiteral("t.zip"))),
          release(test::kKiosk, QStringLiteral("2"), {}, url(QStringLiteral("k.zip")))},
         2},
    };
    for (const Case &c : cases) {
        // Tags any failing expectation with the case's name, since all the cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passWith(c.policy, c.now, c.updates), c.requests);
    }
}

TEST_F(UpdatePolicyTest, AFailedReleaseIsTriedOncePerWindowAndAgainWhenItChanges)
{
    // The overnight window, so the passes below can test what counts as the same window after
    // midnight.
    const UpdatePolicy policy = automatic(22, 6);
    service->setAvailableUpdates({release(test::kTether, QStringLiteral("2.4"), {}, url(QStringLiteral("t.zip")))});
    agent->clock.setNow(marchAt(4, 22, 0));
    // Three passes, 10 seconds apart, all inside the window. Only the first makes a request,
    // because the 404 failure is remembered.
    for (int pass = 0; pass < 3; ++pass) {
        runTask(service->applyUpdatePolicy(policy));
        agent->clock.setNow(agent->clock.now().addSecs(10));
    }
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 1);
    // The failure is kept per bundle id in pendingInstalls, with the HTTP status in its message.
    EXPECT_EQ(service->pendingInstalls().value(test::kTether),
              UpdateService::DownloadState::failed(QStringLiteral("Download returned HTTP 404")));
    // Still the same window after midnight.
    agent->clock.setNow(marchAt(5, 5, 0));
    // At 05:00 the window that opened at 22:00 is still open, so the remembered failure still
    // blocks a retry.
    runTask(service->applyUpdatePolicy(policy));
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 1);
    // Another release of the app: tried at once.
    service->setAvailableUpdates({release(test::kTether, QStringLiteral("2.5"), {}, url(QStringLiteral("t.zip")))});
    // With version 2.5 offered, the remembered failure no longer applies and the download is tried
    // in the same window, bringing the count to 2.
    runTask(service->applyUpdatePolicy(policy));
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 2);
    // The next window: tried once more.
    agent->clock.setNow(marchAt(5, 23, 0));
    // At 23:00 the next evening a new window opens. Of the two passes, only the first retries, so
    // the count ends at 3.
    runTask(service->applyUpdatePolicy(policy));
    runTask(service->applyUpdatePolicy(policy));
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 3);
}

TEST_F(UpdatePolicyTest, APassWithNothingToDoReturnsAtOnceAndBusyAppsAreSkipped)
{
    const UpdatePolicy policy = automatic(0, 24);
    agent->clock.setNow(marchAt(4, 12, 0));
    // With nothing offered, the pass's task is already complete when it is returned, before
    // anything runs it.
    EXPECT_TRUE(service->applyUpdatePolicy(policy).isReady());
    service->setAvailableUpdates({release(test::kOwnId, QStringLiteral("9"), {}, url(QStringLiteral("v.zip")))});
    // An offer of only the agent's own app also leaves nothing to do.
    EXPECT_TRUE(service->applyUpdatePolicy(policy).isReady());
    UpdatePolicy closed = policy;
    // A start and end of 0 make an empty window, like 9-9 above, so the Tether release offered
    // next is skipped.
    closed.windowEnd = 0;
    service->setAvailableUpdates({release(test::kTether, QStringLiteral("2"), {}, url(QStringLiteral("t.zip")))});
    EXPECT_TRUE(service->applyUpdatePolicy(closed).isReady());

    // A download of the app is under way (started by a remote command): the pass leaves it alone.
    server.publishPackage(QStringLiteral("t.zip"), test::readBytes(test::bundleZip(
                                                       scratch(), QStringLiteral("t.zip"), QStringLiteral("Tether.app"),
                                                       test::kTether, QStringLiteral("2"))));
    // The command's download is started but not awaited, so it is still in progress when the pass
    // runs.
    auto command = service->download(service->availableUpdates().front(), UpdateService::updateRequestPolicy({}));
    // The pass skips the app that is busy and therefore has nothing left to wait for.
    EXPECT_TRUE(service->applyUpdatePolicy(policy).isReady());
    EXPECT_TRUE(runTask(std::move(command)).success);
    // The single request is the command's own, so the pass started none.
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 1);
}

TEST_F(UpdatePolicyTest, AReleaseThatDiffersOnlyInTrailingZerosIsNotReinstalledAtEveryPass)
{
    // Installed 2.3; the server publishes 2.3.0 whose package holds 2.3: newer by the check, equal by the
    // install's verification.
    test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2.3"));
    // The package holds 2.3 while the listing calls it 2.3.0. The check treats it as newer than
    // the installed 2.3, but the install finds it equal.
    server.publishPackage(QStringLiteral("t.zip"), test::readBytes(test::bundleZip(
                                                       scratch(), QStringLiteral("t.zip"), QStringLiteral("Tether.app"),
                                                       test::kTether, QStringLiteral("2.3"))));
    QJsonArray published{
        test::wireRelease(release(test::kTether, QStringLiteral("2.3.0"), {}, url(QStringLiteral("t.zip"))))};
    server.setAppUpdates(published);
    const UpdatePolicy policy = automatic(0, 24);
    agent->clock.setNow(marchAt(4, 12, 0));

    runTask(service->checkForUpdates());
    ASSERT_EQ(service->availableUpdates().size(), 1u);
    // The first pass downloads once and, as the empty pendingInstalls shows, leaves nothing
    // pending afterwards.
    runTask(service->applyUpdatePolicy(policy));
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 1);
    EXPECT_TRUE(service->pendingInstalls().isEmpty());

    // Each cycle repeats the check and the pass. The request count must stay at 1 even though the
    // check keeps offering the release.
    for (int pass = 0; pass < 3; ++pass) {
        runTask(service->checkForUpdates());
        EXPECT_EQ(service->availableUpdates().size(), 1u); // the check still offers it
        runTask(service->applyUpdatePolicy(policy));
    }
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 1);
}

TEST_F(UpdatePolicyTest, AReleaseInstalledSinceTheCheckIsNotInstalledAgain)
{
    test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("1"));
    server.publishPackage(QStringLiteral("t.zip"), test::readBytes(test::bundleZip(
                                                       scratch(), QStringLiteral("t.zip"), QStringLiteral("Tether.app"),
                                                       test::kTether, QStringLiteral("2"))));
    server.setAppUpdates(
        QJsonArray{test::wireRelease(release(test::kTether, QStringLiteral("2"), {}, url(QStringLiteral("t.zip"))))});
    agent->clock.setNow(marchAt(4, 12, 0));
    // The check compares against installed version 1, so release 2 is offered.
    runTask(service->checkForUpdates());
    ASSERT_EQ(service->availableUpdates().size(), 1u);

    // A remote command installs release 2 before the policy's pass comes.
    test::writeBundle(apps(), QStringLiteral("Tether.app"), test::kTether, QStringLiteral("2"));
    // Bundle 2 now sits in the apps folder, and the pass makes no request for a release that is
    // already installed.
    runTask(service->applyUpdatePolicy(automatic(0, 24)));
    EXPECT_EQ(requestsFor(QStringLiteral("t.zip")), 0);
}

} // namespace
} // namespace vigilex
