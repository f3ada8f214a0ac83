#pragma once

#include "platform/CancelToken.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vigilex {

// The one guard against a deleted object in coroutines, used everywhere: a member coroutine starts with
// `const QPointer self(this);` (a static one takes a QPointer to its object) and, after EVERY co_await,
// returns (or throws its cancellation) when `!self` before it touches a member. No alive flags.
// A QPointer reads null from the moment the object's QObject part begins to go, but not while the
// destructor body of the class itself runs: work that must end when an object goes is therefore abandoned
// by a child object (which goes after that moment, like FleetTransport) or resumed on a later turn of the
// event loop, never resumed from the object's own destructor body.

// What a pass of a loop asks for: the pause before the next pass, or no value to end the loop.
using NextPass = std::optional<Millis>;

// The one periodic loop: runs a pass of its owner, sleeps on the clock for the pause the pass returns, and
// runs it again, until the pass returns no pause, the owner is gone or stop() is called. stop() cancels the
// token, which ends a sleep at once; a pass that is waiting sees the token and its owner after every await.
// "The loop exists" is isRunning().
//
// A pass is a member of the owner, or any callable taking the owner and the token:
//     loop->start(clock, this, &Service::pass, firstDelay);
//     loop->start(clock, this, [](Service &service, CancelToken token) -> QCoro::Task<NextPass> {...});
// The first pass runs after `firstDelay` (at once when zero, before start() returns). A pass that throws is
// logged and the loop goes on after the last pause asked for, or after pauseAfterFailure when that is longer.
class ServiceLoop : public QObject
{
    Q_OBJECT
public:
    using Pass = std::function<QCoro::Task<NextPass>(CancelToken)>;

    // The least pause after a pass that threw.
    static constexpr Millis pauseAfterFailure{10'000};

    // When the first pass of a loop without a first delay runs.
    enum class FirstPass { beforeStartReturns, onNextTurn };

    explicit ServiceLoop(QObject *parent = nullptr);
    ~ServiceLoop() override;

    // Starts the loop. Returns false (and starts nothing) when one is already running.
    template<class Owner, class PassOf>
    bool start(Clock &clock, Owner *owner, PassOf pass, Millis firstDelay = Millis{0},
               FirstPass first = FirstPass::beforeStartReturns);
    // Cancels the running loop, if any. The loop no longer counts as running from here on.
    void stop();

    bool isRunning() const { return m_running; }
    // Whether a pass is under way: of the current run, or of a stopped one whose pass has not returned yet.
    // Between passes the loop sleeps (or has ended).
    bool isPassing() const { return m_passesUnderWay > 0; }
    // The token of the current run (a cancelled token when not running).
    CancelToken token() const { return m_token; }
    // How many runs have been started in this object's life.
    int generation() const { return m_generation; }

Q_SIGNALS:
    void runningChanged(bool running);

private:
    bool startPass(Clock &clock, Pass pass, Millis firstDelay, FirstPass first);
    static QCoro::Task<> run(Clock *clock, Pass pass, Millis firstDelay, FirstPass first, CancelToken token,
                             QPointer<ServiceLoop> self, int generation);
    void setRunning(bool running);

    CancelToken m_token;
    bool m_running = false;
    int m_generation = 0;
    int m_passesUnderWay = 0;
};

template<class Owner, class PassOf>
bool ServiceLoop::start(Clock &clock, Owner *owner, PassOf pass, Millis firstDelay, FirstPass first)
{
    static_assert(std::is_invocable_r_v<QCoro::Task<NextPass>, PassOf, Owner &, CancelToken>,
                  "a pass takes its owner and the token and returns QCoro::Task<NextPass>");
    return startPass(
        clock,
        [owner = QPointer<Owner>(owner), pass = std::move(pass)](CancelToken token) -> QCoro::Task<NextPass> {
            if (!owner) {
                co_return std::nullopt;
            }
            co_return co_await std::invoke(pass, *owner, token);
        },
        firstDelay, first);
}

} // namespace vigilex
