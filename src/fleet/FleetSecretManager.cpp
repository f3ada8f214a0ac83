/*
 * Pairs a machine with a fleet account and keeps that pairing in the keychain. pair checks that
 * the pasted text is a 64-digit lower-case hex code, fetches pairing details from the server and
 * checks the account and preview against them. It then probes /policies with the derived
 * X-Fleet-Key and saves the items for the account only after that probe succeeds. refreshStatus
 * later re-probes a stored secret, or re-fetches details when none is stored, and records the
 * outcome in flags that status reads under stateLock. Concurrent detail fetches share one request
 * through m_inFlightFetch, and every waiter copies its result. Items are keyed by stem plus
 * lower-cased account, reads pass through a short cache that every save and delete drops, and a
 * legacy unscoped slot is migrated on first read.
 */
#include "fleet/FleetSecretManager.h"

#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/PlatformWording.h"
#include "core/UserDefaults.h"
#include "records/JsonKit.h"
#include "records/ServerTime.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>
#include <qcoro/qcorosignal.h>

namespace vigilex {

namespace {

const QString kCategory = QStringLiteral("fleet-secret");

// accountKey joins these stems to an account; the legacy slot uses the bare stems, and
// kLegacyPhotographer records which account that slot belongs to.
const QString kSecretStem = QStringLiteral("fleet-secret");
const QString kIdStem = QStringLiteral("fleet-secret-id");
const QString kPreviewStem = QStringLiteral("fleet-secret-preview");
const QString kIssuedAtStem = QStringLiteral("fleet-secret-issued-at");
const QString kLegacyPhotographer = QStringLiteral("fleet-secret-photographer");

// The pairing requests' session: 30 s without progress, 60 s in all.
constexpr TransferLimits kPairingLimits{Millis(30'000), Millis(60'000)};

// The account is lower-cased so spellings differing in case share items, e.g. stem fleet-secret-id
// with account Team gives fleet-secret-id::team.
QString accountKey(const QString &stem, const QString &account)
{
    return stem + QStringLiteral("::") + account.toLower();
}

// Set only when present and equal to "true" ignoring case, so "TRUE" counts while "1" or "yes" do
// not.
bool isHeaderSet(const HttpExchange &exchange, const QByteArray &name)
{
    const auto value = exchange.header(name);
    return value && QString::fromUtf8(*value).toLower() == QLatin1String("true");
}

// Exactly 64 characters, each 0-9 or a-f; upper-case letters fail here, which is why pair
// lower-cases the pasted text first.
bool isLowerHexSecret(const QString &text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The outcome of the pairing-details fetch.
struct FleetSecretManager::FetchResult
{
    // Only Error carries a message; every other kind maps to its own wording in pair and its own
    // flag handling in refreshStatus.
    enum class Kind { Ok, Error, SerialUnknown, TenantHasNoSecret, Throttled };
    // Defaults to Error so a default-built result never reads as success.
    Kind kind = Kind::Error;
    qint64 id = 0;
    std::optional<QString> preview;
    std::optional<QString> photographer;
    QString message;

    // Brace order follows the fields: kind, id, preview, photographer, message.
    static FetchResult error(const QString &message) { return {Kind::Error, 0, {}, {}, message}; }
    static FetchResult of(Kind kind) { return {kind, 0, {}, {}, {}}; }
};

// The one pairing-details fetch in flight; every waiter receives its result.
struct FleetSecretManager::InFlightFetch
{
    // Set only after result is filled, so a caller that sees done reads a complete result.
    bool done = false;
    FetchResult result;
    // Resumes the waiters.
    std::unique_ptr<OneAnswer> finished = std::make_unique<OneAnswer>();
};

FleetSecretManager::FleetSecretManager(QString baseURL, Clock &clock, std::function<QString()> serial,
                                       KeychainStore keychain, QObject *parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_clock(clock), m_serial(std::move(serial)),
      m_keychain(std::move(keychain)), m_session(new FleetTransport(clock, this))
{
    // Trailing slashes are stripped so request paths can be appended with one "/"; a base ending
    // in two slashes loses both.
    while (m_baseURL.endsWith(QLatin1Char('/'))) {
        m_baseURL.chop(1);
    }
}

// The transport is a child: it abandons its exchanges as it goes, once this object's QPointers read null, so
// every pairing step still waiting ends as "manager deallocated".
FleetSecretManager::~FleetSecretManager() = default;

QString FleetSecretManager::serial() const
{
    // Without a provider the serial is empty, and an empty X-Device-Serial is then sent.
    return m_serial ? m_serial() : QString();
}

void FleetSecretManager::clearFlags()
{
    // The same lock guards these flags in refreshStatus and m_inFlightFetch in
    // fetchPairingDetails.
    std::lock_guard lock(stateLock);
    isRevoked = false;
    tenantHasNoSecret = false;
    serialUnknown = false;
    needsReentry = false;
}

// ---------------------------------------------------------------------------------------------------
// Pairing

QCoro::Task<FleetSecretManager::PairResult> FleetSecretManager::pair(QString pasted, QString account, QString bundleId,
                                                                     QString appVersion)
{
    const QPointer<FleetSecretManager> self(this);
    // Whitespace is dropped and case folded before the format check, so an upper-case code pasted
    // with a trailing newline still passes.
    const QString secret = pasted.trimmed().toLower();
    if (!isLowerHexSecret(secret)) {
        co_return PairResult{false, QStringLiteral("That doesn't look like a fleet secret. Paste the 64-character code "
                                                   "from your admin exactly.")};
    }

    // May join a fetch already started by refreshStatus or another pair call.
    const FetchResult details = co_await fetchPairingDetails(bundleId, appVersion);
    if (!self) {
        co_return PairResult{false, QStringLiteral("manager deallocated")};
    }
    switch (details.kind) {
    case FetchResult::Kind::Error:
        co_return PairResult{false, details.message};
    case FetchResult::Kind::SerialUnknown:
        co_return PairResult{false,
                             platformWording(QStringLiteral("This Mac isn't registered yet. Make sure the event code "
                                                            "is set and connected, then try again in a minute."))};
    case FetchResult::Kind::TenantHasNoSecret:
        co_return PairResult{false, QStringLiteral("Your account has no active fleet secret. Ask your admin to "
                                                   "generate one, then paste it here.")};
    case FetchResult::Kind::Throttled:
        co_return PairResult{false, QStringLiteral("Too many attempts. Wait a few minutes and try again.")};
    case FetchResult::Kind::Ok:
        break;
    }

    // The server's account must equal the given one exactly, case included; no recorded account
    // passes this check.
    if (details.photographer && *details.photographer != account) {
        co_return PairResult{false, platformWording(QStringLiteral("This Mac is registered to a different account "
                                                                   "(%1). Check the event code in Settings."))
                                        .arg(*details.photographer)};
    }
    // The pasted secret must start with the lower-cased preview, e.g. a preview "AB12" accepts a
    // secret starting "ab12"; an absent or empty preview skips the check.
    if (details.preview && !details.preview->isEmpty() && !secret.startsWith(details.preview->toLower())) {
        co_return PairResult{false, QStringLiteral("That secret doesn't match the one your admin generated (expected "
                                                   "it to start with %1). Ask your admin to reveal the current secret.")
                                        .arg(*details.preview)};
    }

    // The probe pairs the server's id with the pasted secret, so nothing is stored until the
    // server has accepted both.
    const ProbeOutcome outcome = co_await probe(details.id, secret, account);
    if (!self) {
        co_return PairResult{false, QStringLiteral("manager deallocated")};
    }
    if (outcome.kind != ProbeKind::Ok) {
        co_return PairResult{false, outcome.message};
    }

    // Without a server preview, the first eight characters of the secret are stored as the
    // preview.
    const QString preview = details.preview.value_or(secret.left(8));
    switch (saveSecretItems(secret, details.id, preview, account)) {
    case ItemsSave::Saved:
        break;
    case ItemsSave::KeyringNotOpened:
        co_return PairResult{false, QStringLiteral("The secret wasn't saved: the keyring was not unlocked or created. "
                                                   "Try again and unlock or create the keyring when asked.")};
    case ItemsSave::EarlierUnreadable:
        co_return PairResult{false, platformWording(QStringLiteral("The secret wasn't saved: the pairing it would "
                                                                   "replace couldn't be read from the Keychain, so it "
                                                                   "couldn't be kept safe. Try again."))};
    case ItemsSave::Failed:
        co_return PairResult{false,
                             platformWording(QStringLiteral("Couldn't save the secret to the Keychain. Try again."))};
    case ItemsSave::Incomplete:
        co_return PairResult{false, platformWording(QStringLiteral("The pairing is incomplete and must be made again: "
                                                                   "the Keychain took the secret but not its id, and "
                                                                   "the earlier pairing couldn't be put back. Paste "
                                                                   "the secret again."))};
    }
    // Clears any earlier revoked, reentry, unknown-serial and no-secret state once the new items
    // are saved.
    clearFlags();
    logInfo(QStringLiteral("FleetSecretManager: paired (id=%1, preview=%2)").arg(QString::number(details.id), preview),
            kCategory);
    // Emitted only after the items are saved and the flags cleared.
    Q_EMIT paired(account);
    co_return PairResult{
        true, platformWording(QStringLiteral("Paired. This Mac can now receive fleet commands and policies."))};
}

QCoro::Task<> FleetSecretManager::refreshStatus(QString account, QString bundleId, QString appVersion)
{
    const QPointer<FleetSecretManager> self(this);
    // With a stored secret only the probe runs; the detail fetch below is used only when nothing
    // is stored.
    if (const auto stored = loadSecret(account)) {
        const ProbeOutcome outcome = co_await probe(stored->id, stored->secret, account);
        if (!self) {
            co_return;
        }
        switch (outcome.kind) {
        // Revoked and ReentryNeeded both remove the account's items, so status then falls through
        // to the flag set here.
        case ProbeKind::Revoked: {
            deleteSecret(account);
            std::lock_guard lock(stateLock);
            isRevoked = true;
            break;
        }
        case ProbeKind::ReentryNeeded: {
            deleteSecret(account);
            std::lock_guard lock(stateLock);
            needsReentry = true;
            break;
        }
        // A failed probe (network, bad URL, unexpected status) keeps the stored secret and the
        // flags.
        case ProbeKind::Failed:
            break;
        case ProbeKind::Ok:
            clearFlags();
            break;
        }
        co_return;
    }

    const FetchResult details = co_await fetchPairingDetails(bundleId, appVersion);
    if (!self) {
        co_return;
    }
    std::lock_guard lock(stateLock);
    switch (details.kind) {
    case FetchResult::Kind::Ok:
        serialUnknown = false;
        tenantHasNoSecret = false;
        break;
    // Leaves tenantHasNoSecret as it was.
    case FetchResult::Kind::SerialUnknown:
        serialUnknown = true;
        break;
    case FetchResult::Kind::TenantHasNoSecret:
        // The server knows this machine now: only the account's secret is missing.
        serialUnknown = false;
        tenantHasNoSecret = true;
        break;
    // Errors and throttling change no flag.
    case FetchResult::Kind::Error:
    case FetchResult::Kind::Throttled:
        break;
    }
}

FleetSecretManager::PairingStatus FleetSecretManager::status(const QString &account)
{
    // A stored pairing wins over every flag; its preview is the keychain item, or the secret's
    // first eight characters when that item is missing.
    if (const auto stored = loadSecret(account)) {
        const auto preview = m_keychain.read(accountKey(kPreviewStem, account));
        return PairingStatus::paired(preview ? *preview : stored->secret.left(8));
    }
    using Kind = PairingStatus::Kind;
    // Checked in this order, so Revoked hides NeedsReentry, which hides SerialUnknown, which hides
    // TenantHasNoSecret.
    if (isRevoked) {
        return PairingStatus::of(Kind::Revoked);
    }
    if (needsReentry) {
        return PairingStatus::of(Kind::NeedsReentry);
    }
    if (serialUnknown) {
        return PairingStatus::of(Kind::SerialUnknown);
    }
    if (tenantHasNoSecret) {
        return PairingStatus::of(Kind::TenantHasNoSecret);
    }
    return PairingStatus::of(Kind::NotPaired);
}

QCoro::Task<FleetSecretManager::FetchResult> FleetSecretManager::fetchPairingDetails(QString bundleId,
                                                                                     QString appVersion)
{
    std::shared_ptr<InFlightFetch> fetch;
    bool startNew = false;
    {
        std::lock_guard lock(stateLock);
        // Only a caller finding no pending fetch creates the record and starts the request; later
        // callers join it, and their bundle id and version are not used.
        if (!m_inFlightFetch) {
            m_inFlightFetch = std::make_shared<InFlightFetch>();
            startNew = true;
        }
        fetch = m_inFlightFetch;
    }
    if (startNew) {
        // Runs on its own; every caller, this one included, waits for its result below.
        runFetch(QPointer<FleetSecretManager>(this), fetch, bundleId, appVersion);
    }
    // A fetch that already finished is read directly instead of waiting for a given signal.
    if (!fetch->done) {
        co_await qCoro(fetch->finished.get(), &OneAnswer::given);
    }
    // A copy: QCoro moves from an lvalue handed to co_return, and other waiters share this result.
    FetchResult result = fetch->result;
    co_return result;
}

QCoro::Task<> FleetSecretManager::runFetch(QPointer<FleetSecretManager> self, std::shared_ptr<InFlightFetch> fetch,
                                           QString bundleId, QString appVersion)
{
    // Stays "manager deallocated" if the manager is gone before or after performFetch.
    FetchResult result = FetchResult::error(QStringLiteral("manager deallocated"));
    if (self) {
        FetchResult fetched = co_await self->performFetch(bundleId, appVersion);
        if (self) {
            result = std::move(fetched);
            std::lock_guard lock(self->stateLock);
            // Cleared only if the slot still holds this fetch, so a newer fetch is never dropped;
            // the next caller then starts a fresh request.
            if (self->m_inFlightFetch == fetch) {
                self->m_inFlightFetch.reset();
            }
        }
    }
    // Result, then done, then give: every waiter resumed by given, and any later caller, reads the
    // same finished result.
    fetch->result = std::move(result);
    fetch->done = true;
    fetch->finished->give(true);
}

QCoro::Task<FleetSecretManager::FetchResult> FleetSecretManager::performFetch(QString bundleId, QString appVersion)
{
    const QPointer<FleetSecretManager> self(this);
    // Built in strict mode from the base URL and m_fetchPath, and refused unless isAllowedFleetURL
    // accepts it.
    const QUrl url(m_baseURL + QLatin1Char('/') + m_fetchPath, QUrl::StrictMode);
    if (!isAllowedFleetURL(url)) {
        co_return FetchResult::error(QStringLiteral("Invalid server URL."));
    }
    const QString serialNumber = serial();
    // One timestamp feeds both the header and client_clock_iso in the body, so the two always
    // agree.
    const QString now = internetDateTime(m_clock.now());

    FleetRequest request;
    request.url = url;
    request.method = HttpMethod::Post;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-Device-Serial", serialNumber.toUtf8());
    request.setHeader("X-App-Bundle-Id", bundleId.toUtf8());
    request.setHeader("X-Request-Timestamp", now.toUtf8());
    const QJsonObject body{
        {QStringLiteral("serial"), serialNumber},
        {QStringLiteral("bundle_id"), bundleId},
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("client_clock_iso"), now},
    };
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);

    const HttpExchange answer = co_await m_session->perform(request, kPairingLimits);
    if (!self) {
        co_return FetchResult::error(QStringLiteral("manager deallocated"));
    }
    if (answer.transportFailed) {
        logError(QStringLiteral("FleetSecretManager: probe network error: %1").arg(answer.errorText), kCategory);
        co_return FetchResult::error(QStringLiteral("Couldn't reach the server. Check your connection."));
    }
    // 200 parses the body; 404, 409 and 429 become their own kinds; any other status is an Error
    // quoting it, e.g. "unexpected response (500)".
    switch (answer.status) {
    case 200:
        co_return parsePairingResponse(answer.body);
    case 404:
        logError(QStringLiteral("FleetSecretManager: serial unknown (404) — heartbeat may not have completed yet"),
                 kCategory);
        co_return FetchResult::of(FetchResult::Kind::SerialUnknown);
    case 409:
        logError(QStringLiteral("FleetSecretManager: tenant has no active fleet secret (409)"), kCategory);
        co_return FetchResult::of(FetchResult::Kind::TenantHasNoSecret);
    case 429:
        logError(QStringLiteral("FleetSecretManager: rate limited (429)"), kCategory);
        co_return FetchResult::of(FetchResult::Kind::Throttled);
    default:
        logError(QStringLiteral("FleetSecretManager: probe status %1").arg(answer.status), kCategory);
        co_return FetchResult::error(QStringLiteral("Server returned an unexpected response (%1).").arg(answer.status));
    }
}

FleetSecretManager::FetchResult FleetSecretManager::parsePairingResponse(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return FetchResult::error(QStringLiteral("Server response was not readable."));
    }
    const QJsonObject object = document.object();
    // The id key is required; preview and photographer are optional.
    if (!object.contains(QStringLiteral("fleet_secret_id"))) {
        return FetchResult::error(QStringLiteral("Server response was missing pairing details."));
    }
    const QJsonValue idValue = object.value(QStringLiteral("fleet_secret_id"));
    std::optional<qint64> id;
    // The id may be a JSON number, checked by wholeNumber, or decimal text, checked by
    // parseDecimalId; any other type, or a value either helper rejects, is an invalid id.
    if (idValue.isDouble()) {
        id = wholeNumber(idValue);
    } else if (idValue.isString()) {
        id = parseDecimalId(idValue.toString());
    }
    if (!id) {
        return FetchResult::error(QStringLiteral("Server returned an invalid secret id."));
    }
    FetchResult result = FetchResult::of(FetchResult::Kind::Ok);
    result.id = *id;
    const QJsonValue preview = object.value(QStringLiteral("secret_preview"));
    // Empty strings and non-string values count as absent, so pair skips the matching check.
    if (preview.isString() && !preview.toString().isEmpty()) {
        result.preview = preview.toString();
    }
    const QJsonValue photographer = object.value(QStringLiteral("photographer"));
    if (photographer.isString() && !photographer.toString().isEmpty()) {
        result.photographer = photographer.toString();
    }
    return result;
}

QCoro::Task<FleetSecretManager::ProbeOutcome> FleetSecretManager::probe(qint64 id, QString secret, QString account)
{
    const QPointer<FleetSecretManager> self(this);
    // A 200 from /policies under the derived key shows the server accepts the pair.
    const QUrl url(m_baseURL + QStringLiteral("/policies"), QUrl::StrictMode);
    if (!isAllowedFleetURL(url)) {
        co_return ProbeOutcome{ProbeKind::Failed, QStringLiteral("Invalid server URL.")};
    }
    FleetRequest request;
    request.url = url;
    request.method = HttpMethod::Get;
    request.setHeader("X-Fleet-Key", fleetKey(account, id, secret));
    request.setHeader("X-Device-Serial", serial().toUtf8());

    const HttpExchange answer = co_await m_session->perform(request, kPairingLimits);
    const QString unreachable = QStringLiteral("Couldn't reach the server. Check your connection.");
    // A destroyed manager and a network failure both read as Failed with the unreachable message.
    if (!self || answer.transportFailed) {
        co_return ProbeOutcome{ProbeKind::Failed, unreachable};
    }
    if (answer.status == 200) {
        co_return ProbeOutcome{ProbeKind::Ok, QString()};
    }
    // Header signals apply to any non-200 status and come before the 401/403 rule; revocation wins
    // over rotation or staleness, which win over mismatch.
    if (isHeaderSet(answer, "X-Fleet-Secret-Revoked")) {
        co_return ProbeOutcome{ProbeKind::Revoked,
                               QStringLiteral("That secret has been revoked. Ask your admin to generate a new one.")};
    }
    if (isHeaderSet(answer, "X-Fleet-Secret-Rotated") || isHeaderSet(answer, "X-Fleet-Secret-Stale")) {
        co_return ProbeOutcome{ProbeKind::ReentryNeeded, QStringLiteral("Your admin rotated the secret. Paste the new "
                                                                        "id and code from the reveal screen.")};
    }
    if (isHeaderSet(answer, "X-Fleet-Secret-Mismatch")) {
        co_return ProbeOutcome{ProbeKind::ReentryNeeded, QStringLiteral("The code doesn't match that secret id. Check "
                                                                        "both against the reveal screen.")};
    }
    // A bare 401 or 403 without any of these headers also asks for reentry.
    if (answer.status == 401 || answer.status == 403) {
        co_return ProbeOutcome{ProbeKind::ReentryNeeded,
                               QStringLiteral("The server rejected that pairing (%1). Check the account name, secret "
                                              "id, and code against the reveal screen.")
                                   .arg(answer.status)};
    }
    // Any other status is Failed, which refreshStatus treats as no change.
    co_return ProbeOutcome{ProbeKind::Failed,
                           QStringLiteral("Server returned an unexpected response (%1).").arg(answer.status)};
}

// ---------------------------------------------------------------------------------------------------
// Storage

std::optional<FleetSecretManager::StoredSecret> FleetSecretManager::loadSecret(const QString &account)
{
    // An empty account never matches anything; nothing is read.
    if (account.isEmpty()) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_cacheLock);
        // A hit needs the same lower-cased account and an entry younger than kSecretCacheTime on
        // the monotonic clock.
        if (m_cached && m_cached->account == account.toLower() &&
            m_clock.monotonicMs() - m_cached->readAtMs < std::chrono::milliseconds(kSecretCacheTime).count()) {
            return m_cached->stored;
        }
    }
    // The keychain is read outside the cache lock; the lock is taken again only to store the
    // outcome.
    const auto found = readSecret(account);
    std::lock_guard lock(m_cacheLock);
    if (found) {
        m_cached = CachedSecret{account.toLower(), *found, m_clock.monotonicMs()};
    } else if (m_cached && m_cached->account == account.toLower()) {
        m_cached.reset();
    }
    return found;
}

void FleetSecretManager::forgetCachedSecret()
{
    std::lock_guard lock(m_cacheLock);
    m_cached.reset();
}

std::optional<FleetSecretManager::StoredSecret> FleetSecretManager::readSecret(const QString &account)
{
    const auto secret = m_keychain.readDetailed(accountKey(kSecretStem, account));
    if (secret.status == KeychainStore::ReadStatus::Error) {
        // The per-account items may well exist: do not let the legacy slot overwrite them.
        return std::nullopt;
    }
    // An empty secret, a missing id or id text that is not decimal all fall through to the legacy
    // slot; an id read error does not.
    if (secret.status == KeychainStore::ReadStatus::Found && !secret.value.isEmpty()) {
        const auto idText = m_keychain.readDetailed(accountKey(kIdStem, account));
        if (idText.status == KeychainStore::ReadStatus::Error) {
            return std::nullopt;
        }
        if (idText.status == KeychainStore::ReadStatus::Found) {
            if (const auto id = parseDecimalId(idText.value)) {
                return StoredSecret{secret.value, *id};
            }
        }
    }
    return migrateLegacySecret(account);
}

bool FleetSecretManager::saveSecret(const QString &secret, qint64 id, const QString &preview, const QString &account)
{
    // Reduces the detailed outcome to success or not, for migrateLegacySecret.
    return saveSecretItems(secret, id, preview, account) == ItemsSave::Saved;
}

FleetSecretManager::ItemsSave FleetSecretManager::saveSecretItems(const QString &secret, qint64 id,
                                                                  const QString &preview, const QString &account)
{
    // Dropped first so that no later load returns the pair being replaced.
    forgetCachedSecret();
    const std::pair<QString, QString> items[] = {
        {accountKey(kSecretStem, account), secret},
        {accountKey(kIdStem, account), QString::number(id)},
        {accountKey(kPreviewStem, account), preview},
        {accountKey(kIssuedAtStem, account), internetDateTime(m_clock.now())},
    };
    // The secret and the id count together: what they replace is read first, so that a failure between
    // them can put the earlier pair back; what cannot be read is not replaced. A locked keyring reads as an
    // error: it is unlocked first (the user is asked once), and nothing is saved while it stays locked.
    QString unlockError;
    if (!m_keychain.unlock(&unlockError)) {
        logError(QStringLiteral("FleetSecretManager: not saved: %1").arg(unlockError), kCategory);
        return ItemsSave::KeyringNotOpened;
    }
    // Only the secret and the id are read beforehand, since only they are ever restored.
    KeychainStore::ReadResult earlier[2];
    for (int i = 0; i < 2; ++i) {
        earlier[i] = m_keychain.readDetailed(items[i].first);
        if (earlier[i].status == KeychainStore::ReadStatus::Error) {
            logError(QStringLiteral("FleetSecretManager: not saved: the %1 it would replace could not be read")
                         .arg(items[i].first.section(QStringLiteral("::"), 0, 0)),
                     kCategory);
            return ItemsSave::EarlierUnreadable;
        }
    }
    // Saved in array order: secret, id, preview, issue time.
    for (int i = 0; i < 4; ++i) {
        const KeychainStore::SaveStatus saved = m_keychain.saveDetailed(items[i].second, items[i].first);
        if (saved == KeychainStore::SaveStatus::Saved) {
            continue;
        }
        // No further save: each would ask the user again for a keyring just refused, or fail alike.
        if (i >= 2) {
            // The secret and the id are in place: the pairing holds without its preview or issue time.
            return ItemsSave::Saved;
        }
        // E.g. if the id (i = 1) fails, the earlier secret is saved back when one was found, or
        // the new secret is removed when none existed; a failure at the secret (i = 0) has nothing
        // to restore.
        bool putBack = true;
        for (int j = 0; j < i; ++j) {
            if (earlier[j].status == KeychainStore::ReadStatus::Found) {
                putBack = m_keychain.save(earlier[j].value, items[j].first) && putBack;
            } else {
                putBack = m_keychain.remove(items[j].first) && putBack;
            }
        }
        if (!putBack) {
            // The new secret may stand beside an earlier id: a pairing that is neither. Nothing of it is kept.
            logError(QStringLiteral("FleetSecretManager: pairing incomplete: the id was not saved and the secret "
                                    "saved before it could not be taken back; removing the account's items"),
                     kCategory);
            deleteSecret(account);
            return ItemsSave::Incomplete;
        }
        // The earlier state stands again; the result tells a refused keyring from any other
        // failure.
        return saved == KeychainStore::SaveStatus::KeyringNotOpened ? ItemsSave::KeyringNotOpened : ItemsSave::Failed;
    }
    return ItemsSave::Saved;
}

void FleetSecretManager::deleteSecret(const QString &account)
{
    forgetCachedSecret();
    // Every per-account item is attempted whatever each removal returns.
    for (const QString &stem : {kSecretStem, kIdStem, kPreviewStem, kIssuedAtStem}) {
        m_keychain.remove(accountKey(stem, account));
    }
}

std::optional<FleetSecretManager::StoredSecret> FleetSecretManager::migrateLegacySecret(const QString &account)
{
    // Used only when the legacy owner item equals the account exactly, case included.
    const auto owner = m_keychain.read(kLegacyPhotographer);
    if (!owner || *owner != account) {
        return std::nullopt;
    }
    const auto secret = m_keychain.read(kSecretStem);
    if (!secret || secret->isEmpty()) {
        return std::nullopt;
    }
    const auto idText = m_keychain.read(kIdStem);
    // A missing or non-decimal id ends the migration with nothing returned.
    const std::optional<qint64> id = idText ? parseDecimalId(*idText) : std::nullopt;
    if (!id) {
        return std::nullopt;
    }
    const QString preview = m_keychain.read(kPreviewStem).value_or(secret->left(8));
    // Legacy items are removed only after a full per-account save; otherwise they stay for a later
    // attempt, and the pair is returned either way.
    if (saveSecret(*secret, *id, preview, account)) {
        for (const QString &key : {kSecretStem, kIdStem, kPreviewStem, kLegacyPhotographer, kIssuedAtStem}) {
            m_keychain.remove(key);
        }
        logInfo(QStringLiteral("FleetSecretManager: migrated legacy secret slot to per-tenant storage"), kCategory);
    }
    return StoredSecret{*secret, *id};
}

// ---------------------------------------------------------------------------------------------------
// Helpers

QByteArray FleetSecretManager::fleetKey(const QString &account, qint64 id, const QString &secret)
{
    // Hex SHA-256 of the account as given, without case folding, then a dot, the decimal id, a dot
    // and the secret; e.g. id 42 gives "<64 hex digits>.42.<secret>".
    return QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex() + '.' +
           QByteArray::number(id) + '.' + secret.toUtf8();
}

std::optional<qint64> FleetSecretManager::parseDecimalId(const QString &text)
{
    qsizetype start = 0;
    // One leading sign is allowed: "+12" gives 12 and "-3" gives -3.
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        start = 1;
    }
    // An empty text or a lone sign has no digits and is refused.
    if (start == text.size()) {
        return std::nullopt;
    }
    // Every remaining character must be an ASCII digit, so "1e3", " 7" and "0x10" are refused.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // toLongLong accepts the leading "+"; it refuses values outside the signed 64-bit range.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

QString FleetSecretManager::internetDateTime(const QDateTime &time)
{
    return internetTimeText(time);
}

} // namespace vigilex
