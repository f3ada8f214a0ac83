/*
 * Checks awaitAnswer against a fake clock: a wait ends with whichever comes first, an answer, the
 * 10 s limit or cancellation. Each case starts the wait through WaitRun, acts at its time, and
 * steps the clock so the wait must still be open 1 ms before its expected end. The case then
 * checks how the wait ended and the answer's value, and confirms that no sleeper is left on the
 * clock.
 */
#include "platform/Clock.h"
#include "support/Async.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vigilex;
using namespace std::chrono_literals;

namespace {

// Keeps how a wait ended, once it has.
struct WaitRun
{
    std::optional<WaitEnd> end;

    // The clock, the answer and the token are passed as parameters of a capture-less lambda
    // coroutine, because parameters are copied into the coroutine frame while captures would die
    // with the temporary lambda. The run pointer must outlive the wait, which holds because each
    // run lives for the whole case.
    void start(test::FakeClock &clock, Millis limit, std::shared_ptr<OneAnswer> answer, CancelToken token)
    {
        [](test::FakeClock &c, Millis l, std::shared_ptr<OneAnswer> a, CancelToken t, WaitRun *run) -> QCoro::Task<> {
            run->end = co_await awaitAnswer(c, l, std::move(a), t);
        }(clock, limit, std::move(answer), std::move(token), this);
    }
};

} // namespace

TEST(AnswerWait, EndsWithTheFirstOfAnswerTimeLimitAndCancellation)
{
    enum class Act { giveTrue, giveFalse, cancel, nothing };
    struct Case
    {
        const char *name;
        Act act;
        Millis actAt; // on the clock, after the wait began; negative: before it began
        WaitEnd end;
        bool value;
        Millis endedAt; // when the wait ends, after it began
    };
    // Every case uses a 10 s limit, which is why the timed-out cases end at 10 s.
    const Case cases[] = {
        {"an answer within the limit", Act::giveTrue, 3s, WaitEnd::answered, true, 3s},
        {"a negative answer within the limit", Act::giveFalse, 3s, WaitEnd::answered, false, 3s},
        {"no answer: the limit", Act::nothing, 0s, WaitEnd::timedOut, false, 10s},
        {"an answer after the limit is too late", Act::giveTrue, 12s, WaitEnd::timedOut, false, 10s},
        {"cancelled within the limit", Act::cancel, 4s, WaitEnd::cancelled, false, 4s},
        {"answered before the wait began", Act::giveTrue, -1s, WaitEnd::answered, true, 0s},
        {"cancelled before the wait began", Act::cancel, -1s, WaitEnd::cancelled, false, 0s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        const auto answer = std::make_shared<OneAnswer>();
        const CancelToken token;
        const auto act = [&] {
            switch (c.act) {
            case Act::giveTrue:
                answer->give(true);
                break;
            case Act::giveFalse:
                answer->give(false);
                break;
            case Act::cancel:
                token.cancel();
                break;
            case Act::nothing:
                break;
            }
        };
        // A negative act time means the answer or the cancellation is already in place when the
        // wait begins, so the wait ends at 0 s.
        if (c.actAt < 0s) {
            act();
        }
        WaitRun run;
        run.start(clock, 10s, answer, token);
        Millis now{0};
        const auto advanceTo = [&](Millis time) {
            clock.advance(time - now);
            now = time;
        };
        // One millisecond before the expected end, the wait must still be open.
        if (c.endedAt > 0s) {
            advanceTo(c.endedAt - 1ms);
            EXPECT_FALSE(run.end.has_value());
        }
        // An act that falls within the wait happens at its own time. Otherwise the clock simply
        // runs to the end of the wait.
        if (c.act != Act::nothing && c.actAt >= 0s && c.actAt <= c.endedAt) {
            advanceTo(c.actAt);
            act();
        } else {
            advanceTo(c.endedAt);
        }
        ASSERT_TRUE(test::waitUntil([&] { return run.end.has_value(); }));
        // The late answer is given only after the wait has timed out. The expected value of false
        // shows that a late give(true) does not change the answer.
        if (c.actAt > c.endedAt) {
            advanceTo(c.actAt);
            act();
        }
        // Running on to 30 s shows that nothing changes the outcome once the wait has ended.
        advanceTo(30s);
        EXPECT_EQ(*run.end, c.end);
        EXPECT_EQ(answer->value(), c.value);
        // Nothing of the wait is left on the clock.
        EXPECT_EQ(clock.pendingSleepers(), 0);
    }
}
