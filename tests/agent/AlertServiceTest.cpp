/*
 * Tests the alert service through the shared alert fixture, which supplies a controllable clock,
 * the dev fleet server, a recorded list of local notifications and a log capture. The tests cover
 * the start values, the evaluation loop and its timing, and how an evaluation replaces telemetry
 * alerts while raised and offline alerts stay. They also cover the five-minute throttle per alert
 * key, the history limit, raise and resolve, location rules that mute notifications, the report
 * body and a refused report. Time moves only through clock().advance and clock().setNow, so every
 * interval below is exact.
 */
#include "AlertTestSupport.h"

#include "agent/telemetry/SystemMonitor.h"

#include <QSignalSpy>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using test::AlertTest;
using test::runTask;
using test::waitUntil;
using C = VigilexAlert::Category;
using S = VigilexAlert::Severity;

// Collects alert titles in list order, so one comparison checks both which alerts are active and
// their order.
QStringList titles(const QList<VigilexAlert> &alerts)
{
    QStringList list;
    for (const VigilexAlert &alert : alerts) {
        list.append(alert.title);
    }
    return list;
}

// ---- Start values and the evaluation loop ----------------------------------------------------------------

TEST_F(AlertTest, AFreshServiceStartsEmptyWithTheStartThresholds)
{
    EXPECT_TRUE(service->activeAlerts().isEmpty());
    EXPECT_TRUE(service->alertHistory().isEmpty());
    EXPECT_TRUE(service->lastReported().isEmpty());
    EXPECT_TRUE(service->lastOfflineNotified().isEmpty());
    EXPECT_TRUE(service->serialLocationCodes().isEmpty());
    EXPECT_FALSE(service->cachedPushToken());
    EXPECT_FALSE(service->pushTokenRegistered());
    EXPECT_FALSE(service->task()->exists());
    EXPECT_EQ(service->serial(), agent->context.serial);
    const AlertService::AlertThresholds start = service->thresholds();
    // These are the thresholds a new service holds before any setting changes them; the memory
    // tests below pick readings between the warning and critical fractions shown here.
    EXPECT_EQ(start.diskPercentCritical, 0.90);
    EXPECT_EQ(start.diskPercentWarning, 0.80);
    EXPECT_EQ(start.ramPercentCritical, 0.95);
    EXPECT_EQ(start.ramPercentWarning, 0.85);
    EXPECT_EQ(start.cpuSustainedPercent, 90.0);
    EXPECT_TRUE(start.thermalSerious);
    EXPECT_TRUE(start.hungAppDetection);
    EXPECT_EQ(start.uptimeDaysWarning, 7);
}

TEST_F(AlertTest, TwoStartsMakeOneLoopWhoseFirstEvaluationComesAfterThirtySeconds)
{
    SystemMonitor monitor(agent->context);
    QSignalSpy evaluations(service.get(), &AlertService::activeAlertsChanged);
    QSignalSpy taskChanges(service->task(), &ServiceTask::changed);
    service->setSystemMonitor(&monitor);
    service->start();
    // Starting again while the loop exists must not make a second loop: the task announces a
    // change only once, and evaluations come one per interval.
    service->setSystemMonitor(&monitor);
    service->start();
    EXPECT_TRUE(service->task()->exists());
    EXPECT_EQ(service->monitor(), &monitor);
    EXPECT_EQ(taskChanges.count(), 1);

    // 29 999 ms is one millisecond short of the first run, so the count is still zero here.
    clock().advance(29'999ms);
    EXPECT_EQ(evaluations.count(), 0);
    clock().advance(1ms);
    EXPECT_EQ(evaluations.count(), 1); // one loop: one evaluation per interval
    clock().advance(30s);
    EXPECT_EQ(evaluations.count(), 2);

    // The host's stop cancels and clears the task; the next start is a new loop, again 30 s to its first run.
    service->task()->cancel();
    EXPECT_FALSE(service->task()->exists());
    clock().advance(60s);
    EXPECT_EQ(evaluations.count(), 2);
    service->setSystemMonitor(&monitor);
    service->start();
    clock().advance(29s);
    EXPECT_EQ(evaluations.count(), 2);
    clock().advance(1s);
    EXPECT_EQ(evaluations.count(), 3);
}

TEST_F(AlertTest, LowDataModeSwitchedOnDuringASleepMakesTheNextGapFiveMinutes)
{
    std::vector<qint64> evaluatedAt; // seconds since the start
    const QDateTime start = clock().now();
    service->setReadingSource([&] {
        evaluatedAt.push_back(start.secsTo(clock().now()));
        return TelemetryReading{};
    });
    service->start();
    clock().advance(10s);
    // Switched on 10 s in, while the first 30-second sleep is under way.
    agent->defaults.set(FleetSettingsStore::lowDataModeKey, true);
    clock().advance(690s);
    // The sleep under way ran to its end at 30 s; the following ones last 300 s.
    EXPECT_EQ(evaluatedAt, (std::vector<qint64>{30, 330, 630}));

    agent->defaults.set(FleetSettingsStore::lowDataModeKey, false);
    clock().advance(300s); // 700 -> 1000: the 300-s sleep begun at 630 ends at 930, then 30-s sleeps again
    EXPECT_EQ(evaluatedAt, (std::vector<qint64>{30, 330, 630, 930, 960, 990}));
}

TEST_F(AlertTest, EvaluationReplacesTelemetryAlertsAndKeepsOfflineAndNetworkAlertsAfterThem)
{
    service->raise(test::networkAlert(QStringLiteral("Share \"Photos\" Unavailable")));
    service->checkOfflineMachines(
        {test::rosterMachine(QStringLiteral("C02SILENT"), QStringLiteral("Kiosk"), clock().now().addSecs(-3 * 3600))},
        2);
    // One network alert from raise and one offline alert for a machine last seen 3 hours ago.
    ASSERT_EQ(service->activeAlerts().size(), 2);

    QSignalSpy changes(service.get(), &AlertService::activeAlertsChanged);
    TelemetryReading hot = test::diskReading(0.85);
    hot.cpuUsage = 95;
    // The disk reading at 85% plus 95% CPU gives two telemetry alerts, which are listed ahead of
    // the alerts already active.
    service->evaluate(hot);
    EXPECT_EQ(titles(service->activeAlerts()),
              (QStringList{"Disk Space Low", "High CPU Usage", "Share \"Photos\" Unavailable",
                           "Kiosk \u2014 No Recent Data"}));
    const QUuid firstDiskId = service->activeAlerts().at(0).id;

    // The same condition gives a fresh record; an ended condition is gone at the next run.
    clock().advance(30s);
    service->evaluate(test::diskReading(0.85));
    EXPECT_EQ(titles(service->activeAlerts()),
              (QStringList{"Disk Space Low", "Share \"Photos\" Unavailable", "Kiosk \u2014 No Recent Data"}));
    // A new id and the current timestamp show that the disk alert was built anew rather than kept.
    EXPECT_NE(service->activeAlerts().at(0).id, firstDiskId);
    EXPECT_EQ(service->activeAlerts().at(0).timestamp, clock().now());

    // Every run notifies, also one that leaves nothing different.
    service->evaluate(TelemetryReading{});
    service->evaluate(TelemetryReading{});
    // Four runs since the spy was made: the one above with disk and CPU, the disk-only one and the
    // two empty readings.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(titles(service->activeAlerts()),
              (QStringList{"Share \"Photos\" Unavailable", "Kiosk \u2014 No Recent Data"}));
}

// ---- Recording, throttling and reports against the dev fleet server ---------------------------------------

TEST_F(AlertTest, TheSameWarningEveryThirtySecondsIsRecordedNotifiedAndReportedOncePerFiveMinutes)
{
    TelemetryReading reading = test::memoryReading(0.90625);
    // The same reading on every run, a memory fraction between the 0.85 warning and 0.95 critical
    // thresholds, so each run yields the same warning key.
    service->setReadingSource([&] { return reading; });
    service->start();
    QSignalSpy history(service.get(), &AlertService::alertHistoryChanged);

    struct Step
    {
        int atSeconds;
        int recorded; // history entries = notifications = reports so far
    };
    // Records at 30 s and at 330 s (300 s later); nothing in between.
    const Step steps[] = {{30, 1}, {60, 1}, {300, 1}, {330, 2}, {600, 2}};
    int elapsed = 0;
    for (const Step &step : steps) {
        settle();
        // Advances by the gap to the step's time, so each check happens right after the run due at
        // that second.
        clock().advance(Seconds(step.atSeconds - elapsed));
        elapsed = step.atSeconds;
        SCOPED_TRACE(step.atSeconds);
        EXPECT_EQ(service->alertHistory().size(), step.recorded);
        EXPECT_EQ(static_cast<int>(notifications().size()), step.recorded);
        EXPECT_EQ(settledAlertPosts(), step.recorded);
        // activeAlerts holds a fresh copy after every run.
        ASSERT_EQ(service->activeAlerts().size(), 1);
        EXPECT_EQ(service->activeAlerts().at(0).timestamp, clock().now());
    }
    EXPECT_EQ(history.count(), 2);
    // At 600 s the last warning record was at 330 s, which is 270 s before now.
    EXPECT_EQ(service->lastReported().value(QStringLiteral("memory_warning")), clock().now().addSecs(-270));

    // A change of severity changes the throttle key: the critical alert is recorded at once, and each key
    // keeps its own five minutes (the warning's last record was at 330 s).
    reading = test::memoryReading(0.999);
    settle();
    // The critical key has no record yet, so its first run records at once.
    clock().advance(30s); // 630
    EXPECT_EQ(service->alertHistory().size(), 3);
    EXPECT_EQ(service->alertHistory().at(0).severity, S::critical);
    reading = test::memoryReading(0.90625);
    settle();
    // The warning key was last recorded at 330 s, and 660 minus 330 is 330 s, past five minutes,
    // so it records again.
    clock().advance(30s); // 660
    EXPECT_EQ(service->alertHistory().size(), 4);
    EXPECT_EQ(service->alertHistory().at(0).severity, S::warning);
    reading = test::memoryReading(0.999);
    settle();
    // Only 60 s after the critical record at 630 s, so nothing is recorded, notified or reported.
    clock().advance(30s); // 690: the critical one was recorded at 630
    EXPECT_EQ(service->alertHistory().size(), 4);
    EXPECT_EQ(static_cast<int>(notifications().size()), 4);

    EXPECT_EQ(settledAlertPosts(), 4);
    const std::vector<QJsonObject> bodies = alertBodies();
    ASSERT_EQ(bodies.size(), 4u);
    // Reports come in record order: bodies[2] is the critical alert of 630 s and bodies[3] the
    // warning of 660 s.
    EXPECT_EQ(bodies[2].value(QStringLiteral("severity")).toString(), QStringLiteral("critical"));
    EXPECT_EQ(bodies[2].value(QStringLiteral("title")).toString(), QStringLiteral("Sustained Memory Usage 99%"));
    EXPECT_EQ(bodies[3].value(QStringLiteral("category")).toString(), QStringLiteral("memory"));
    EXPECT_EQ(bodies[3].value(QStringLiteral("serial")).toString(), agent->context.serial);

    // The notification of an alert: its id, texts, kind and urgency.
    const LocalNotification &critical = notifications().at(2);
    // History is newest first, [660 warning, 630 critical, 330 warning, 30 warning], so the
    // critical record is at index 1.
    EXPECT_EQ(critical.identifier, uuidText(service->alertHistory().at(1).id));
    EXPECT_EQ(critical.title, QStringLiteral("Sustained Memory Usage 99%"));
    EXPECT_EQ(critical.body, service->alertHistory().at(1).message);
    EXPECT_EQ(critical.categoryIdentifier, QStringLiteral("VIGILEX_ALERT"));
    EXPECT_TRUE(critical.critical);
    EXPECT_FALSE(notifications().at(3).critical);
}

TEST_F(AlertTest, OnlyTheFirstHungAppOfARunIsRecorded)
{
    TelemetryReading reading;
    // Each of the two apps yields an active alert, but only the first one in the reading is
    // recorded, under the single key checked below.
    reading.apps = {{QStringLiteral("Safari"), 10, 100, false}, {QStringLiteral("Mail"), 11, 100, false}};
    service->evaluate(reading);
    EXPECT_EQ(service->activeAlerts().size(), 2);
    ASSERT_EQ(service->alertHistory().size(), 1);
    EXPECT_EQ(service->alertHistory().at(0).title, QStringLiteral("Safari Not Responding"));
    EXPECT_EQ(service->lastReported().keys(), QStringList{QStringLiteral("app_hung_critical")});
}

TEST_F(AlertTest, TheHistoryKeepsTheNewestFifty)
{
    // 51 raises with distinct titles: all stay active and all are reported, while the history,
    // newest first, drops the oldest, title 1.
    for (int i = 1; i <= 51; ++i) {
        service->raise(test::networkAlert(QStringLiteral("Share %1 Unavailable").arg(i)));
    }
    ASSERT_EQ(service->alertHistory().size(), 50);
    EXPECT_EQ(service->alertHistory().first().title, QStringLiteral("Share 51 Unavailable"));
    EXPECT_EQ(service->alertHistory().last().title, QStringLiteral("Share 2 Unavailable"));
    EXPECT_EQ(service->activeAlerts().size(), 51);
    EXPECT_EQ(settledAlertPosts(), 51);
}

TEST_F(AlertTest, RaiseAddsOnceAndResolveLetsTheSameAlertBackIn)
{
    const VigilexAlert alert = test::networkAlert(QStringLiteral("Share \"Photos\" Unavailable"));
    service->raise(alert);
    // Raise treats an alert with the same category and title as already active, so it adds,
    // records and notifies nothing.
    service->raise(test::networkAlert(alert.title)); // same category and title: nothing
    EXPECT_EQ(service->activeAlerts().size(), 1);
    EXPECT_EQ(service->alertHistory().size(), 1);
    EXPECT_EQ(notifications().size(), 1u);

    QSignalSpy changes(service.get(), &AlertService::activeAlertsChanged);
    // A title that matches no active alert still emits the change signal once.
    service->resolve(C::network, QStringLiteral("Another share"));
    EXPECT_EQ(changes.count(), 1); // notified even when nothing matched
    EXPECT_EQ(service->activeAlerts().size(), 1);
    service->resolve(C::network, alert.title);
    EXPECT_TRUE(service->activeAlerts().isEmpty());
    EXPECT_EQ(service->alertHistory().size(), 1); // resolving records nothing

    // After resolve, the same alert counts as new again and is recorded, notified and reported a
    // second time.
    service->raise(test::networkAlert(alert.title));
    EXPECT_EQ(service->activeAlerts().size(), 1);
    EXPECT_EQ(service->alertHistory().size(), 2);
    EXPECT_EQ(notifications().size(), 2u);
    EXPECT_EQ(settledAlertPosts(), 2);
    EXPECT_TRUE(service->lastReported().isEmpty()); // raise has no time throttle
}

TEST_F(AlertTest, ALocationRuleThatSwitchesACategoryOffStopsOnlyItsNotifications)
{
    // On a machine that never ran the offline check every alert is notified.
    LocationNotificationRule rule;
    rule.locationCode = QStringLiteral("EV1");
    rule.locationName = QStringLiteral("Main Hall");
    rule.disabledCategories = {QStringLiteral("disk")};
    agent->settings.upsertLocationRule(rule);
    // No location code is known for this machine yet, so the rule does not apply and the disk
    // alert is notified.
    service->evaluate(test::diskReading(0.85));
    EXPECT_EQ(notifications().size(), 1u);

    // Once this machine's location is learned, its disk alerts are recorded and reported but not shown.
    service->checkOfflineMachines(
        {test::rosterMachine(agent->context.serial, QStringLiteral("This Mac"), clock().now(), QStringLiteral("EV1"))},
        2);
    EXPECT_EQ(service->serialLocationCodes().value(agent->context.serial), QStringLiteral("EV1"));
    settle();
    // Five minutes on, the disk warning's throttle has run out, so the next evaluation records it
    // again along with the CPU alert: three records in all, but only the CPU alert adds a
    // notification.
    clock().advance(300s);
    TelemetryReading reading = test::diskReading(0.85);
    reading.cpuUsage = 99;
    service->evaluate(reading);
    EXPECT_EQ(service->alertHistory().size(), 3);
    ASSERT_EQ(notifications().size(), 2u);
    EXPECT_EQ(notifications().back().title, QStringLiteral("High CPU Usage"));
    EXPECT_EQ(settledAlertPosts(), 3);
}

TEST_F(AlertTest, TheReportBodyAndItsPhotographerKey)
{
    VigilexAlert alert = test::networkAlert(QStringLiteral("Share Unavailable"));
    // The milliseconds set here are left out of the report's timestamp, which is written in UTC to
    // whole seconds.
    alert.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 5, 678), QTimeZone::utc());
    const QJsonObject expected{{"serial", alert.serial},   {"severity", "warning"},
                               {"category", "network"},    {"title", alert.title},
                               {"message", alert.message}, {"timestamp", "2025-03-01T09:30:05Z"}};
    EXPECT_EQ(service->alertPayload(alert), expected);

    // An empty photographer text still adds the key, with an empty value; with the key unset, as
    // in the first check, it is absent.
    agent->defaults.set(FleetSettingsStore::photographerKey, QString(""));
    QJsonObject withEmpty = expected;
    withEmpty.insert(QStringLiteral("photographer"), QString(""));
    EXPECT_EQ(service->alertPayload(alert), withEmpty);

    agent->defaults.set(FleetSettingsStore::photographerKey, QStringLiteral("anna"));
    runTask(service->reportToFleet(alert));
    QJsonObject withAccount = expected;
    withAccount.insert(QStringLiteral("photographer"), QStringLiteral("anna"));
    ASSERT_EQ(alertBodies().size(), 1u);
    EXPECT_EQ(alertBodies()[0], withAccount);
}

TEST_F(AlertTest, AReportTheServerRefusesIsLoggedAndChangesNothingElse)
{
    // With authentication required and no pairing done, the server refuses the report.
    server.setRequireAuth(true); // this machine is not paired
    service->raise(test::networkAlert(QStringLiteral("Share Unavailable")));
    ASSERT_TRUE(waitUntil([&] { return log.countStartingWith(QStringLiteral("Alert report failed: ")) == 1; }));
    EXPECT_EQ(log.lines.back().category, QStringLiteral("alerts"));
    EXPECT_EQ(log.lines.back().level, LogLevel::Error);
    // The refusal touches only the log: the alert stays active and recorded.
    EXPECT_EQ(service->activeAlerts().size(), 1);
    EXPECT_EQ(service->alertHistory().size(), 1);
}

} // namespace
} // namespace vigilex
