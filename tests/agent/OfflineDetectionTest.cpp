/*
 * Checks how AlertService::checkOfflineMachines turns a roster of machines and their last check-in
 * times into offline alerts. It uses the AlertTest fixture's service, fake clock, local
 * notification list and test server. With the value 2 passed in every call, silence of exactly two
 * hours raises nothing. More than that up to twelve hours is a warning, and beyond twelve hours is
 * critical. Only critical alerts are posted to the server, and a repeat post for the same serial
 * waits four hours. The cases also cover muting, recovery, one summary notification per check,
 * per-location rules and the learned map of location codes.
 */
#include "AlertTestSupport.h"

#include <QSignalSpy>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::AlertTest;
using test::rosterMachine;
using test::runTask;
using test::waitUntil;
using C = VigilexAlert::Category;
using S = VigilexAlert::Severity;
using D = AlertSuppression::Duration;

class OfflineTest : public AlertTest
{
protected:
    // Converts fractional hours to milliseconds before subtracting, e.g. 3.7 h gives 13,320,000 ms
    // before now; a negative value gives a check-in in the future.
    QDateTime hoursAgo(double hours) { return clock().now().addMSecs(static_cast<qint64>(-hours * 3'600'000)); }
    RosterMachine machine(const QString &serial, double silentHours, std::optional<QString> location = std::nullopt)
    {
        // The display name is "Mac " plus the serial, which is why titles read "Mac A Offline".
        return rosterMachine(serial, QStringLiteral("Mac ") + serial, hoursAgo(silentHours), std::move(location));
    }
    // Filters active alerts to the offline category, so network alerts raised by some cases do not
    // disturb the counts.
    QList<VigilexAlert> offlineAlerts() const
    {
        QList<VigilexAlert> list;
        for (const VigilexAlert &alert : service->activeAlerts()) {
            if (alert.category == C::offline) {
                list.append(alert);
            }
        }
        return list;
    }
};

TEST_F(OfflineTest, TheAgeOfTheLastContactDecides)
{
    struct Case
    {
        const char *name;
        std::optional<double> silentHours; // none: no last contact
        std::optional<S> severity;
        QString title;
        QString message;
        bool reported;
    };
    // The messages truncate to whole hours: 3.7 h reads "3 hours ago". Exactly 12 h is still a
    // warning and 12.5 h is critical, with "No contact for 12 hours".
    const Case cases[] = {
        {"2 hours exactly", 2.0, std::nullopt, {}, {}, false},
        {"3.7 hours", 3.7, S::warning, "Mac A \u2014 No Recent Data", "Last seen 3 hours ago", false},
        {"12 hours exactly", 12.0, S::warning, "Mac A \u2014 No Recent Data", "Last seen 12 hours ago", false},
        {"12.5 hours", 12.5, S::critical, "Mac A Offline", "No contact for 12 hours", true},
        {"a check-in in the future", -1.0, std::nullopt, {}, {}, false},
        {"no last contact", std::nullopt, std::nullopt, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the server, the notifications and the service itself, so each case counts only
        // its own alert, post and stamp.
        server.clearReceived();
        notifications().clear();
        service = std::make_unique<AlertService>(agent->context);
        // The entry starts with no last check-in; it gets one only when the case gives a number of
        // hours.
        RosterMachine entry = rosterMachine(QStringLiteral("A"), QStringLiteral("Mac A"), std::nullopt);
        if (c.silentHours) {
            entry.lastCheckIn = hoursAgo(*c.silentHours);
        }
        service->checkOfflineMachines({entry}, 2);

        if (!c.severity) {
            EXPECT_TRUE(service->activeAlerts().isEmpty());
            EXPECT_TRUE(service->alertHistory().isEmpty());
            EXPECT_TRUE(notifications().empty());
        } else {
            ASSERT_EQ(service->activeAlerts().size(), 1);
            const VigilexAlert &alert = service->activeAlerts().at(0);
            EXPECT_EQ(alert.severity, *c.severity);
            EXPECT_EQ(alert.category, C::offline);
            EXPECT_EQ(alert.serial, QStringLiteral("A"));
            EXPECT_EQ(alert.title, c.title);
            EXPECT_EQ(alert.message, c.message);
            EXPECT_EQ(alert.timestamp, clock().now());
            ASSERT_EQ(service->alertHistory().size(), 1);
            EXPECT_EQ(service->alertHistory().at(0), alert);
            // A single silent machine: the summary is its own alert.
            ASSERT_EQ(notifications().size(), 1u);
            EXPECT_EQ(notifications()[0].title, c.title);
            EXPECT_EQ(notifications()[0].body, c.message);
            // The notification's critical flag matches whether the alert was posted, which happens
            // only for the critical case.
            EXPECT_EQ(notifications()[0].critical, c.reported);
        }
        EXPECT_EQ(service->lastOfflineNotified().contains(QStringLiteral("A")), c.reported);
        // Lets the queued post reach the test server before the posts are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(settledAlertPosts(), c.reported ? 1 : 0);
        EXPECT_TRUE(service->lastReported().isEmpty()); // offline alerts have no telemetry throttle
    }
}

TEST_F(OfflineTest, AnAlertInForceStaysAsItIsUntilTheMachineIsBackOrGone)
{
    const QString serial = QStringLiteral("A");
    RosterMachine entry = machine(serial, 3);
    service->checkOfflineMachines({entry}, 2);
    ASSERT_EQ(offlineAlerts().size(), 1);
    const VigilexAlert warning = offlineAlerts().at(0);

    // Days later the machine is still silent: the warning stays, no second alert, no report, no summary.
    settle();
    // After 72 h the stored alert equals the earlier copy, timestamp included: an alert already in
    // force is neither renewed nor reposted.
    clock().advance(72h);
    service->checkOfflineMachines({entry}, 2);
    ASSERT_EQ(offlineAlerts().size(), 1);
    EXPECT_EQ(offlineAlerts().at(0), warning);
    EXPECT_EQ(service->alertHistory().size(), 1);
    EXPECT_EQ(notifications().size(), 1u);

    // A machine without a last contact keeps its alert; exactly the threshold keeps it too.
    entry.lastCheckIn.reset();
    service->checkOfflineMachines({entry}, 2);
    EXPECT_EQ(offlineAlerts().size(), 1);
    entry.lastCheckIn = hoursAgo(2);
    // Exactly two hours silent is not counted as back, so the warning stays.
    service->checkOfflineMachines({entry}, 2);
    EXPECT_EQ(offlineAlerts().size(), 1);

    // Alerts of other categories are never touched by the check; an empty roster drops every offline alert.
    service->raise(test::networkAlert(QStringLiteral("Share Unavailable")));
    // Counts change signals from here on, after the network alert was raised.
    QSignalSpy changes(service.get(), &AlertService::activeAlertsChanged);
    // The empty roster removes A's warning and leaves the network alert, with one change signal.
    service->checkOfflineMachines({}, 2);
    EXPECT_TRUE(offlineAlerts().isEmpty());
    EXPECT_EQ(service->activeAlerts().size(), 1);
    EXPECT_EQ(changes.count(), 1);
    service->checkOfflineMachines({}, 2);
    EXPECT_EQ(changes.count(), 2);     // the recovery step notifies even when it removes nothing
    EXPECT_EQ(settledAlertPosts(), 1); // the network alert only
}

TEST_F(OfflineTest, AMachineThatIsBackLosesItsAlertAndItsReportStamp)
{
    // Both are 13 h silent, so both alerts are critical and each serial gets a report stamp.
    service->checkOfflineMachines({machine(QStringLiteral("A"), 13), machine(QStringLiteral("B"), 13)}, 2);
    ASSERT_EQ(offlineAlerts().size(), 2);
    EXPECT_EQ(service->lastOfflineNotified().size(), 2);

    // A reports again (a check-in in the future counts as back); B leaves the roster.
    RosterMachine back = machine(QStringLiteral("A"), -0.5);
    // A's alert and stamp go. B has left the roster, so its alert is dropped but its stamp stays,
    // and that stamp throttles B's next post.
    service->checkOfflineMachines({back}, 2);
    EXPECT_TRUE(offlineAlerts().isEmpty());
    EXPECT_EQ(service->lastOfflineNotified().keys(), QStringList{QStringLiteral("B")});

    // B comes back into the roster still silent: a new critical alert, not reported again within 4 hours.
    settle();
    clock().advance(1h);
    service->checkOfflineMachines({back, machine(QStringLiteral("B"), 14)}, 2);
    ASSERT_EQ(offlineAlerts().size(), 1);
    EXPECT_EQ(offlineAlerts().at(0).severity, S::critical);
    // Still two posts: B's new critical alert comes one hour after its last report, inside the
    // four-hour window.
    EXPECT_EQ(settledAlertPosts(), 2);

    // Gone again, and back after more than 4 hours since its report: reported again.
    service->checkOfflineMachines({back}, 2);
    settle();
    // Together with the earlier hour this is 4 h 1 s since B's report, so the next critical alert
    // is posted and the stamp moves to now.
    clock().advance(3h + 1s);
    service->checkOfflineMachines({back, machine(QStringLiteral("B"), 18)}, 2);
    EXPECT_EQ(settledAlertPosts(), 3);
    EXPECT_EQ(service->lastOfflineNotified().value(QStringLiteral("B")), clock().now());
    const std::vector<QJsonObject> bodies = alertBodies();
    EXPECT_EQ(bodies.back().value(QStringLiteral("serial")).toString(), QStringLiteral("B"));
    EXPECT_EQ(bodies.back().value(QStringLiteral("category")).toString(), QStringLiteral("offline"));
    EXPECT_EQ(bodies.back().value(QStringLiteral("title")).toString(), QStringLiteral("Mac B Offline"));
}

TEST_F(OfflineTest, MutedMachinesGetNoAlertAndMutingDropsTheAlertAtOnce)
{
    service->checkOfflineMachines({machine(QStringLiteral("A"), 13)}, 2);
    ASSERT_EQ(offlineAlerts().size(), 1);
    service->raise(test::networkAlert(QStringLiteral("Share Unavailable")));
    VigilexAlert ownAlert = test::networkAlert(QStringLiteral("Other"));
    ownAlert.serial = QStringLiteral("A");
    service->raise(ownAlert);

    // Muting removes A's offline alert and report stamp at once. The network alert and A's own
    // non-offline alert stay, and the mute is saved as one suppression.
    service->suppress(QStringLiteral("A"), D::indefinitely);
    EXPECT_TRUE(offlineAlerts().isEmpty());
    EXPECT_EQ(service->activeAlerts().size(), 2); // other categories stay, the machine's own included
    EXPECT_TRUE(service->lastOfflineNotified().isEmpty());
    ASSERT_EQ(agent->settings.suppressions().size(), 1u);
    EXPECT_EQ(agent->settings.suppressions()[0].duration, D::indefinitely);

    // Still silent, but muted: nothing.
    settle();
    clock().advance(1h);
    service->checkOfflineMachines({machine(QStringLiteral("A"), 14)}, 2);
    EXPECT_TRUE(offlineAlerts().isEmpty());

    // Lifted: the next check alerts again.
    agent->settings.removeSuppression(QStringLiteral("A"));
    service->checkOfflineMachines({machine(QStringLiteral("A"), 14)}, 2);
    EXPECT_EQ(offlineAlerts().size(), 1);

    // A one-hour mute expires and is pruned by the check itself.
    service->suppress(QStringLiteral("A"), D::oneHour);
    settle();
    // One second past the hour: the check finds the mute expired, alerts again and prunes it from
    // settings.
    clock().advance(3601s);
    service->checkOfflineMachines({machine(QStringLiteral("A"), 15)}, 2);
    EXPECT_EQ(offlineAlerts().size(), 1);
    EXPECT_TRUE(agent->settings.suppressions().empty());
}

TEST_F(OfflineTest, AMuteUntilRecoveryEndsWhenTheMachineComesBack)
{
    service->checkOfflineMachines({machine(QStringLiteral("A"), 13), machine(QStringLiteral("B"), 13)}, 2);
    service->suppress(QStringLiteral("A"), D::untilRecovery);
    service->suppress(QStringLiteral("B"), D::indefinitely);
    settle();
    clock().advance(1h);

    // Still silent: the mute holds.
    service->checkOfflineMachines({machine(QStringLiteral("A"), 14), machine(QStringLiteral("B"), 14)}, 2);
    EXPECT_EQ(agent->settings.suppressions().size(), 2u);

    // A reports again after the mute was made: its mute ends; B's indefinite mute stays.
    service->checkOfflineMachines({machine(QStringLiteral("A"), 0.1), machine(QStringLiteral("B"), 0.1)}, 2);
    ASSERT_EQ(agent->settings.suppressions().size(), 1u);
    EXPECT_EQ(agent->settings.suppressions()[0].serial, QStringLiteral("B"));

    // Silent again later: A is alerted like any machine.
    settle();
    clock().advance(3h);
    // At 3 h silent A is alerted as a warning like any machine; B is still muted and gets nothing.
    service->checkOfflineMachines({machine(QStringLiteral("A"), 3), machine(QStringLiteral("B"), 3)}, 2);
    ASSERT_EQ(offlineAlerts().size(), 1);
    EXPECT_EQ(offlineAlerts().at(0).serial, QStringLiteral("A"));
}

TEST_F(OfflineTest, OneSummaryNamesTheFirstFiveOfTheMachinesFoundSilent)
{
    std::vector<RosterMachine> roster;
    for (const char *serial : {"A", "B", "C", "D", "E", "F", "G"}) {
        const bool critical =
            QString::fromLatin1(serial) == QStringLiteral("B") || QString::fromLatin1(serial) == QStringLiteral("F");
        // B and F are 20 h silent (critical), the rest 5 h (warnings), and H at 1 h is within the
        // threshold.
        roster.push_back(machine(QString::fromLatin1(serial), critical ? 20 : 5));
    }
    roster.push_back(machine(QStringLiteral("H"), 1)); // in contact
    service->checkOfflineMachines(roster, 2);

    EXPECT_EQ(offlineAlerts().size(), 7);
    ASSERT_EQ(notifications().size(), 1u);
    const LocalNotification &summary = notifications()[0];
    EXPECT_EQ(summary.identifier, QStringLiteral("offline_summary"));
    EXPECT_EQ(summary.categoryIdentifier, QStringLiteral("VIGILEX_OFFLINE"));
    EXPECT_TRUE(summary.critical);
    EXPECT_EQ(summary.title, QStringLiteral("7 machines offline"));
    // The body starts with the critical count, then lists the first five titles in roster order
    // joined by commas. It ends with an ellipsis because seven machines were found, and the
    // summary is critical because some alerts are.
    EXPECT_EQ(summary.body, QStringLiteral("2 critical \u2014 Mac A \u2014 No Recent Data, Mac B Offline, "
                                           "Mac C \u2014 No Recent Data, Mac D \u2014 No Recent Data, "
                                           "Mac E \u2014 No Recent Data\u2026"));

    // Two warnings only: no count of critical ones, no ellipsis, the ordinary urgency.
    service->checkOfflineMachines({}, 2);
    service->checkOfflineMachines({machine(QStringLiteral("A"), 5), machine(QStringLiteral("C"), 5)}, 2);
    ASSERT_EQ(notifications().size(), 2u);
    EXPECT_EQ(notifications()[1].title, QStringLiteral("2 machines offline"));
    EXPECT_EQ(notifications()[1].body, QStringLiteral("Mac A \u2014 No Recent Data, Mac C \u2014 No Recent Data"));
    EXPECT_FALSE(notifications()[1].critical);
    EXPECT_EQ(notifications()[1].identifier, QStringLiteral("offline_summary"));
}

TEST_F(OfflineTest, LocationRulesKeepMachinesOutOfTheSummaryButNotOutOfTheAlerts)
{
    LocationNotificationRule muted;
    muted.locationCode = QStringLiteral("EV1");
    muted.locationName = QStringLiteral("Main Hall");
    muted.mutedDuration = D::indefinitely;
    muted.mutedAt = clock().now();
    agent->settings.upsertLocationRule(muted);
    LocationNotificationRule noOffline;
    noOffline.locationCode = QStringLiteral("EV2");
    noOffline.locationName = QStringLiteral("Annex");
    noOffline.disabledCategories = {QStringLiteral("offline")};
    agent->settings.upsertLocationRule(noOffline);

    // Every new alert at such a location: no summary, yet the alerts are in force, recorded and reported.
    service->checkOfflineMachines({machine(QStringLiteral("A"), 13, QStringLiteral("EV1")),
                                   machine(QStringLiteral("B"), 3, QStringLiteral("EV2"))},
                                  2);
    EXPECT_EQ(offlineAlerts().size(), 2);
    EXPECT_EQ(service->alertHistory().size(), 2);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(settledAlertPosts(), 1);

    // Mixed with a machine elsewhere: the summary holds only that one.
    service->checkOfflineMachines({machine(QStringLiteral("A"), 13, QStringLiteral("EV1")),
                                   machine(QStringLiteral("B"), 3, QStringLiteral("EV2")),
                                   machine(QStringLiteral("C"), 4, QStringLiteral("EV3")),
                                   machine(QStringLiteral("D"), 4, QStringLiteral("EV1"))},
                                  2);
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].title, QStringLiteral("Mac C \u2014 No Recent Data"));
    EXPECT_EQ(notifications()[0].body, QStringLiteral("Last seen 4 hours ago"));
    // Codes are learned for all four serials, muted locations included.
    EXPECT_EQ(service->serialLocationCodes().size(), 4);
}

TEST_F(OfflineTest, LocationCodesAreLearnedAndKept)
{
    QSignalSpy learned(service.get(), &AlertService::serialLocationCodesChanged);
    service->checkOfflineMachines({machine(QStringLiteral("A"), 0, QStringLiteral("EV1")),
                                   machine(QStringLiteral("B"), 0, QStringLiteral("EV2"))},
                                  2);
    service->checkOfflineMachines({machine(QStringLiteral("A"), 0, QStringLiteral("EV1")),
                                   machine(QStringLiteral("B"), 0, QStringLiteral("EV2"))},
                                  2);
    // The second call repeats the same codes, so the map changes and signals only once.
    EXPECT_EQ(learned.count(), 1); // the same codes again change nothing
    // A new code replaces the old one; a machine without a code, or gone, keeps its entry.
    service->checkOfflineMachines(
        {machine(QStringLiteral("A"), 0, QStringLiteral("EV9")), machine(QStringLiteral("B"), 0)}, 2);
    // B without a code and then an empty roster leave the existing entries in place; only A's new
    // code replaces its old one.
    service->checkOfflineMachines({}, 2);
    EXPECT_EQ(service->serialLocationCodes(), (QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("EV9")},
                                                                      {QStringLiteral("B"), QStringLiteral("EV2")}}));
}

} // namespace
} // namespace vigilex
