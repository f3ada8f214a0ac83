#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace vigilex {

// The transfer of update packages: a network manager of its own, apart from the fleet client, so no
// fleet header, cookie or cache is ever involved. Only https URLs are fetched (http to loopback hosts
// excepted); redirects are followed only to such URLs and never from https to http. A transfer that
// receives nothing for `idleLimit` or runs longer than `totalLimit` (on the injected clock) is abandoned,
// and one shorter than its announced length fails ("Connection closed"). The body is streamed to a file as
// it arrives. Lives on the main thread.
class UpdateDownloader : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        // True when no HTTP answer arrived (refused URL or redirect, no connection, time-out, file error).
        bool transportFailed = false;
        QString errorText;
        // The HTTP status; 0 when the answer carried none.
        int status = 0;
        // The "Content-Type" header, empty when absent.
        QByteArray contentType;
    };

    static constexpr Millis kIdleLimit{60'000};
    static constexpr Millis kTotalLimit{3'600'000};
    // The most a download may bring (4 GiB); a larger one fails with "The download is larger than <n>
    // bytes, more than an update may be."
    static constexpr qint64 kSizeLimit = qint64(4) << 30;

    // Fetches through `manager` when given (taken over; for tests, one that scripts its answers), else
    // through a network manager of its own.
    explicit UpdateDownloader(Clock &clock, QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr);
    ~UpdateDownloader() override;

    // GETs `url` into the file `path`, which is created (owner-only) and must not exist. Whatever the
    // outcome, the file is left for the caller to remove.
    QCoro::Task<Outcome> fetch(QUrl url, QString path, Millis idleLimit = kIdleLimit, Millis totalLimit = kTotalLimit);

    // For tests: a smaller size limit.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

private:
    Clock &m_clock;
    qint64 m_sizeLimit = kSizeLimit;
    QNetworkAccessManager *m_manager;
};

} // namespace vigilex
