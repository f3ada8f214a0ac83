// What every exchange over a network manager shares: no cookies.
#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace vigilex {

// Keeps no cookie and offers none.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace vigilex
