/*
 * Downloads an update into a new file readable only by its owner, behind checks on the URL, each
 * redirect, the size, idle time and total time. fetch wires handlers onto the reply that share
 * state through shared pointers: the current URL, a refused-redirect flag and the first file or
 * size error. It then waits on a one-shot answer until the reply finishes or the total limit
 * passes, and sorts the result in a fixed order. Every failure sets transportFailed with a text.
 * Only a complete reply with an HTTP status, of any value, returns its status and content type.
 */
#include "agent/updates/UpdateDownloader.h"

#include "agent/updates/UpdateRules.h"
#include "fleet/NoCookieJar.h"
#include "httpreply/WholeAnswer.h"
#include "platform/Clock.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScopeGuard>

#include <memory>

namespace vigilex {

namespace {

// Caps the redirect hops per request; each hop must also pass UpdateRules::isAllowedRedirect.
constexpr int kMaxRedirects = 10;

} // namespace

UpdateDownloader::UpdateDownloader(Clock &clock, QObject *parent, QNetworkAccessManager *manager)
    : QObject(parent), m_clock(clock), m_manager(manager ? manager : new QNetworkAccessManager)
{
    // The downloader owns the manager, whether it was passed in or created here, so both go
    // together.
    m_manager->setParent(this);
    m_manager->setCookieJar(new NoCookieJar(m_manager));
}

UpdateDownloader::~UpdateDownloader()
{
    // Aborting the manager's replies first ends transfers still running when the downloader is
    // destroyed.
    for (QNetworkReply *reply : m_manager->findChildren<QNetworkReply *>()) {
        reply->abort();
    }
}

QCoro::Task<UpdateDownloader::Outcome> UpdateDownloader::fetch(QUrl url, QString path, Millis idleLimit,
                                                               Millis totalLimit)
{
    Outcome outcome;
    if (!UpdateRules::isAllowedDownloadURL(url)) {
        outcome.transportFailed = true;
        outcome.errorText = QStringLiteral("The download URL is not allowed.");
        co_return outcome;
    }
    auto file = std::make_shared<QFile>(path);
    // NewOnly makes the open fail when the path exists, so an existing file is never overwritten.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        outcome.transportFailed = true;
        outcome.errorText = file->errorString();
        co_return outcome;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(idleLimit.count()));
    // With this policy Qt holds each redirect until redirectAllowed is emitted, which the handler
    // below does only for allowed targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply *raw = m_manager->get(request);
    // The guarded pointer turns null if the reply is deleted during the wait, which reads as
    // cancelled below; the guard deletes it on every exit.
    const QPointer<QNetworkReply> reply(raw);
    const auto release = qScopeGuard([reply] {
        if (reply) {
            reply->deleteLater();
        }
    });
    auto refusedRedirect = std::make_shared<bool>(false);
    auto current = std::make_shared<QUrl>(url);
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, current, refusedRedirect](const QUrl &target) {
        // Resolving against the latest URL handles relative targets and checks each hop against
        // the one before it.
        const QUrl next = current->resolved(target);
        if (!UpdateRules::isAllowedRedirect(*current, next)) {
            *refusedRedirect = true;
            raw->abort();
            return;
        }
        *current = next;
        Q_EMIT raw->redirectAllowed();
    });
    auto fileError = std::make_shared<std::optional<QString>>();
    const qint64 sizeLimit = m_sizeLimit;
    const QString tooLarge =
        QStringLiteral("The download is larger than %1 bytes, more than an update may be.").arg(sizeLimit);
    // An announced length over the limit ends the download before its body comes.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, fileError, sizeLimit, tooLarge] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!*fileError && length.isValid() && length.toLongLong() > sizeLimit) {
            *fileError = tooLarge;
            raw->abort();
        }
    });
    QObject::connect(raw, &QIODevice::readyRead, raw, [raw, file, fileError, sizeLimit, tooLarge] {
        if (*fileError) {
            return;
        }
        const QByteArray chunk = raw->readAll();
        // Counts bytes already written plus the new chunk: with a limit of 100 and 90 written, a
        // 20-byte chunk aborts unwritten.
        if (file->size() + chunk.size() > sizeLimit) {
            *fileError = tooLarge;
            raw->abort();
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            *fileError = file->errorString();
            raw->abort();
        }
    });
    const auto finished = std::make_shared<OneAnswer>();
    QObject::connect(raw, &QNetworkReply::finished, finished.get(), [a = finished.get()] { a->give(true); });
    // A reply that is already finished will not emit finished again, so the answer is given
    // directly.
    if (raw->isFinished()) {
        finished->give(true);
    }
    const bool timedOut = co_await awaitAnswer(m_clock, totalLimit, finished) == WaitEnd::timedOut;
    // The abort leaves OperationCanceledError, which is reported as a timeout below.
    if (timedOut && reply && reply->isRunning()) {
        reply->abort();
    }

    if (reply && !*fileError) {
        // Data still buffered after the last readyRead is written under the same limit.
        const QByteArray rest = reply->readAll();
        if (file->size() + rest.size() > sizeLimit) {
            *fileError = tooLarge;
        } else if (!rest.isEmpty() && file->write(rest) != rest.size()) {
            *fileError = file->errorString();
        }
    }
    if (!file->flush() && !*fileError) {
        *fileError = file->errorString();
    }
    const qint64 received = file->size();
    file->close();

    // Failure is assumed until every check passes. Refused redirects and file errors come before
    // the timeout check because their aborts also leave OperationCanceledError.
    outcome.transportFailed = true;
    if (!reply) {
        outcome.errorText = QStringLiteral("The download was cancelled.");
        co_return outcome;
    }
    if (*fileError) {
        outcome.errorText = **fileError;
        co_return outcome;
    }
    if (*refusedRedirect) {
        outcome.errorText = QStringLiteral("The download was redirected to a URL that is not allowed.");
        co_return outcome;
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (timedOut || error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        outcome.errorText = QStringLiteral("The download timed out.");
        co_return outcome;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes in this range are connection, TLS and proxy errors. HTTP errors from
    // ContentAccessDenied onward still carry a status for the caller to judge.
    const bool transportError = error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (transportError || !status.isValid()) {
        outcome.errorText = reply->errorString();
        co_return outcome;
    }
    // Compares the bytes on disk with the reply, so a body that ended early is rejected.
    if (httpreply::isCutShort(*reply, received)) {
        outcome.errorText = httpreply::cutShortText();
        co_return outcome;
    }
    outcome.transportFailed = false;
    outcome.status = status.toInt();
    outcome.contentType = reply->rawHeader("Content-Type");
    co_return outcome;
}

} // namespace vigilex
