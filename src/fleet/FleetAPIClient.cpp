/*
 * Builds, authenticates and sends the fleet client's JSON requests, and turns failed replies into
 * short error texts. A request starts at makeRequest or handMadeRequest. Both form the URL with
 * makeURL and add the pairing headers through applyAuthHeaders. send checks the URL again, awaits
 * the session transport, and either returns the body for the expected status or throws APIError.
 * On 401 and 403 it first lets handleSecretHeaders react: the stored secret is deleted and a flag
 * is set on the shared FleetSecretManager under its stateLock.
 */
#include "fleet/FleetAPIClient.h"

#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "fleet/FleetSecretManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace vigilex {

namespace {

// True only when the header is present and reads "true" in any letter case, such as "TRUE"; a
// missing header or a value like "1" counts as unset.
bool isSecretHeaderSet(const HttpExchange &response, const QByteArray &name)
{
    const auto value = response.header(name);
    return value && QString::fromUtf8(*value).toLower() == QLatin1String("true");
}

} // namespace

FleetAPIClient::FleetAPIClient(Options options, UserDefaults &defaults, Clock &clock, FleetSecretManager &secrets,
                               QObject *parent)
    : QObject(parent), m_baseURL(options.baseURL.trimmed()), m_bundleId(options.bundleId),
      m_appVersion(options.appVersion), m_defaults(defaults), m_clock(clock), m_secrets(secrets),
      m_serial(std::move(options.serial)), m_privateTempFolder(std::move(options.privateTempFolder)),
      m_session(new FleetTransport(m_clock, this)), m_transferSession(new FleetTransport(m_clock, this))
{
    while (m_baseURL.endsWith(QLatin1Char('/'))) {
        m_baseURL.chop(1);
    }
}

// The two transports are children: they abandon their exchanges as they go, once this object's QPointers
// read null, so every request still waiting ends as cancelled.
FleetAPIClient::~FleetAPIClient() = default;

QString FleetAPIClient::serialNumber() const
{
    // Without a serial function the serial is empty, rather than calling an empty std::function,
    // which would throw.
    return m_serial ? m_serial() : QString();
}

std::optional<QString> FleetAPIClient::account() const
{
    return defaults().stringValue(FleetSettingsStore::photographerKey);
}

bool FleetAPIClient::isPaired() const
{
    const auto name = account();
    // Paired needs a non-empty account and a secret the manager can load for it, the same test
    // applyAuthHeaders makes before adding headers.
    return name && !name->isEmpty() && secrets().loadSecret(*name).has_value();
}

// ---------------------------------------------------------------------------------------------------
// Building requests

QUrl FleetAPIClient::makeURL(const QString &path, const QueryItems &query) const
{
    QUrl url(m_baseURL + QLatin1Char('/') + path, QUrl::StrictMode);
    // StrictMode refuses malformed text instead of repairing it. A path that already carries "?"
    // or "#" is refused, so query items can come only from `query`.
    if (!url.isValid() || url.hasQuery() || url.hasFragment() || !isAllowedFleetURL(url)) {
        throw APIError::invalidURL();
    }
    if (!query.isEmpty()) {
        QByteArray text;
        // Each name and value is percent-encoded before joining, so "a b&c" becomes "a%20b%26c"
        // and cannot split into extra items. The list's order is kept, and so are duplicates.
        for (const auto &[name, value] : query) {
            if (!text.isEmpty()) {
                text += '&';
            }
            text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        // After percent-encoding the text is plain ASCII, so reading it as Latin-1 loses nothing;
        // validity is checked again once the query is set.
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
        if (!url.isValid()) {
            throw APIError::invalidURL();
        }
    }
    return url;
}

FleetRequest FleetAPIClient::makeRequest(const QString &path, const QByteArray &method, const QueryItems &query,
                                         const std::optional<QJsonObject> &body) const
{
    FleetRequest request;
    request.url = makeURL(path, query);
    request.method = method;
    // A POST without a body still gets the JSON content type; only a GET without a body goes out
    // without one.
    if (body || method != "GET") {
        request.setHeader("Content-Type", "application/json");
    }
    applyAuthHeaders(request);
    if (body) {
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return request;
}

FleetRequest FleetAPIClient::handMadeRequest(const QString &path, const QByteArray &method,
                                             const QueryItems &query) const
{
    FleetRequest request;
    request.url = makeURL(path, query);
    request.method = method;
    applyAuthHeaders(request);
    return request;
}

void FleetAPIClient::applyAuthHeaders(FleetRequest &request) const
{
    const auto name = account();
    // With no account, or an empty one, the request goes out without credentials rather than
    // failing.
    if (!name || name->isEmpty()) {
        return;
    }
    const auto stored = secrets().loadSecret(*name);
    if (!stored) {
        return;
    }
    // The key is derived from the account, the stored secret's id and the secret; the serial
    // header is sent only alongside it.
    request.setHeader("X-Fleet-Key", FleetSecretManager::fleetKey(*name, stored->id, stored->secret));
    request.setHeader("X-Device-Serial", serialNumber().toUtf8());
}

// ---------------------------------------------------------------------------------------------------
// Sending

QCoro::Task<QByteArray> FleetAPIClient::send(FleetRequest request, int expectedStatus)
{
    // Shows after the await whether this client was destroyed while the request was in flight;
    // members such as secrets() must not be touched once it reads null.
    const QPointer<FleetAPIClient> self(this);
    // Checked again because a request built elsewhere can be handed in directly, without passing
    // through makeURL.
    if (!isAllowedFleetURL(request.url)) {
        throw APIError::invalidURL();
    }
    const HttpExchange response = co_await m_session->perform(std::move(request), kFleetSessionLimits);
    if (!self) {
        throw APIError::networkError(QStringLiteral("The request was cancelled."),
                                     QNetworkReply::OperationCanceledError);
    }
    if (response.transportFailed) {
        throw APIError::networkError(response.errorText, response.error);
    }
    // Only the exact expected status is success; any other 2xx, such as 201, falls through to the
    // error path.
    if (response.status == expectedStatus) {
        co_return response.body;
    }
    if (response.status == 401 || response.status == 403) {
        switch (handleSecretHeaders(response)) {
        case SecretReaction::Revoked:
            throw APIError::serverError(QStringLiteral("This device has been revoked by your administrator. Contact "
                                                       "your admin to restore service."));
        case SecretReaction::ReentryNeeded:
            throw APIError::serverError(QStringLiteral("Your fleet secret changed. Open Settings and paste the new "
                                                       "secret from your admin to reconnect."));
        case SecretReaction::None:
            // A refused secret may have been replaced in the Keychain meanwhile: read it again next time.
            secrets().forgetCachedSecret();
            break;
        }
    }
    // Reached for every other status, and for a 401 or 403 whose headers asked for no reaction.
    throw APIError::serverError(errorMessage(response.status, response.body));
}

QCoro::Task<QByteArray> FleetAPIClient::getData(QString path, QueryItems query)
{
    FleetRequest request = handMadeRequest(path, HttpMethod::Get, query);
    co_return co_await send(std::move(request), 200);
}

FleetAPIClient::SecretReaction FleetAPIClient::handleSecretHeaders(const HttpExchange &response)
{
    // All four headers are read before the account check, so the decision below sees the whole
    // set.
    const bool revoked = isSecretHeaderSet(response, "X-Fleet-Secret-Revoked");
    const bool rotated = isSecretHeaderSet(response, "X-Fleet-Secret-Rotated");
    const bool stale = isSecretHeaderSet(response, "X-Fleet-Secret-Stale");
    const bool mismatch = isSecretHeaderSet(response, "X-Fleet-Secret-Mismatch");

    const auto name = account();
    if (!name || name->isEmpty()) {
        return SecretReaction::None;
    }
    FleetSecretManager &manager = secrets();
    // Revocation wins over the other headers: a reply carrying both revoked and rotated deletes
    // the secret and reports Revoked.
    if (revoked) {
        manager.deleteSecret(*name);
        std::lock_guard lock(manager.stateLock);
        manager.isRevoked = true;
        return SecretReaction::Revoked;
    }
    if (rotated || stale || mismatch) {
        // Only a bare mismatch is logged; a rotated or stale reply goes through the same wipe
        // without a log line.
        if (mismatch && !rotated && !stale) {
            logError(QStringLiteral("FleetSecretManager: server reported secret mismatch — wiping local cache, "
                                    "operator must re-pair"),
                     QStringLiteral("fleet-secret"));
        }
        manager.deleteSecret(*name);
        // The flags are shared with the secret manager's other users, so they are written under
        // its stateLock, after deleteSecret returns.
        std::lock_guard lock(manager.stateLock);
        manager.needsReentry = true;
        return SecretReaction::ReentryNeeded;
    }
    return SecretReaction::None;
}

// ---------------------------------------------------------------------------------------------------
// Error texts and replies

std::optional<QString> FleetAPIClient::serverMessage(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // Keys are tried in this order, so a body with both "error" and "message" shows "error";
    // values that are empty or not strings are skipped.
    for (const char *key : {"error", "message", "detail"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return std::nullopt;
}

QString FleetAPIClient::errorMessage(int status, const QByteArray &body)
{
    if (const auto message = serverMessage(body)) {
        // The status is appended to the server's text: {"error":"Bad serial"} with 400 gives "Bad
        // serial (400)".
        return *message + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')');
    }
    switch (status) {
    case 401:
        return QStringLiteral("Not authorized (401)");
    case 403:
        return QStringLiteral("Access denied (403)");
    case 404:
        return QStringLiteral("Not found (404)");
    case 409:
        return QStringLiteral("Conflict (409)");
    case 429:
        return QStringLiteral("Rate limited (429) — try again shortly");
    default:
        break;
    }
    // A status without a named case: 503 gives "Server error (503)", and 418 gives "HTTP 418".
    if (status >= 500 && status <= 599) {
        return QStringLiteral("Server error (%1)").arg(status);
    }
    return QStringLiteral("HTTP %1").arg(status);
}

QString FleetAPIClient::decodeFailureText(const QString &label, const QByteArray &body)
{
    const QString prefix = label + QStringLiteral(" decode failed: ");
    // Decodes the whole body in one call; any invalid UTF-8 sequence sets hasError, and the body
    // is then reported as "(binary)" instead of being shown.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError()) {
        return prefix + QStringLiteral("(binary)");
    }
    // The first 300 user-perceived characters (grapheme clusters), never a split character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Moves from boundary to boundary at most 300 times. When the text runs out first,
    // toNextBoundary returns -1 and the whole text is kept: with 5 clusters, the sixth step sets
    // end to text.size().
    for (int count = 0; count < 300; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            end = text.size();
            break;
        }
        end = next;
    }
    return prefix + text.left(end);
}

} // namespace vigilex
