#pragma once

#include "core/CancelToken.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vigilex {

// The one guard against a deleted object in coroutines, used everywhere: a member coroutine starts with
// `const QPointer self(this);` (a static one takes a QPointer to its object) and, after EVERY co_await,
// returns (or throws its cancellation) when `!self` before it touches a member. No alive flags.
// A QPointer reads null from the moment the object's QObject part begins to go, but not while the
// destructor body of the class itself runs: work that must end when an object goes is therefore abandoned
// by a child object (which goes after that moment, like FleetTransport) or resumed on a later turn of the
// event loop, never resumed from the object's own destructor body.

// Owns one long-running coroutine of a service. start() launches it with a fresh CancelToken; stop()
// cancels the token, and the coroutine ends at its next check. "The task exists" is isRunning().
//
// Rules for bodies (the loop may outlive its owner by one turn of the event loop):
//  - capture the owner as QPointer and return when it is gone after every co_await;
//  - check token.isCancelled() after every co_await;
//  - sleep only through Clock::sleep with the token, so that stop() ends the sleep at once.
// The body is kept alive by the running coroutine itself, so capturing lambdas are safe here.
class ServiceLoop : public QObject
{
    Q_OBJECT
public:
    using Body = std::function<QCoro::Task<>(CancelToken)>;
    // One pass of a periodic loop; returns how long to sleep before the next pass.
    using Pass = std::function<QCoro::Task<Millis>(CancelToken)>;

    explicit ServiceLoop(QObject *parent = nullptr);
    ~ServiceLoop() override;

    // Launches `body`. Returns false (and launches nothing) when a body is already running.
    bool start(Body body);
    // Runs `pass` at once and again after each delay it returns, sleeping on `clock`, until stopped.
    bool startPeriodic(Clock &clock, Pass pass);
    // Cancels the running body, if any. The loop no longer counts as running from here on.
    void stop();

    bool isRunning() const { return m_running; }
    // The token of the current run (a cancelled token when not running).
    CancelToken token() const { return m_token; }
    // How many runs have been started in this object's life.
    int generation() const { return m_generation; }

Q_SIGNALS:
    void runningChanged(bool running);

private:
    static QCoro::Task<> run(Body body, CancelToken token, QPointer<ServiceLoop> self, int generation);
    void setRunning(bool running);

    CancelToken m_token;
    bool m_running = false;
    int m_generation = 0;
};

} // namespace vigilex
