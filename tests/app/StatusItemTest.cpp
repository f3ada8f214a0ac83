/*
 * Tests how the status item turns permission grants, reporting health and the active-alert count
 * into an icon choice, a painted image with a badge, a tooltip and a tray icon at fixed sizes. It
 * also covers which services entries the menu bar offers and how the status item follows the host
 * as its services start. The last test holds the grading table that maps hours since the last
 * success to a ReportingHealth value.
 */
#include "AppTestSupport.h"

#include "app/ConsoleContext.h"
#include "app/StatusItem.h"
#include "console/kit/Palette.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/shell/MenuBarView.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using Status = SystemPermissions::Status;

TEST(StatusIcon, AMissingGrantShowsTheOrangeTriangleWhateverTheHealth)
{
    const StatusIconChoice triangle{QStringLiteral("exclamationmark.triangle.fill"),
                                    kit::color(kit::SystemColor::orange)};
    // Walks every health value by its integer, from healthy through unknown, so the loop relies on
    // that enum order.
    for (int h = ReportingHealth::healthy; h <= ReportingHealth::unknown; ++h) {
        const ReportingHealth health(static_cast<ReportingHealth::Value>(h));
        // In each pair at least one grant is not granted, and every such pair gives the triangle.
        for (const auto &[appManagement, fullDiskAccess] :
             {std::pair{Status::granted, Status::unknown}, std::pair{Status::unknown, Status::granted},
              std::pair{Status::denied, Status::granted}, std::pair{Status::granted, Status::denied},
              std::pair{Status::unknown, Status::unknown}}) {
            EXPECT_EQ(statusIconChoice(appManagement, fullDiskAccess, health), triangle);
        }
    }
}

// Both grants present: each health has its own symbol and colour, and unknown shares healthy's
// symbol but in gray.
TEST(StatusIcon, WithBothGrantsTheHealthDecides)
{
    const struct
    {
        ReportingHealth health;
        const char *symbol;
        QColor color;
    } cases[] = {
        {ReportingHealth::healthy, "shield.checkered", kit::color(kit::SystemColor::green)},
        {ReportingHealth::drifting, "clock.fill", kit::color(kit::SystemColor::yellow)},
        {ReportingHealth::away, "clock.badge.exclamationmark.fill", kit::color(kit::SystemColor::orange)},
        {ReportingHealth::notReporting, "exclamationmark.circle.fill", kit::color(kit::SystemColor::red)},
        {ReportingHealth::stale, "nosign", kit::color(kit::SystemColor::red)},
        {ReportingHealth::offline, "xmark.circle.fill", kit::color(kit::SystemColor::red)},
        {ReportingHealth::unknown, "shield.checkered", kit::color(kit::SystemColor::gray)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(statusIconChoice(Status::granted, Status::granted, c.health),
                  (StatusIconChoice{QString::fromLatin1(c.symbol), c.color}));
    }
}

TEST(StatusIcon, TheAlertCountIsPaintedAndToldOnlyAboveZero)
{
    const StatusIconChoice choice{QStringLiteral("shield.checkered"), kit::color(kit::SystemColor::green)};
    const QImage none = statusIconImage(choice, 0, 32);
    ASSERT_FALSE(none.isNull());
    // A negative count paints the same image as zero: no badge.
    EXPECT_EQ(statusIconImage(choice, -1, 32), none);
    const QImage three = statusIconImage(choice, 3, 32);
    EXPECT_NE(three, none);
    EXPECT_NE(three, statusIconImage(choice, 4, 32));
    // A symbol name that cannot be found gives a null image rather than a blank one.
    EXPECT_TRUE(statusIconImage({QStringLiteral("no.such.symbol"), Qt::red}, 2, 32).isNull());

    // The tooltip gives the health label, then adds the alert count only above zero, with "alert"
    // for 1 and "alerts" otherwise.
    EXPECT_EQ(statusToolTip(ReportingHealth::healthy, 0), QStringLiteral("QUAV Vigilex — This Computer: Reporting"));
    EXPECT_EQ(statusToolTip(ReportingHealth::unknown, 1),
              QStringLiteral("QUAV Vigilex — This Computer: No check-in yet — 1 active alert"));
    EXPECT_EQ(statusToolTip(ReportingHealth::stale, 3),
              QStringLiteral("QUAV Vigilex — This Computer: Silent over a day — 3 active alerts"));
}

TEST(StatusIcon, TheTrayIconIsTheStatusImageAtEverySizeAskedFor)
{
    const StatusIconChoice choice{QStringLiteral("exclamationmark.triangle.fill"),
                                  kit::color(kit::SystemColor::orange)};
    const QIcon icon = statusIcon(choice, 3);
    ASSERT_FALSE(icon.isNull());
    // The icon offers exactly these six sizes.
    EXPECT_EQ(icon.availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    const auto drawn = [&](int side) {
        // Converted so that both sides compare in the same pixel format.
        return icon.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // 20 is not among the offered sizes, yet the pixmap still matches the image painted at 20.
    for (const int side : {16, 22, 24, 32, 48, 64, 20}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(drawn(side), statusIconImage(choice, 3, side));
    }
    // Never drawn larger than the largest size offered.
    EXPECT_EQ(drawn(128), statusIconImage(choice, 3, 64));
    EXPECT_TRUE(statusIcon({QStringLiteral("no.such.symbol"), Qt::red}, 2).isNull());
}

TEST(StatusIcon, OnlyThePaintedBadgeIsCappedTheToolTipTellsTheWholeCount)
{
    const StatusIconChoice choice{QStringLiteral("shield.checkered"), kit::color(kit::SystemColor::green)};
    // The badge has room for two digits: every count above 99 paints "99+".
    EXPECT_NE(statusIconImage(choice, 99, 32), statusIconImage(choice, 100, 32));
    // 100 and 12345 paint the same capped badge, while 99 still paints its digits.
    EXPECT_EQ(statusIconImage(choice, 100, 32), statusIconImage(choice, 12345, 32));
    // The tooltip always writes the whole count: 1234567 appears as is.
    for (const qsizetype count : {qsizetype(99), qsizetype(100), qsizetype(1234567)}) {
        EXPECT_EQ(statusToolTip(ReportingHealth::healthy, count),
                  QStringLiteral("QUAV Vigilex — This Computer: Reporting — ") + QString::number(count) +
                      QStringLiteral(" active alerts"));
    }
}

class StatusItemTest : public test::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The console context is built on the host, so it needs the base fixture's setup first.
        consoleContext = std::make_unique<ConsoleContext>(*host);
    }
    void TearDown() override
    {
        // Destroyed before the base teardown, because it refers to the host.
        consoleContext.reset();
        HostTest::TearDown();
    }
    MachineRosterProvider &roster() { return consoleContext->roster(); }

    std::unique_ptr<ConsoleContext> consoleContext;
};

TEST_F(StatusItemTest, TheMenusServicesEntriesFollowTheInputs)
{
    int starts = 0;
    int restarts = 0;
    QStringList opened;
    MenuBarView::Inputs inputs(host->alertService(), roster(), host->systemPermissions(), host->policyEngine(),
                               [this] { return clock.now(); });
    MenuBarView menu(inputs);
    // The callbacks are set after the menu is built, so they reach it only through the setInputs
    // call below.
    inputs.onStartServices = [&] { ++starts; };
    inputs.onRestartServices = [&] { ++restarts; };
    inputs.openWindow = [&](const QString &id) { opened.push_back(id); };
    inputs.reportingHealth = ReportingHealth::drifting;
    menu.setInputs(inputs);
    ASSERT_NE(menu.actionWithText(QStringLiteral("This Computer: Drifting")), nullptr);
    // The health line is shown as a disabled entry, text only.
    EXPECT_FALSE(menu.actionWithText(QStringLiteral("This Computer: Drifting"))->isEnabled());
    // With services not running, the menu offers Start and no running line.
    ASSERT_NE(menu.actionWithText(QStringLiteral("Start Services")), nullptr);
    EXPECT_EQ(menu.actionWithText(QStringLiteral("Services: running")), nullptr);
    menu.actionWithText(QStringLiteral("Start Services"))->trigger();
    menu.actionWithText(QStringLiteral("Restart Services"))->trigger();
    menu.actionWithText(QStringLiteral("Open QUAV Vigilex"))->trigger();
    menu.actionWithText(QStringLiteral("Pause Enforcement…"))->trigger();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(restarts, 1);
    // Each entry opens its own window id, in the order triggered.
    EXPECT_EQ(opened, (QStringList{"main", "pause-enforcement"}));

    // Running swaps Start for the running line, and Restart is offered in both states.
    inputs.servicesRunning = true;
    menu.setInputs(inputs);
    EXPECT_EQ(menu.actionWithText(QStringLiteral("Start Services")), nullptr);
    ASSERT_NE(menu.actionWithText(QStringLiteral("Services: running")), nullptr);
    EXPECT_NE(menu.actionWithText(QStringLiteral("Restart Services")), nullptr);
}

TEST_F(StatusItemTest, FollowsTheHostsHealth)
{
    StatusItem item(*host, roster(), {});
    // Before any start the icon is the triangle, which the first test ties to a missing grant, and
    // the tooltip shows the unknown health.
    EXPECT_EQ(item.currentChoice().symbolName, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(item.toolTip(), QStringLiteral("QUAV Vigilex — This Computer: No check-in yet"));
    host->startServices();
    // The watchdog's first pass, 3 s after start, grades the health that the tooltip follows.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(item.toolTip(), QStringLiteral("QUAV Vigilex — This Computer: Reporting"));
    // The menu's running entry appears only after the queued update runs.
    QCoreApplication::processEvents();
    EXPECT_NE(item.menu()->actionWithText(QStringLiteral("Services: running")), nullptr);
    host->stopServices();
}

} // namespace
} // namespace vigilex

namespace vigilex {
namespace {

TEST(ReportingHealthGrade, HoursSinceTheLastSuccessPickTheGrade)
{
    // A fixed UTC time, so each age in the table is exact.
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());
    const struct
    {
        std::optional<qint64> secondsAgo;
        ReportingHealth expected;
    } cases[] = {
        {std::nullopt, ReportingHealth::unknown},
        {-1, ReportingHealth::unknown},
        {0, ReportingHealth::healthy},
        {2 * 3600 - 60, ReportingHealth::healthy},
        {2 * 3600, ReportingHealth::drifting},
        {6 * 3600, ReportingHealth::away},
        {12 * 3600, ReportingHealth::notReporting},
        {24 * 3600, ReportingHealth::stale},
        {48 * 3600 - 60, ReportingHealth::stale},
        {48 * 3600, ReportingHealth::offline},
        {400 * 3600, ReportingHealth::offline},
    };
    for (const auto &c : cases) {
        const std::optional<QDateTime> lastSeen =
            c.secondsAgo ? std::optional(now.addSecs(-*c.secondsAgo)) : std::nullopt;
        // -999 marks the case with no last success in the failure message.
        EXPECT_EQ(ReportingHealth::fromLastSeen(lastSeen, now), c.expected) << (c.secondsAgo ? *c.secondsAgo : -999);
    }
    EXPECT_EQ(ReportingHealth(ReportingHealth::stale).label(), QStringLiteral("Silent over a day"));
    EXPECT_EQ(ReportingHealth(ReportingHealth::unknown).symbolName(), QStringLiteral("questionmark.circle.fill"));
}

} // namespace
} // namespace vigilex
