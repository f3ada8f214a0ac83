#include "agent/enforcement/PolicyEngine.h"
#include "console/kit/ColorDot.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/Palette.h"
#include "console/policy/EnforcementLogModel.h"
#include "console/policy/EnforcementLogView.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;

class EnforcementLogTest : public test::HomeTest
{
protected:
    QString status() { return test::child<QLabel>(view, QStringLiteral("enforcementStatus"))->text(); }
    QString remaining()
    {
        auto *label = test::child<QLabel>(view, QStringLiteral("enforcementRemaining"));
        return label->isVisible() ? label->text() : QString();
    }
    QColor dot() { return test::child<kit::ColorDot>(view, QStringLiteral("enforcementStatusDot"))->color(); }

    test::ViewHarness views{home.path()};
    EnforcementLogView *view = new EnforcementLogView(views.environment());
};

TEST_F(EnforcementLogTest, TheHeaderAndTheRowsFollowTheEngine)
{
    const auto window = test::shownWindow(view);
    test::FakeClock &clock = views.agent.clock;

    // Nothing logged: the empty state under the header, which still tells the state.
    EXPECT_TRUE(test::child<kit::EmptyStateView>(view, QStringLiteral("enforcementLogEmpty"))->isVisible());
    EXPECT_EQ(test::child<kit::EmptyStateView>(view, QStringLiteral("enforcementLogEmpty"))->title(),
              QStringLiteral("No Log Entries"));
    EXPECT_EQ(status(), QStringLiteral("Running"));
    EXPECT_EQ(dot(), kit::color(kit::SystemColor::green));

    // A pause without end: the orange dot and "Paused" alone. The pause's own line fills the list.
    ASSERT_TRUE(views.policyEngine.pause(std::nullopt));
    EXPECT_EQ(status(), QStringLiteral("Paused"));
    EXPECT_EQ(remaining(), QString());
    EXPECT_EQ(dot(), kit::color(kit::SystemColor::orange));
    EXPECT_TRUE(test::child<QListView>(view, QStringLiteral("enforcementLogList"))->isVisible());

    // Timed pauses show what is left when the page is redrawn (no timer runs).
    struct Case
    {
        qint64 minutes;
        qint64 elapsedSeconds;
        const char *text;
    };
    const Case cases[] = {{60, 1, "— resumes in 59m"}, {60, 0, "— resumes in 1h 0m"}, {150, 0, "— resumes in 2h 30m"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(views.policyEngine.pause(c.minutes));
        clock.setNow(clock.now().addSecs(c.elapsedSeconds));
        views.policyEngine.log(QStringLiteral("redraw"));
        EXPECT_EQ(remaining(), QString::fromUtf8(c.text));
    }
    // The resume time passed while the pause still holds (the wall clock jumped): 0m.
    clock.setNow(clock.now().addSecs(3 * 3600));
    views.policyEngine.log(QStringLiteral("redraw"));
    EXPECT_EQ(remaining(), QStringLiteral("— resumes in 0m"));
    views.policyEngine.resume();
    EXPECT_EQ(status(), QStringLiteral("Running"));
    EXPECT_EQ(remaining(), QString());
}

TEST_F(EnforcementLogTest, RowsAreNewestFirstAndFollowTheLogInPlace)
{
    EnforcementLogModel &model = view->model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    test::FakeClock &clock = views.agent.clock;
    clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58), QTimeZone::utc()));
    views.policyEngine.log(QStringLiteral("line 1"));
    clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(8, 5, 7), QTimeZone::utc()));
    for (int i = 2; i <= 101; ++i) {
        views.policyEngine.log(QStringLiteral("line %1").arg(i));
    }
    ASSERT_EQ(model.rowCount(), 101);
    EXPECT_EQ(model.entryAt(0).message, QStringLiteral("line 101"));
    EXPECT_EQ(model.entryAt(100).message, QStringLiteral("line 1"));
    // Only the time of day, whatever the day (the test runs in UTC, C locale).
    EXPECT_EQ(model.timeText(100), QStringLiteral("11:59:58 PM"));
    EXPECT_EQ(model.timeText(0), QStringLiteral("8:05:07 AM"));
    EXPECT_EQ(model.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("8:05:07 AM, line 101"));

    // One more line: it is inserted at the top and the engine's oldest leaves from the bottom, no reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    views.policyEngine.log(QStringLiteral("line 102\nwith a second line"));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 100); // the last row, before the new one comes in
    ASSERT_EQ(model.rowCount(), 101);
    EXPECT_EQ(model.entryAt(0).message, QStringLiteral("line 102\nwith a second line"));
    EXPECT_EQ(model.entryAt(100).message, QStringLiteral("line 2"));

    // A message of several lines makes its row taller than a one-line row.
    const auto window = test::shownWindow(view);
    auto *list = test::child<QListView>(view, QStringLiteral("enforcementLogList"));
    EXPECT_GT(list->visualRect(model.index(0)).height(), list->visualRect(model.index(1)).height());
}

} // namespace
} // namespace vigilex
