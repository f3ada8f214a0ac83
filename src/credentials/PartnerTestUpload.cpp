// The partner test-connection upload: one multipart XML POST to <partner origin>/upload/.

#include "credentials/CredentialManager.h"
#include "httpreply/WholeAnswer.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUuid>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace morvane {

namespace {

// Matches "localhost" in any letter case, or a literal loopback IP address such as 127.0.0.1.
// Other host names parse to a null address and are refused.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray testDocument(const QString &account, const QString &location, const QString &keyPassword)
{
    // All three values are XML-escaped before substitution. The single multi-argument arg call
    // replaces the placeholders in one pass, so a "%2" inside the account is not expanded again.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                       "<data>\n"
                                       "\t<account>%1</account>\n"
                                       "\t<code>TEST_CONNECTION</code>\n"
                                       "\t<client>TEST</client>\n"
                                       "\t<locationid>%2</locationid>\n"
                                       "\t<keypw>%3</keypw>\n"
                                       "</data>")
                            .arg(CredentialManager::xmlEscape(account), CredentialManager::xmlEscape(location),
                                 CredentialManager::xmlEscape(keyPassword));
    return xml.toUtf8();
}

QByteArray multipartBody(const QByteArray &boundary, const QByteArray &document)
{
    QByteArray body;
    // There is one form-data part, named datafile, and the final delimiter ends with "--". The
    // random UUID boundary keeps the delimiter from appearing inside the XML document.
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n";
    body += "Content-Type: text/xml\r\n\r\n";
    body += document;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

// Whether the reply's error is the network layer's report of a 4xx/5xx status rather than a transport
// failure (reset, time-out, refused connection).
bool isHttpStatusError(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status of 400 or above, the error cannot come from an HTTP answer, whatever the
    // error code.
    if (!status.isValid() || status.toInt() < 400) {
        return false;
    }
    switch (reply.error()) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

CredentialManager::TestResult classifyAnswer(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Bytes that are not valid UTF-8 are treated as empty text, which ends in "Unexpected
    // response".
    if (decoder.hasError()) {
        text.clear();
    }
    const QString lower = text.toLower();
    // Phrases are matched in lower case and before the XML check, so an XML answer that contains
    // "access denied" is still a failure.
    for (const char *phrase : {"invalid account", "unauthorized", "access denied", "invalid login"}) {
        if (lower.contains(QLatin1String(phrase))) {
            return {false, QStringLiteral("Invalid credentials")};
        }
    }
    if (lower.contains(QStringLiteral("<result>")) || lower.contains(QStringLiteral("<?xml"))) {
        return {true, std::nullopt};
    }
    return {false, QStringLiteral("Unexpected response")};
}

} // namespace

QString CredentialManager::partnerUploadOrigin() const
{
    const std::optional<QString> stored = storage()->string(keyPrefix + partnerUploadOriginKey);
    // An absent, empty or whitespace-only stored origin falls back to the default, and a stored
    // origin is used trimmed.
    return stored && !stored->trimmed().isEmpty() ? stored->trimmed() : defaultPartnerUploadOrigin;
}

bool CredentialManager::setPartnerUploadOrigin(const QString &origin)
{
    // Only origins that partnerUploadURL accepts are stored, and they are stored trimmed and
    // without the /upload/ path.
    if (!partnerUploadURL(origin)) {
        return false;
    }
    return storage()->setString(keyPrefix + partnerUploadOriginKey, origin.trimmed());
}

QString CredentialManager::partnerKeyPassword() const
{
    const std::optional<QString> stored = storage()->string(keyPrefix + partnerKeyPasswordKey);
    // Unlike the origin, the password is not trimmed; only an exactly empty stored value falls
    // back to the default.
    return stored && !stored->isEmpty() ? *stored : defaultPartnerKeyPassword;
}

bool CredentialManager::setPartnerKeyPassword(const QString &password)
{
    if (password.isEmpty()) {
        // An empty password removes the key, so partnerKeyPassword returns the default again.
        return storage()->remove(keyPrefix + partnerKeyPasswordKey);
    }
    return storage()->setString(keyPrefix + partnerKeyPasswordKey, password);
}

std::optional<QUrl> CredentialManager::partnerUploadURL(const QString &origin)
{
    QUrl url(origin.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool loopbackPlain = scheme == QLatin1String("http") && isLoopbackHost(url.host());
    if (!secure && !loopbackPlain) {
        return std::nullopt;
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        return std::nullopt;
    }
    url.setPath(QStringLiteral("/upload/"));
    return url;
}

QCoro::Task<CredentialManager::TestResult> CredentialManager::testConnection(QString account, QString location)
{
    // 1.
    if (account.isEmpty() || location.isEmpty()) {
        co_return TestResult{false, QStringLiteral("Account and location required")};
    }
    // 6. (the address first: nothing is built for an origin that is not acceptable)
    const std::optional<QUrl> url = partnerUploadURL(partnerUploadOrigin());
    if (!url) {
        co_return TestResult{false, QStringLiteral("Invalid upload URL")};
    }
    // 2.-5.
    const QByteArray boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    const QByteArray body = multipartBody(boundary, testDocument(account, location, partnerKeyPassword()));

    QNetworkRequest request(*url);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    // When the transfer time-out expires, the reply is aborted, and the error checks below report
    // that as a time-out.
    request.setTransferTimeout(int(m_testTimeout.count()));
    // Redirects are followed only within the same origin, and no cookies are loaded or saved
    // automatically.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    // Guards the audit step, because the manager may be destroyed while the request is in flight.
    QPointer<CredentialManager> self(this);
    // The coroutine frame owns the network manager, so the request outlives a manager that goes away. The
    // coroutine resumes inside the reply's own signal, so the manager and its reply go later, never here.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> network(
        m_networkFactory ? m_networkFactory() : new QNetworkAccessManager,
        [](QNetworkAccessManager *manager) { manager->deleteLater(); });
    QNetworkReply *reply = network->post(request, body);
    // 7.
    co_await reply;

    // 8. A reply that carries an error is a transport failure, also when a status line came before the
    // failure, unless it is a whole answer that merely has an HTTP error status. An answer shorter than
    // its announced length is a transport failure whatever its status, also when the network layer
    // finished it without an error.
    TestResult result;
    const QNetworkReply::NetworkError error = reply->error();
    // A reply that was never opened is treated as an empty answer instead of being read.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    const bool statusError = isHttpStatusError(*reply);
    const bool cutShort = vigilex::httpreply::isCutShort(*reply, answer.size());
    // Example: a complete 401 answer whose body says "Unauthorized" has a status error and is not
    // cut short, so it is classified as "Invalid credentials".
    if ((error == QNetworkReply::NoError || statusError) && !cutShort) {
        result = classifyAnswer(answer);
    } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // A transfer time-out aborts the reply; nothing else here cancels it.
        result = {false, QStringLiteral("Connection timed out")};
    } else if (error == QNetworkReply::NoError || statusError) {
        // There is no transport error here, but fewer bytes arrived than were announced.
        result = {false, vigilex::httpreply::cutShortText()};
    } else {
        // Any other transport failure reports the network layer's own text.
        result = {false, reply->errorString()};
    }

    // 9.
    if (self && self->m_auditLogger) {
        // Example: "Test failed for A1/L2: Invalid credentials". The key password is not part of
        // the message.
        QString message = QStringLiteral("Test ") +
                          (result.success ? QStringLiteral("passed") : QStringLiteral("failed")) +
                          QStringLiteral(" for ") + account + QLatin1Char('/') + location;
        if (result.error) {
            message += QStringLiteral(": ") + *result.error;
        }
        self->m_auditLogger(AuditEvent::credentialSetTested, message);
    }
    // 10.
    co_return result;
}

} // namespace morvane
