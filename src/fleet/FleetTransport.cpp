/*
 * Sends fleet HTTP requests through one QNetworkAccessManager and turns each reply into an
 * HttpExchange. fleetServerBaseURL and isAllowedFleetURL decide where requests may go. perform()
 * builds the QNetworkRequest, records the reply in m_inFlight so abortAll can wake its wait, waits
 * for finish, time-out or abandonment, then classifies the outcome in a fixed order: cancellation,
 * sink failure, time-out, transport error, short body, and finally the status and headers. A body
 * is either collected whole or streamed chunk by chunk into a sink. m_abandoned is never reset, so
 * after abortAll every exchange that completes reports cancellation.
 */
#include "fleet/FleetTransport.h"

#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "fleet/NoCookieJar.h"
#include "httpreply/WholeAnswer.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <memory>
#include <utility>

namespace vigilex {

namespace {

// The one text for every time-out outcome, whether the clock's total limit ran out or Qt reported
// a time-out or cancellation.
const QString kTimedOut = QStringLiteral("The request timed out.");

// Example: ConnectionRefusedError (1) and ProxyConnectionRefusedError (101) count, while
// ContentAccessDenied (201) and everything above it falls through to the status check.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // 1..99: connection and network layer; 101..199: proxy. The content, protocol and server ranges are
    // Qt's view of HTTP statuses, which the caller judges itself.
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

QString fleetServerBaseURL(const UserDefaults &defaults)
{
    // The environment variable wins; trimming makes a whitespace-only value count as empty, so the
    // setting is used instead.
    QString url = qEnvironmentVariable(kFleetServerURLEnv).trimmed();
    if (url.isEmpty()) {
        url = defaults.stringValue(FleetSettingsStore::fleetServerURLKey).value_or(QString()).trimmed();
    }
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

bool isAllowedFleetURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost")) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Case-insensitive linear search; a match keeps its position and its original name casing, and
// only a new name is appended.
void FleetRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> FleetRequest::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return entry.second;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> HttpExchange::header(const QByteArray &name) const
{
    // perform stores names lower-cased, so the asked name is lower-cased too; "Content-Type" finds
    // "content-type".
    const auto it = headers.constFind(name.toLower());
    if (it == headers.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

FleetTransport::FleetTransport(Clock &clock, QObject *parent, QNetworkAccessManager *manager)
    : QObject(parent), m_clock(clock), m_manager(manager ? manager : new QNetworkAccessManager)
{
    // The manager becomes a child of the transport and is deleted with it, whether given or
    // created here.
    m_manager->setParent(this);
    m_manager->setCookieJar(new NoCookieJar(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

FleetTransport::~FleetTransport()
{
    abortAll();
}

void FleetTransport::abortAll()
{
    // Set before any answer is given, so each woken perform sees it and ends as cancelled instead
    // of reading its reply.
    m_abandoned = true;
    // The list is emptied first, so the loop runs over its own copy.
    const auto running = std::exchange(m_inFlight, {});
    for (const InFlight &exchange : running) {
        if (exchange.reply && exchange.reply->isRunning()) {
            exchange.reply->abort();
        }
        exchange.finished->give(false);
    }
}

QCoro::Task<HttpExchange> FleetTransport::perform(FleetRequest request, TransferLimits limits,
                                                  std::unique_ptr<QIODevice> uploadSource, Sink sink)
{
    HttpExchange result;
    if (!isAllowedFleetURL(request.url)) {
        // Callers check the URL first; this is the last guard against sending anywhere else.
        result.transportFailed = true;
        result.error = QNetworkReply::ProtocolUnknownError;
        result.errorText = QStringLiteral("Invalid URL");
        co_return result;
    }

    QNetworkRequest qreq(request.url);
    // The idle limit becomes Qt's transfer timeout in milliseconds; the total limit is enforced
    // separately on the clock.
    qreq.setTransferTimeout(static_cast<int>(limits.idle.count()));
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    qreq.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qreq.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Replies come uncompressed. They are a few kilobytes of JSON, and for each compressed one Qt's network
    // stack makes two Brotli decoders and a 256 KiB buffer, which cost the idle agent more than the bytes
    // saved.
    qreq.setRawHeader("Accept-Encoding", "identity");
    // Set after Accept-Encoding, so a caller's own Accept-Encoding replaces "identity".
    for (const auto &[name, value] : request.headers) {
        qreq.setRawHeader(name, value);
    }

    // Upper-casing lets "post" match. GET and DELETE use their dedicated calls only without a
    // body; with one they go out as custom requests. HEAD ignores any body.
    const QByteArray method = request.method.toUpper();
    QNetworkReply *raw = nullptr;
    if (method == "GET" && !uploadSource && !request.body) {
        raw = m_manager->get(qreq);
    } else if (method == "HEAD") {
        raw = m_manager->head(qreq);
    } else if (method == "DELETE" && !uploadSource && !request.body) {
        raw = m_manager->deleteResource(qreq);
    } else if (uploadSource) {
        raw = m_manager->sendCustomRequest(qreq, method, uploadSource.get());
        // Queued calls from the network thread can still read the source after finished() and abort(),
        // until the reply is gone: the reply owns it.
        uploadSource.release()->setParent(raw);
    } else {
        raw = m_manager->sendCustomRequest(qreq, method, request.body.value_or(QByteArray()));
    }
    // The reply belongs to the manager and may be deleted with it; everything after the wait goes through
    // this pointer.
    const QPointer<QNetworkReply> reply(raw);
    // Runs on every co_return path; the QPointer check skips a reply the manager already deleted.
    const auto releaseReply = qScopeGuard([reply] {
        if (reply) {
            reply->deleteLater();
        }
    });
    const auto finished = std::make_shared<OneAnswer>();
    QObject::connect(raw, &QNetworkReply::finished, finished.get(), [a = finished.get()] { a->give(true); });
    // A reply that finished before the connect (for instance from a scripted test manager) would
    // never signal again, so its answer is given here.
    if (raw->isFinished()) {
        finished->give(true);
    }
    // Drops entries whose reply is gone or finished, so the list does not grow across exchanges.
    m_inFlight.removeIf([](const InFlight &e) { return e.reply.isNull() || e.reply->isFinished(); });
    m_inFlight.append({reply, finished});

    // Shared pointers, because the readyRead handler lives as long as the reply, which is only
    // deleteLater'd after this coroutine ends.
    auto sinkError = std::make_shared<std::optional<QString>>();
    // The body bytes the sink took while the answer came.
    auto sunk = std::make_shared<qint64>(0);
    if (sink) {
        // After a sink error, later chunks are ignored; the abort then finishes the reply.
        QObject::connect(raw, &QIODevice::readyRead, raw, [raw, sink, sinkError, sunk] {
            if (*sinkError) {
                return;
            }
            const QByteArray chunk = raw->readAll();
            *sunk += chunk.size();
            if (auto error = sink(chunk)) {
                *sinkError = std::move(error);
                raw->abort();
            }
        });
    }

    // The transport may be destroyed while this coroutine is suspended; this pointer tells that
    // afterwards.
    const QPointer<FleetTransport> self(this);
    // Abandoning the exchange (abortAll) gives the answer early.
    const bool timedOut = co_await awaitAnswer(m_clock, limits.total, finished) == WaitEnd::timedOut;
    // Aborting stops the transfer; the resulting cancellation is reported as a time-out below.
    if (timedOut && reply && reply->isRunning()) {
        reply->abort();
    }

    if (!self || self->m_abandoned || !reply) {
        result.transportFailed = true;
        result.error = QNetworkReply::OperationCanceledError;
        result.errorText = QStringLiteral("The request was cancelled.");
        co_return result;
    }
    // Checked before the time-out case, because the sink's own abort leaves
    // OperationCanceledError, which would otherwise read as a time-out.
    if (*sinkError) {
        result.sinkError = *sinkError;
        result.transportFailed = true;
        result.error = QNetworkReply::OperationCanceledError;
        result.errorText = **sinkError;
        co_return result;
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        result.transportFailed = true;
        result.error = QNetworkReply::TimeoutError;
        result.errorText = kTimedOut;
        co_return result;
    }
    // A reply with no status attribute never got an HTTP answer; with NoError it is reported as
    // UnknownNetworkError. HTTP error statuses such as 404 pass on with their status.
    if (isTransportError(error) || !statusAttribute.isValid()) {
        result.transportFailed = true;
        result.error = error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error;
        result.errorText = reply->errorString();
        co_return result;
    }

    const QByteArray rest = reply->readAll();
    // The bytes already given to the sink plus the rest make the whole body received, e.g. 600
    // sunk plus 300 left is 900.
    if (httpreply::isCutShort(*reply, *sunk + rest.size())) {
        result.transportFailed = true;
        result.error = httpreply::kCutShortError;
        result.errorText = httpreply::cutShortText();
        co_return result;
    }
    result.status = statusAttribute.toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        // Lower-cased so HttpExchange::header finds them by any casing.
        result.headers.insert(name.toLower(), value);
    }
    if (sink) {
        if (!rest.isEmpty()) {
            // A sink failure on this last piece still leaves status and headers filled in.
            if (auto failure = sink(rest)) {
                result.sinkError = failure;
                result.transportFailed = true;
                result.error = QNetworkReply::OperationCanceledError;
                result.errorText = *failure;
            }
        }
    } else {
        result.body = rest;
    }
    co_return result;
}

} // namespace vigilex
