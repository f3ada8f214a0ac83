/*
 * Waits for a network reply under a total time limit. awaitReplyWithin ties the reply's finished
 * signal to the caller's waiter, then starts a watchdog coroutine that is never awaited: it sleeps
 * on the clock and aborts the reply if it is still running. The wait itself is on the waiter, and
 * cancelling the shared token afterwards ends the watchdog's sleep early. The shared flag reports
 * whether the abort came from the watchdog.
 */
#include "fleet/ReplyWait.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace vigilex {

namespace {

// Abandons `reply` once `total` has passed on `clock`, unless `done` is cancelled first.
QCoro::Task<> abortWhenLate(Clock &clock, Millis total, CancelToken done, QPointer<QNetworkReply> reply,
                            std::shared_ptr<bool> timedOut)
{
    // The sleep reports true only when the full time passed; a cancelled token gives false, and
    // nothing is aborted.
    const bool elapsed = co_await clock.sleep(total, done);
    if (elapsed && reply && reply->isRunning()) {
        *timedOut = true;
        reply->abort();
    }
}

} // namespace

QCoro::Task<bool> awaitReplyWithin(Clock &clock, Millis total, QNetworkReply *reply,
                                   std::shared_ptr<SleepWaiter> finished)
{
    QObject::connect(reply, &QNetworkReply::finished, finished.get(), [w = finished.get()] { w->finishNow(true); });
    CancelToken done;
    auto timedOut = std::make_shared<bool>(false);
    abortWhenLate(clock, total, done, QPointer<QNetworkReply>(reply), timedOut);
    // The reply may have finished before the connection above was made, and then its signal never
    // comes again; an owner may also have resolved the waiter already.
    if (!reply->isFinished() && !finished->isFinished()) {
        co_await qCoro(finished.get(), &SleepWaiter::finished);
    }
    done.cancel();
    co_return *timedOut;
}

} // namespace vigilex
