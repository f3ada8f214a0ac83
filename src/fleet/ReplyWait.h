// What every exchange over the network manager shares: no cookies, and a wait for the answer with a
// total time limit on the service clock.
#pragma once

#include "core/Clock.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vigilex {

// Keeps no cookie and offers none.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Waits until `reply` finishes, aborting it once `total` has passed on `clock`; true when the time ran out.
// The wait is on `finished`, an object of the caller's that outlives the reply (QCoro resumes a signal
// wait through a queued call on the emitter, which would be lost with a deleted reply); resolving it
// ends the wait early, which is how an owner abandons the exchange.
QCoro::Task<bool> awaitReplyWithin(Clock &clock, Millis total, QNetworkReply *reply,
                                   std::shared_ptr<SleepWaiter> finished);

} // namespace vigilex
