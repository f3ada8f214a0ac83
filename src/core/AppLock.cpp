/*
 * Guards four scopes with password hashes read from the Keychain, with a fallback to copies that
 * older versions left in the user defaults. The constructor first moves those legacy copies, then
 * sets the three observed flags from mayHavePassword(). judgeEntry() is the single rule behind
 * both accepts() and unlock(). The recovery code is tested before any hash is read, so it still
 * opens a scope whose hash is missing or unreadable. setPassword() and removePassword() change the
 * stored hash, clear the flag and emit passwordChanged. The flag setters emit a signal only when
 * the value really changes.
 */
#include "core/AppLock.h"

#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"

#include <QCryptographicHash>

namespace vigilex {
namespace {

// Every error logged here goes under this one category.
const QString logCategory = QStringLiteral("settings");

// The scope's name in log lines.
constexpr RawValue<AppLock::LockScope> kScopeNames[] = {
    {AppLock::LockScope::app, "app"},
    {AppLock::LockScope::policy, "policy"},
    {AppLock::LockScope::settings, "settings"},
    {AppLock::LockScope::pause, "pause"},
};

// Used only to put a readable scope name into log messages.
QString scopeName(AppLock::LockScope scope)
{
    return rawValueIn<AppLock::LockScope>(kScopeNames, scope);
}

// Maps each scope to the key of its hash, which is the same in the Keychain and in the legacy
// defaults.
constexpr RawValue<AppLock::LockScope> kScopeRawValues[] = {
    {AppLock::LockScope::app, "applock_hash"},
    {AppLock::LockScope::policy, "policylock_hash"},
    {AppLock::LockScope::settings, "settingslock_hash"},
    {AppLock::LockScope::pause, "pauselock_hash"},
};

} // namespace

// The unnamed parameter only selects this overload for LockScope.
std::span<const RawValue<AppLock::LockScope>> rawValues(AppLock::LockScope)
{
    return kScopeRawValues;
}

QString AppLock::rawValue(LockScope scope)
{
    return vigilex::rawValue(scope);
}

std::optional<AppLock::LockScope> AppLock::scopeFromRawValue(const QString &raw)
{
    return fromRawValue<LockScope>(raw);
}

std::vector<AppLock::LockScope> AppLock::allScopes()
{
    return allCases<LockScope>();
}

AppLock::AppLock(UserDefaults &defaults, QString machineSerial, KeychainStore keychain, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_machineSerial(std::move(machineSerial)), m_keychain(std::move(keychain))
{
    // Migration runs first so that the flags below see a hash that has already moved. A hash that
    // could not move is still found through storedHash's fallback to the defaults.
    migrateLegacyHashes();
    // A hash that cannot be read may exist: such a scope starts locked like one with a password.
    m_isLocked = mayHavePassword(LockScope::app) && m_defaults.boolValue(FleetSettingsStore::autoLockOnLaunchKey);
    // Policy and settings start locked whenever a password may exist, whatever the auto-lock
    // setting says.
    m_policyLocked = mayHavePassword(LockScope::policy);
    m_settingsLocked = mayHavePassword(LockScope::settings);
}

void AppLock::migrateLegacyHashes()
{
    // Only scopes with a value in the defaults are touched. The migration runs from the
    // constructor, so whatever is left behind is retried on the next start.
    for (LockScope scope : allScopes()) {
        const QString key = rawValue(scope);
        const std::optional<QString> legacy = m_defaults.stringValue(key);
        if (!legacy)
            continue;
        switch (m_keychain.readDetailed(key).status) {
        case KeychainStore::ReadStatus::Found:
            // The Keychain's value wins; the old copy goes.
            m_defaults.remove(key);
            break;
        case KeychainStore::ReadStatus::NotFound:
            // The old copy is removed only once the Keychain holds the hash.
            if (m_keychain.save(*legacy, key)) {
                m_defaults.remove(key);
            } else {
                logError(QStringLiteral("Could not move the %1 lock password to the Keychain; keeping it for "
                                        "the next start")
                             .arg(scopeName(scope)),
                         logCategory);
            }
            break;
        // Both copies stay where they are. The legacy value is not used while the read fails,
        // because storedHash() falls back only on NotFound.
        case KeychainStore::ReadStatus::Error:
            logError(QStringLiteral("Keychain unreadable; the %1 lock password stays where it is until the next "
                                    "start")
                         .arg(scopeName(scope)),
                     logCategory);
            break;
        }
    }
}

// Example: the Keychain reports NotFound and the defaults hold a hash, so the result is Found with
// that hash. A Keychain Error is passed on unchanged, even when a legacy copy exists.
KeychainStore::ReadResult AppLock::storedHash(LockScope scope) const
{
    const QString key = rawValue(scope);
    KeychainStore::ReadResult result = m_keychain.readDetailed(key);
    if (result.status == KeychainStore::ReadStatus::NotFound) {
        // A legacy hash whose move to the Keychain failed still guards the scope.
        if (const std::optional<QString> legacy = m_defaults.stringValue(key))
            return {KeychainStore::ReadStatus::Found, *legacy};
    }
    return result;
}

bool AppLock::mayHavePassword(LockScope scope) const
{
    // Error counts as "may have", so an unreadable scope stays locked.
    return storedHash(scope).status != KeychainStore::ReadStatus::NotFound;
}

AppLock::EntryVerdict AppLock::judgeEntry(LockScope scope, const QString &password) const
{
    // Checked first, so the recovery code returns opens even for a scope with no password or an
    // unreadable hash. The code is recomputed from the current defaults on each call.
    if (matchesRecoveryCode(password))
        return EntryVerdict::opens;
    const KeychainStore::ReadResult hash = storedHash(scope);
    switch (hash.status) {
    case KeychainStore::ReadStatus::NotFound:
        return EntryVerdict::noPassword;
    case KeychainStore::ReadStatus::Error:
        return EntryVerdict::hashUnreadable;
    case KeychainStore::ReadStatus::Found:
        return hashPassword(password) == hash.value ? EntryVerdict::opens : EntryVerdict::refused;
    }
    // Reached only for an enum value outside the switch; such a value is refused.
    return EntryVerdict::refused;
}

bool AppLock::accepts(LockScope scope, const QString &password) const
{
    const EntryVerdict verdict = judgeEntry(scope, password);
    // A scope with no password accepts any entry. A refused entry or an unreadable hash does not.
    return verdict == EntryVerdict::opens || verdict == EntryVerdict::noPassword;
}

bool AppLock::unlock(LockScope scope, const QString &password)
{
    switch (judgeEntry(scope, password)) {
    // For pause, setLocked() changes nothing, so this case only reports success.
    case EntryVerdict::opens:
        setLocked(scope, false);
        return true;
    case EntryVerdict::noPassword:
        // No flag is touched, because the scope has nothing to open.
        return true;
    case EntryVerdict::hashUnreadable:
        logError(QStringLiteral("Keychain unreadable; the %1 lock stays closed").arg(scopeName(scope)), logCategory);
        return false;
    case EntryVerdict::refused:
        break;
    }
    return false;
}

bool AppLock::setPassword(LockScope scope, const QString &newPassword)
{
    const QString key = rawValue(scope);
    // The hash is saved before anything else, so a failed save leaves the old password and the
    // flags as they were. An empty password hashes to a real 64-digit value and is stored like any
    // other.
    if (!m_keychain.save(hashPassword(newPassword), key)) {
        logError(QStringLiteral("Could not store the %1 lock password").arg(scopeName(scope)), logCategory);
        return false;
    }
    // A legacy copy left in the defaults would otherwise still be read as the password.
    m_defaults.remove(key);
    // Calling this on a scope that is already unlocked emits nothing, because the setters compare
    // the value first.
    setLocked(scope, false);
    Q_EMIT passwordChanged(scope);
    return true;
}

AppLock::PasswordRemoval AppLock::removePassword(LockScope scope, const QString &currentPassword)
{
    const KeychainStore::ReadResult hash = storedHash(scope);
    // The hash is compared directly, so the recovery code is refused here. NotFound and Error are
    // both refused.
    if (hash.status != KeychainStore::ReadStatus::Found || hashPassword(currentPassword) != hash.value)
        return PasswordRemoval::refused;
    const QString key = rawValue(scope);
    // Neither removal's result is checked here; the read that follows decides the outcome.
    m_keychain.remove(key);
    m_defaults.remove(key);
    // Report success only once the password is really gone.
    if (storedHash(scope).status != KeychainStore::ReadStatus::NotFound) {
        logError(QStringLiteral("Could not remove the %1 lock password").arg(scopeName(scope)), logCategory);
        return PasswordRemoval::notRemoved;
    }
    // The flag is cleared and the signal sent only after the hash is confirmed to be gone.
    setLocked(scope, false);
    Q_EMIT passwordChanged(scope);
    return PasswordRemoval::removed;
}

void AppLock::setLocked(LockScope scope, bool locked)
{
    switch (scope) {
    case LockScope::app:
        setIsLocked(locked);
        break;
    case LockScope::policy:
        setPolicyLocked(locked);
        break;
    case LockScope::settings:
        setSettingsLocked(locked);
        break;
    // Pause has no flag; it is judged anew on each request through accepts().
    case LockScope::pause:
        break;
    }
}

void AppLock::setIsLocked(bool locked)
{
    // This early return keeps the notify signal from firing when the value has not changed.
    if (m_isLocked == locked)
        return;
    m_isLocked = locked;
    Q_EMIT isLockedChanged(locked);
}

void AppLock::setPolicyLocked(bool locked)
{
    if (m_policyLocked == locked)
        return;
    m_policyLocked = locked;
    Q_EMIT policyLockedChanged(locked);
}

void AppLock::setSettingsLocked(bool locked)
{
    if (m_settingsLocked == locked)
        return;
    m_settingsLocked = locked;
    Q_EMIT settingsLockedChanged(locked);
}

QString AppLock::hashPassword(const QString &text)
{
    // No salt is used, so the same password gives the same hash on every machine. The text is not
    // trimmed, so surrounding spaces are part of the password.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AppLock::recoveryCode(const QString &prefix, const QString &machineSerial)
{
    const QByteArray digest = QCryptographicHash::hash((prefix + machineSerial).toUtf8(), QCryptographicHash::Sha256);
    // Example: a digest that starts with the bytes 1a 2b 3c 4d gives "1A2B3C4D". The rest of the
    // digest is dropped.
    return QString::fromLatin1(digest.left(4).toHex()).toUpper();
}

QString AppLock::recoveryCodePrefix(const UserDefaults &defaults)
{
    const QVariant value = defaults.object(FleetSettingsStore::recoveryCodePrefixKey);
    // Only a non-empty string counts as a prefix. Any other type, or an empty string, falls back
    // to the default prefix.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return value.toString();
    return defaultRecoveryCodePrefix;
}

bool AppLock::matchesRecoveryCode(const QString &text) const
{
    // The prefix is read again on each call, so a changed deployment setting takes effect without
    // a restart.
    return text == recoveryCode(recoveryCodePrefix(m_defaults), m_machineSerial);
}

bool AppLock::isRecoveryCode(const QString &text, const UserDefaults &defaults, const QString &machineSerial)
{
    return text == recoveryCode(recoveryCodePrefix(defaults), machineSerial);
}

} // namespace vigilex
