#pragma once

#include "core/KeychainStore.h"
#include "fleet/FleetTransport.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vigilex {

// Pairing of this machine with the fleet server through the fleet secret, and the secret's storage.
//
// The secret is kept per photographer account in the Keychain (four items whose keys end in "::" and the
// account lower-cased); an older account-less slot is moved into them on first load. Four status flags
// tell the settings window why a machine is not paired. Whoever writes a flag (this manager, the fleet
// client after a refused secret, the heartbeat manager when the account changes, the settings window
// when the pairing is forgotten) holds `stateLock` for the write; readers on the main thread read them
// without it. The secret itself is never logged.
class FleetSecretManager : public QObject
{
    Q_OBJECT
public:
    struct PairingStatus
    {
        enum class Kind { Paired, NotPaired, SerialUnknown, TenantHasNoSecret, NeedsReentry, Revoked };
        Kind kind = Kind::NotPaired;
        QString preview; // only for Paired

        static PairingStatus paired(const QString &preview) { return {Kind::Paired, preview}; }
        static PairingStatus of(Kind kind) { return {kind, QString()}; }
        bool operator==(const PairingStatus &other) const
        {
            return kind == other.kind && (kind != Kind::Paired || preview == other.preview);
        }
    };

    struct PairResult
    {
        bool success = false;
        QString message;
    };

    // A stored secret counts only together with its id.
    struct StoredSecret
    {
        QString secret;
        qint64 id = 0;
        bool operator==(const StoredSecret &) const = default;
    };

    // A manager for the fleet server at `baseURL`, timing its requests on `clock` (which must outlive it).
    // `serial` gives this machine's serial number; the secret's items are kept in `keychain`.
    FleetSecretManager(QString baseURL, Clock &clock, std::function<QString()> serial, KeychainStore keychain,
                       QObject *parent = nullptr);
    ~FleetSecretManager() override;

    QString baseURL() const { return m_baseURL; }
    QString fetchPath() const { return m_fetchPath; }

    // --- pairing ---

    // Checks a pasted secret with the server, proves it with one authenticated request and stores it
    // for `account`. Never throws: every failure is (false, a sentence for the user).
    QCoro::Task<PairResult> pair(QString pasted, QString account, QString bundleId, QString appVersion);
    // Re-checks the stored secret (or, without one, this machine's registration) and updates the flags.
    QCoro::Task<> refreshStatus(QString account, QString bundleId, QString appVersion);
    // The pairing status of `account`. May write to the Keychain (legacy migration).
    PairingStatus status(const QString &account);

    // --- flags; write them only while holding stateLock ---
    std::mutex stateLock;
    bool isRevoked = false;
    bool tenantHasNoSecret = false;
    bool serialUnknown = false;
    bool needsReentry = false;
    // Takes stateLock and clears all four flags in one step.
    void clearFlags();

    // --- storage ---

    // The stored (secret, id) of `account`, falling back to the legacy slot; none for an empty account.
    // A secret found is kept in memory for `kSecretCacheTime` (every fleet request needs it, and each
    // Keychain read is several D-Bus round trips and a wake-up of the keyring). Saving or deleting through
    // this manager forgets it at once, so does a refusal of it by the server (`forgetCachedSecret`); any
    // other change made by another program is seen once the time is over.
    std::optional<StoredSecret> loadSecret(const QString &account);
    static constexpr std::chrono::minutes kSecretCacheTime{15};
    // The next loadSecret() reads the Keychain again.
    void forgetCachedSecret();
    // Saves the four per-account items. True when the secret and the id were both saved. Stops at the first
    // save that fails; when that is the secret's or the id's, the items it already wrote get their earlier
    // values back (or go, when there were none), so that an old pairing stays whole; when that fails too, the
    // account's items are removed, so that no secret is kept with an id not its own. A locked keyring is
    // unlocked first (the user is asked once) so that those values can be read; while it stays locked
    // nothing is saved.
    bool saveSecret(const QString &secret, qint64 id, const QString &preview, const QString &account);
    // Deletes the four per-account items; missing items are no error.
    void deleteSecret(const QString &account);
    // Moves the account-less slot of earlier versions into the per-account items when it belongs to
    // `account`; answers its (secret, id) whether or not the move succeeded.
    std::optional<StoredSecret> migrateLegacySecret(const QString &account);

    // The X-Fleet-Key value: hex SHA-256 of the account's UTF-8 bytes exactly as given, ".", the id in
    // decimal, ".", the secret.
    static QByteArray fleetKey(const QString &account, qint64 id, const QString &secret);
    // A decimal integer with an optional leading sign, digits only, in the signed 64-bit range.
    static std::optional<qint64> parseDecimalId(const QString &text);
    // An ISO 8601 date-time in UTC without fractional seconds ("2026-03-01T09:30:00Z").
    static QString internetDateTime(const QDateTime &time);

Q_SIGNALS:
    // A pasted secret was accepted and stored for `account`: fleet requests now carry its key.
    void paired(const QString &account);

private:
    struct FetchResult;
    struct InFlightFetch;
    enum class ProbeKind { Ok, Revoked, ReentryNeeded, Failed };
    struct ProbeOutcome
    {
        ProbeKind kind = ProbeKind::Failed;
        QString message;
    };

    QCoro::Task<FetchResult> fetchPairingDetails(QString bundleId, QString appVersion);
    static QCoro::Task<> runFetch(QPointer<FleetSecretManager> self, std::shared_ptr<InFlightFetch> fetch,
                                  QString bundleId, QString appVersion);
    QCoro::Task<FetchResult> performFetch(QString bundleId, QString appVersion);
    static FetchResult parsePairingResponse(const QByteArray &body);
    QCoro::Task<ProbeOutcome> probe(qint64 id, QString secret, QString account);

    // How saveSecretItems() ended. EarlierUnreadable: the secret or id it would replace could not be read
    // (an error, not "none"), so nothing was saved: it could not have been put back after a save failing half-way.
    // Incomplete: the secret was saved, its id was not, and the earlier secret could not be put back either; the
    // account's items are removed, as they no longer make one pairing.
    enum class ItemsSave { Saved, KeyringNotOpened, EarlierUnreadable, Failed, Incomplete };
    // saveSecret(), telling why nothing was saved.
    ItemsSave saveSecretItems(const QString &secret, qint64 id, const QString &preview, const QString &account);

    QString serial() const;
    // The Keychain read behind loadSecret().
    std::optional<StoredSecret> readSecret(const QString &account);

    struct CachedSecret
    {
        QString account; // lower-cased, as the items are keyed
        StoredSecret stored;
        qint64 readAtMs = 0;
    };
    std::mutex m_cacheLock;
    std::optional<CachedSecret> m_cached; // guarded by m_cacheLock

    QString m_baseURL;
    QString m_fetchPath = QStringLiteral("fetch_fleet_secret");
    std::shared_ptr<InFlightFetch> m_inFlightFetch; // guarded by stateLock
    Clock &m_clock;
    std::function<QString()> m_serial;
    KeychainStore m_keychain;
    FleetTransport *m_session;
};

} // namespace vigilex
