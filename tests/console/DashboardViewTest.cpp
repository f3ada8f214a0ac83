#include "console/dashboard/DashboardView.h"
#include "agent/alerts/AlertService.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/updates/AppBackups.h"
#include "console/dashboard/CardView.h"
#include "console/dashboard/DashboardTone.h"
#include "console/kit/CircularGauge.h"
#include "core/FleetSettingsStore.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using dashboard::CardView;

class DashboardViewTest : public test::HomeTest
{
protected:
    QLabel *value(const QString &card, const QString &row)
    {
        auto *frame = test::child<CardView>(view, QStringLiteral("card.") + card);
        return frame ? frame->findChild<QLabel *>(row) : nullptr;
    }

    test::ViewHarness views{home.path()};
    // Owned by the window the test shows it in.
    DashboardView *view = new DashboardView(views.environment());
};

TEST_F(DashboardViewTest, CardsFollowTheirServicesInPlace)
{
    const auto window = test::shownWindow(view);
    // The seven cards, in grid order, and this computer's card.
    for (const char *card : {"Storage", "Memory", "Running Apps", "Alerts", "Policy", "Software Updates", "Fleet"}) {
        EXPECT_NE(test::child<CardView>(view, QStringLiteral("card.") + QLatin1String(card)), nullptr) << card;
    }
    EXPECT_NE(test::child<QWidget>(view, QStringLiteral("thisComputerCard")), nullptr);
    auto *cpu = test::child<kit::CircularGauge>(view, QStringLiteral("gauge.CPU"));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->accessibleName(), QStringLiteral("CPU"));
    EXPECT_EQ(cpu->centreText(), QStringLiteral("0%"));

    // No policy yet; the scout report says so; then a pause reads "Paused" without a reload.
    EXPECT_TRUE(test::child<QLabel>(view, QStringLiteral("noPolicy"))->isVisible());
    auto *enforcement = test::child<QLabel>(view, QStringLiteral("scout.Enforcement"));
    EXPECT_EQ(enforcement->text(), QStringLiteral("No Policy"));
    QWidget *before = view->scrollArea()->widget();
    ASSERT_TRUE(views.policyEngine.pause(75));
    EXPECT_EQ(enforcement->text(), QStringLiteral("Paused"));
    EXPECT_EQ(view->scrollArea()->widget(), before); // updated in place, nothing rebuilt

    // Alerts: the badge and the list follow the alert service; offline alerts count on the fleet card.
    auto *alerts = test::child<CardView>(view, QStringLiteral("card.Alerts"));
    EXPECT_EQ(alerts->badge(), QString());
    EXPECT_TRUE(test::child<QWidget>(alerts, QStringLiteral("allClear"))->isVisible());
    for (int i = 0; i < 5; ++i) {
        VigilexAlert alert;
        alert.category = i < 2 ? VigilexAlert::Category::offline : VigilexAlert::Category::disk;
        alert.title = QStringLiteral("Alert <%1> & more").arg(i);
        alert.serial = QStringLiteral("S%1").arg(i);
        views.alertService.raise(alert);
    }
    test::settle();
    const qsizetype active = views.alertService.activeAlerts().size();
    ASSERT_GT(active, 0);
    EXPECT_EQ(alerts->badge(), QString::number(active));
    EXPECT_FALSE(test::child<QWidget>(alerts, QStringLiteral("allClear"))->isVisible());
    EXPECT_EQ(test::child<QLabel>(view, QStringLiteral("scout.Alerts"))->text(),
              QString::number(active) + QStringLiteral(" active"));

    // The fleet card counts the roster.
    EXPECT_EQ(value(QStringLiteral("Fleet"), QStringLiteral("Machines"))->text(), QStringLiteral("1"));
    RosterMachine other;
    other.serialNumber = QStringLiteral("C02-OTHER");
    other.displayName = QStringLiteral("Other");
    views.roster.setMachines({other});
    EXPECT_EQ(value(QStringLiteral("Fleet"), QStringLiteral("Machines"))->text(), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("Fleet"), QStringLiteral("Policy Sync"))->text(), QStringLiteral("Never"));

    // Outside text is plain.
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("<0>"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST_F(DashboardViewTest, PolicySyncAndBackupsAreReadFromWhatIsStoredRightAfterALaunch)
{
    // A launch with the fleet server out of reach: no sync and no update service started in this run, but a
    // sync stored by an earlier run and a backup in the manifest.
    AppBackup backup;
    backup.bundleId = QStringLiteral("com.morvane.QUAV-Tether");
    backup.name = QStringLiteral("Tether");
    backup.previousVersion = QStringLiteral("1.0");
    backup.previousBuild = QStringLiteral("100");
    backup.backupFileName = QStringLiteral("Tether-1.0.app");
    backup.originalPath = views.agent.context.paths.applications + QStringLiteral("/Tether.app");
    backup.backedUpAt = views.agent.clock.now();
    ASSERT_TRUE(AppBackupStore(views.agent.context.paths.appBackups).save({backup}));
    const QDateTime now = views.agent.clock.now();
    views.agent.defaults.set(FleetSettingsStore::lastPolicySyncTimestampKey,
                             double(now.toMSecsSinceEpoch()) / 1000.0 - 300);

    const auto window = test::shownWindow(view);
    QLabel *sync = value(QStringLiteral("Fleet"), QStringLiteral("Policy Sync"));
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->text(), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(sync->property("tone").toInt(), int(dashboard::Tone::green));
    ASSERT_TRUE(test::waitUntil([&] { return value(QStringLiteral("Software Updates"), QStringLiteral("Backups")); }));
    EXPECT_EQ(value(QStringLiteral("Software Updates"), QStringLiteral("Backups"))->text(), QStringLiteral("1 app"));

    // Two hours later by the stored time: orange.
    views.agent.defaults.set(FleetSettingsStore::lastPolicySyncTimestampKey,
                             double(now.toMSecsSinceEpoch()) / 1000.0 - 7200);
    sync = value(QStringLiteral("Fleet"), QStringLiteral("Policy Sync"));
    EXPECT_EQ(sync->text(), QStringLiteral("2 hours ago"));
    EXPECT_EQ(sync->property("tone").toInt(), int(dashboard::Tone::orange));
}

TEST_F(DashboardViewTest, TheSystemRowIsNamedAfterTheRunningSystemAndItsValueReadsTheVersion)
{
    views.agent.systemFacts.osNameText = QStringLiteral("Testix GNU/Linux");
    views.systemMonitor.refresh();
    const auto window = test::shownWindow(view);
    view->refreshAll();
    const auto *card = test::child<QWidget>(view, QStringLiteral("thisComputerCard"));
    ASSERT_NE(card, nullptr);
    QStringList names;
    for (const QLabel *label : card->findChildren<QLabel *>()) {
        names << label->text();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Testix GNU/Linux"))) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("macOS")));

    // A screen reader hears the system's name once, from the row's title, and its version from the value.
    QStringList heard;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        heard << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    }
    const std::string said = heard.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(heard.count(QStringLiteral("Testix GNU/Linux")), 1) << said;
    EXPECT_EQ(heard.count(views.agent.systemFacts.os), 1) << said;
}

TEST_F(DashboardViewTest, ANarrowPageStacksItsCardsAndCutsNothingOff)
{
    const auto window = test::shownWindow(view);
    auto *storage = test::child<CardView>(view, QStringLiteral("card.Storage"));
    auto *memory = test::child<CardView>(view, QStringLiteral("card.Memory"));
    auto *gauges = test::child<QWidget>(view, QStringLiteral("gauge.CPU"));
    auto *report = test::child<QLabel>(view, QStringLiteral("scout.Thermal"));
    ASSERT_TRUE(storage && memory && gauges && report);
    // The page scrolls only vertically: at every width its content fits the viewport. Narrow, the cards
    // take one column and this computer's scout report sits below its gauges; wide, side by side. Back and
    // forth, as a window is resized.
    const struct
    {
        int width;
        bool oneColumn;
    } cases[] = {{1100, false}, {460, true}, {1100, false}, {420, true}};
    for (const auto &step : cases) {
        window->resize(step.width, 720);
        view->resize(window->size());
        test::settle();
        SCOPED_TRACE(step.width);
        EXPECT_LE(view->scrollArea()->widget()->width(), view->scrollArea()->viewport()->width());
        const QPoint storageAt = storage->mapTo(view->scrollArea()->widget(), QPoint());
        const QPoint memoryAt = memory->mapTo(view->scrollArea()->widget(), QPoint());
        EXPECT_EQ(memoryAt.x() == storageAt.x(), step.oneColumn);
        EXPECT_EQ(memoryAt.y() > storageAt.y(), step.oneColumn);
        const QPoint gaugeAt = gauges->mapTo(view->scrollArea()->widget(), QPoint());
        const QPoint reportAt = report->mapTo(view->scrollArea()->widget(), QPoint());
        EXPECT_EQ(reportAt.y() > gaugeAt.y() + gauges->height(), step.oneColumn);
    }
}

} // namespace
} // namespace vigilex
