// The floor every console page stands on: the page tick, texts that clear themselves, delayed calls, the page
// model's loop and the page that runs its models only while shown. All on the fake clock.
#include "console/base/ActionOwner.h"
#include "console/base/DelayedCall.h"
#include "console/base/Page.h"
#include "console/base/PageModel.h"
#include "console/base/PageTick.h"
#include "console/base/TransientText.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

#include <chrono>
#include <functional>
#include <stdexcept>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// The tick asks the clock for wake-ups only while at least one subscription handle exists, and
// each subscriber fires on its own period.
TEST(PageTickTest, CallsEachSubscriberOnItsPeriodOnlyWhileHeld)
{
    test::FakeClock clock;
    view::PageTick tick(clock);
    EXPECT_FALSE(tick.isRunning());
    EXPECT_EQ(clock.pendingSleepers(), 0) << "no subscriber, no wake-up";

    int seconds = 0;
    int minutes = 0;
    auto everySecond = tick.subscribe(view::PageTick::second, [&] { ++seconds; });
    auto everyMinute = tick.subscribe(view::PageTick::minute, [&] { ++minutes; });
    EXPECT_TRUE(tick.isRunning());
    // After 59s the per-second subscriber has fired 59 times and the per-minute one not yet; one
    // more second brings seconds to 60 and the first minute call.
    clock.advance(59s);
    EXPECT_EQ(seconds, 59);
    EXPECT_EQ(minutes, 0);
    clock.advance(1s);
    EXPECT_EQ(seconds, 60);
    EXPECT_EQ(minutes, 1);

    // Resetting the handle drops that subscription; the minute one keeps firing, so another 60s
    // moves minutes from 1 to 2 while seconds stays at 60.
    everySecond.reset();
    clock.advance(60s);
    EXPECT_EQ(seconds, 60) << "a dropped subscription is never called again";
    EXPECT_EQ(minutes, 2);
    // With the last handle gone the tick stops, so ten more minutes leave minutes at 2 and nothing
    // sleeps on the fake clock.
    everyMinute.reset();
    EXPECT_FALSE(tick.isRunning());
    clock.advance(10min);
    EXPECT_EQ(minutes, 2);
    EXPECT_EQ(clock.pendingSleepers(), 0);
}

TEST(PageTickTest, ACallbackMayDropItsOwnOrAnotherSubscription)
{
    test::FakeClock clock;
    view::PageTick tick(clock);
    std::unique_ptr<view::TickSubscription> first;
    std::unique_ptr<view::TickSubscription> second;
    int firstCalls = 0;
    int secondCalls = 0;
    // This callback resets both handles from inside its own call, including the one now running,
    // so the tick must cope with subscriptions vanishing during dispatch.
    first = tick.subscribe(view::PageTick::second, [&] {
        ++firstCalls;
        first.reset();
        second.reset();
    });
    second = tick.subscribe(view::PageTick::second, [&] { ++secondCalls; });
    // Both are due every second, yet after 5s the first ran once because it dropped itself, and
    // the second, dropped earlier in that same tick, never ran.
    clock.advance(5s);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0) << "dropped by the first one's call in the same tick";
    EXPECT_FALSE(tick.isRunning());
}

TEST(TransientTextTest, ClearsAfterItsLifetimeUnlessReplaced)
{
    test::FakeClock clock;
    view::TransientText text(clock, 4s);
    QSignalSpy changes(&text, &view::TransientText::changed);

    text.show(QStringLiteral("Saved"));
    EXPECT_EQ(text.text(), QStringLiteral("Saved"));
    // Three seconds into the first text's four, an error text replaces it; the true argument is
    // what isError then reports.
    clock.advance(3s);
    text.show(QStringLiteral("Couldn't save"), true);
    EXPECT_TRUE(text.isError());
    // The replacement's timer started at 3s, so it lasts until 7s rather than 4s; the extra second
    // empties it and resets the error flag.
    clock.advance(3s);
    EXPECT_EQ(text.text(), QStringLiteral("Couldn't save")) << "the replacement has its own four seconds";
    clock.advance(1s);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(text.isError());
    // Three changes: the first show, the replacement and the clear at expiry.
    EXPECT_EQ(changes.count(), 3);

    // Showing the same text twice emits once, bringing the count to 4; the explicit clear emits
    // the fifth, and its cancelled expiry adds none over ten seconds.
    text.show(QStringLiteral("Saved"));
    text.show(QStringLiteral("Saved"));
    EXPECT_EQ(changes.count(), 4) << "the same text again is no change";
    text.clear();
    clock.advance(10s);
    EXPECT_EQ(changes.count(), 5);
}

TEST(DelayedCallTest, RunsOnceInputSettlesAndFlushesOnDemand)
{
    test::FakeClock clock;
    int calls = 0;
    view::DelayedCall save(clock, 1s, [&] { ++calls; });

    // Triggers at 0 and 900ms move the deadline to 1900ms, so at 1800ms nothing has run and the
    // call fires when the clock reaches 1900ms.
    save.trigger();
    clock.advance(900ms);
    save.trigger();
    clock.advance(900ms);
    EXPECT_EQ(calls, 0) << "every trigger restarts the wait";
    clock.advance(100ms);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(save.isPending());

    // flush runs a pending call at once and clears its deadline; cancel drops a pending call
    // without running it.
    save.trigger();
    save.flush();
    EXPECT_EQ(calls, 2);
    clock.advance(5s);
    EXPECT_EQ(calls, 2) << "a flushed call does not run again";

    save.trigger();
    save.cancel();
    clock.advance(5s);
    EXPECT_EQ(calls, 2);
}

// A page model that counts its passes and applies replies only while they are the newest.
class CountingModel : public view::PageModel
{
public:
    using PageModel::PageModel;

    // Counters the tests read to see how often pass, started and stopped ran.
    int passes = 0;
    int starts = 0;
    int stops = 0;
    quint64 lastLoad = 0;

    // beginLoad takes the next load number as a request would; isCurrent asks whether that number
    // is still the newest.
    quint64 beginLoad() { return loads().next(); }
    bool isCurrent(quint64 load) { return loads().isCurrent(load); }

protected:
    // Each pass counts itself, emits changed through notifyChanged, and asks for the next pass 15
    // seconds later.
    QCoro::Task<NextPass> pass(CancelToken) override
    {
        ++passes;
        notifyChanged();
        co_return Millis(15s);
    }
    void started() override { ++starts; }
    void stopped() override { ++stops; }
};

TEST(PageModelTest, LoopsOnTheClockWhileRunningAndMakesRepliesStaleWhenStopped)
{
    test::FakeClock clock;
    CountingModel model(clock);
    QSignalSpy changes(&model, &view::PageModel::changed);

    // A second start does not call started again; the first pass runs during start.
    model.start();
    model.start();
    EXPECT_EQ(model.starts, 1);
    EXPECT_EQ(model.passes, 1) << "the first pass at once";
    // Passes at 0, 15, 30 and 45 seconds make four, each with one change.
    clock.advance(45s);
    EXPECT_EQ(model.passes, 4);
    EXPECT_EQ(changes.count(), 4);

    // A load begun before stop stands for a reply in flight; stop must make its number stale.
    const quint64 inFlight = model.beginLoad();
    model.stop();
    EXPECT_EQ(model.stops, 1);
    EXPECT_FALSE(model.isCurrent(inFlight)) << "a reply that arrives after the page went is never applied";
    // Once stopped, the loop leaves no wake-up behind, so ten minutes add no pass.
    clock.advance(10min);
    EXPECT_EQ(model.passes, 4);
    EXPECT_EQ(clock.pendingSleepers(), 0);
}

// A page with one model and a minute tick.
class CountingPage : public view::Page
{
public:
    explicit CountingPage(const ViewEnvironment &environment) : Page(environment)
    {
        // The model is parented to the page; watch ties its running to the page being shown, and
        // tickEvery adds a minute callback on the shared tick.
        model = new CountingModel(*environment.agent.clock, this);
        watch(model);
        tickEvery(view::PageTick::minute, [this] { ++minutes; });
    }

    CountingModel *model;
    int minutes = 0;
};

class PageTest : public test::HomeTest
{
protected:
    test::ViewHarness views{home.path()};
};

TEST_F(PageTest, RunsItsModelsAndTicksOnlyWhileShown)
{
    auto *page = new CountingPage(views.environment());
    EXPECT_EQ(page->model->passes, 0) << "a page never shown loads nothing";

    // Showing the window activates the page and starts the model at once; over 60s it passes at
    // 15, 30, 45 and 60, five in all, while the minute tick fires once.
    const auto window = test::shownWindow(page);
    EXPECT_TRUE(page->isActive());
    EXPECT_EQ(page->model->passes, 1);
    views.agent.clock.advance(60s);
    EXPECT_EQ(page->minutes, 1);
    EXPECT_EQ(page->model->passes, 5);

    // Hiding stops the model and the page's tick; with no page shown the shared tick stops too.
    window->hide();
    EXPECT_FALSE(page->isActive());
    EXPECT_FALSE(page->model->isRunning());
    views.agent.clock.advance(10min);
    EXPECT_EQ(page->minutes, 1);
    EXPECT_EQ(page->model->passes, 5);
    EXPECT_FALSE(views.tick.isRunning()) << "no page on screen, no tick";

    // Showing again resumes both, and the minute tick counts again after 60 seconds.
    window->show();
    EXPECT_TRUE(page->model->isRunning());
    views.agent.clock.advance(60s);
    EXPECT_EQ(page->minutes, 2);
}

// A page model whose every pass throws.
class ThrowingModel : public view::PageModel
{
public:
    using PageModel::PageModel;
    int passes = 0;

protected:
    QCoro::Task<NextPass> pass(CancelToken) override
    {
        ++passes;
        // Every pass throws before its co_return, so no next-pass time is ever returned.
        throw std::runtime_error("the server said no");
        co_return std::nullopt;
    }
};

TEST(PageModelTest, APassThatThrowsRunsAgainOnlyAfterAPause)
{
    test::FakeClock clock;
    test::LogCapture log;
    ThrowingModel model(clock);
    model.start();
    EXPECT_EQ(model.passes, 1);
    ASSERT_FALSE(clock.requestedSleeps().empty());
    ASSERT_GE(clock.requestedSleeps().back(), ServiceLoop::pauseAfterFailure)
        << "a first pass that throws would otherwise run again at once, for ever";
    // One millisecond short of the pause there is no second pass; the last millisecond brings it,
    // and each failure logs one line.
    clock.advance(ServiceLoop::pauseAfterFailure - 1ms);
    EXPECT_EQ(model.passes, 1);
    clock.advance(1ms);
    EXPECT_EQ(model.passes, 2);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Service loop pass failed")), 2);
    model.stop();
}

// A page whose model says it changed as it stops, and whose slot reads the page's own members.
class ChattyPage : public view::Page
{
public:
    // gone and lateCalls belong to the test, so they outlive the page and can record calls made
    // after its destructor.
    ChattyPage(const ViewEnvironment &environment, bool &gone, int &lateCalls)
        : Page(environment), m_gone(gone), m_lateCalls(lateCalls)
    {
        auto *model = new CountingModel(*environment.agent.clock, this);
        // runningChanged is connected with the page as context; onModel counts any call that
        // arrives after the destructor set m_gone.
        connect(model, &view::PageModel::runningChanged, this, [this] { onModel(); });
        watch(model);
    }
    ~ChattyPage() override { m_gone = true; }

private:
    void onModel()
    {
        if (m_gone) {
            ++m_lateCalls; // a call into a page that is already destroyed
        }
    }

    bool &m_gone;
    int &m_lateCalls;
};

TEST_F(PageTest, DeletingAShownPageCallsNothingOfItAfterItsDestructor)
{
    bool gone = false;
    int lateCalls = 0;
    auto *page = new ChattyPage(views.environment(), gone, lateCalls);
    const auto window = test::shownWindow(page);
    ASSERT_TRUE(page->isActive());
    // The page is deleted while shown and its model runs; after settle lets pending work finish,
    // no sleeper may remain on the clock.
    delete page;
    EXPECT_TRUE(gone);
    EXPECT_EQ(lateCalls, 0);
    EXPECT_FALSE(views.tick.isRunning());
    test::settle();
    EXPECT_EQ(views.agent.clock.pendingSleepers(), 0) << "the model's loop ended with the page";
}

// The owner of actions: the work runs to its end when whoever started it is gone, keeps what it captured
// until then, and a work that throws is logged.
TEST(ActionOwnerTest, RunsAWorkToItsEndAfterItsStarterWentAndLogsAFailure)
{
    test::FakeClock clock;
    test::LogCapture log;
    view::ActionOwner actions;
    QSignalSpy counts(&actions, &view::ActionOwner::runningCountChanged);
    QStringList steps;
    auto *starter = new QObject;
    {
        // kept is captured by value, so the work holds its own copy after this block ends; starter
        // is held as a QPointer, which turns null when the object is deleted.
        const QString kept = QStringLiteral("kept until the end"); // a copy lives in the work
        actions.run(
            QStringLiteral("Two steps"),
            [&clock, &steps, kept, starter = QPointer(starter)](view::ActionOwner::Guard owner) -> QCoro::Task<> {
                steps << QStringLiteral("first");
                co_await clock.sleep(5s);
                // After the sleep the work checks its Guard and ends without the second step when
                // it tests false.
                if (!owner) {
                    co_return;
                }
                steps << kept + (starter ? QStringLiteral(", starter there") : QStringLiteral(", starter gone"));
            });
    }
    // run has started the work, which ran up to its sleep, and it counts as running until it
    // finishes.
    EXPECT_EQ(actions.runningCount(), 1);
    // Deleting starter before the sleep ends makes the second step record "starter gone", while
    // the copied string is still intact.
    delete starter;
    clock.advance(5s);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("first"), QStringLiteral("kept until the end, starter gone")}));
    EXPECT_EQ(actions.runningCount(), 0);
    // Two count changes: one as the work started, one as it ended.
    EXPECT_EQ(counts.count(), 2);

    // A work that throws ends as any other: logged with its name, and counted down.
    struct Failure
    {
        const char *name;
        std::function<void()> raise;
        QString line;
    };
    // One case throws a std::exception subclass, whose message goes into the log line; the other
    // throws an int, logged as an unknown error.
    const Failure failures[] = {
        {"a standard exception", [] { throw std::runtime_error("disk full"); },
         QStringLiteral("Upload failed: disk full")},
        {"anything else", [] { throw 42; }, QStringLiteral("Upload failed: unknown error")},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        // The returned task is kept so the test can check it finishes after the throw.
        QCoro::Task<> failing =
            actions.run(QStringLiteral("Upload"), [&clock, &failure](view::ActionOwner::Guard) -> QCoro::Task<> {
                co_await clock.sleep(1s);
                failure.raise();
            });
        EXPECT_EQ(actions.runningCount(), 1);
        clock.advance(1s);
        // One second on, the work has thrown: its task is ready, one log line names the action,
        // and the count is back to zero.
        EXPECT_TRUE(failing.isReady());
        EXPECT_EQ(log.count(failure.line), 1);
        EXPECT_EQ(actions.runningCount(), 0);
    }
}

} // namespace
} // namespace vigilex
