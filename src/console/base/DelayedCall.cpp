/*
 * Each trigger() cancels the previous wait and starts a detached coroutine that flushes after the
 * delay; flush() and cancel() share m_pending and the wait token with it.
 */
#include "console/base/DelayedCall.h"

#include "platform/Clock.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace vigilex::view {

DelayedCall::DelayedCall(Clock &clock, std::chrono::milliseconds delay, std::function<void()> call, QObject *parent)
    : QObject(parent), m_clock(clock), m_delay(delay), m_call(std::move(call))
{
}

DelayedCall::~DelayedCall()
{
    m_wait.cancel();
}

void DelayedCall::trigger()
{
    m_wait.cancel();
    m_wait = CancelToken();
    m_pending = true;
    [](QPointer<DelayedCall> self, Clock &clock, std::chrono::milliseconds delay, CancelToken token) -> QCoro::Task<> {
        const bool elapsed = co_await clock.sleep(delay, token);
        // Returns when the object was deleted, the sleep ended early or the token was cancelled.
        if (!self || !elapsed || token.isCancelled()) {
            co_return;
        }
        self->flush();
    }(QPointer<DelayedCall>(this), m_clock, m_delay, m_wait);
}

void DelayedCall::flush()
{
    if (!m_pending) {
        return;
    }
    // Cancelling first lets a trigger() from inside m_call start a wait that survives.
    cancel();
    m_call();
}

void DelayedCall::cancel()
{
    m_wait.cancel();
    m_pending = false;
}

} // namespace vigilex::view
