#pragma once

#include "core/KeychainStore.h"
#include "core/UserDefaults.h"
#include "records/RawValue.h"

#include <QObject>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace vigilex {

// Password locks of the console. Four scopes, each with an optional password whose unsalted SHA-256 hash
// (64 lower-case hex digits) lives in the Keychain under the scope's raw value. The app, policy and
// settings scopes have an observed flag; the pause scope is tested on each pause request.
//
// A per-machine recovery code opens any scope: the first 4 bytes of SHA-256(prefix + machine serial) as 8
// upper-case hex digits. The prefix is a deployment setting (user default "vigilex_recoveryCodePrefix",
// set by the administrator), falling back to a default when absent or empty.
//
// A Keychain read error never counts as "no password": the scope stays locked and only the recovery code
// opens it until the hash can be read again (then the right password does too).
//
// Main thread only.
class AppLock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLocked READ isLocked WRITE setIsLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool policyLocked READ policyLocked WRITE setPolicyLocked NOTIFY policyLockedChanged)
    Q_PROPERTY(bool settingsLocked READ settingsLocked WRITE setSettingsLocked NOTIFY settingsLockedChanged)
public:
    enum class LockScope { app, policy, settings, pause };

    // "applock_hash", "policylock_hash", "settingslock_hash", "pauselock_hash": the Keychain key of the
    // scope's hash and the user-defaults key older versions kept it under.
    static QString rawValue(LockScope scope);
    static std::optional<LockScope> scopeFromRawValue(const QString &raw);
    // app, policy, settings, pause.
    static std::vector<LockScope> allScopes();

    static inline const QString defaultRecoveryCodePrefix = QStringLiteral("VGX-Rcv-7Q2M4K");

    // Over the given defaults (must outlive the lock), this machine's serial and the program's Keychain.
    // Migrates legacy hashes, then sets the flags.
    AppLock(UserDefaults &defaults, QString machineSerial, KeychainStore keychain, QObject *parent = nullptr);

    bool isLocked() const { return m_isLocked; }
    bool policyLocked() const { return m_policyLocked; }
    bool settingsLocked() const { return m_settingsLocked; }
    virtual void setIsLocked(bool locked);
    virtual void setPolicyLocked(bool locked);
    virtual void setSettingsLocked(bool locked);

    // True when the password (or the recovery code) opens the scope, clearing its flag; also true, changing
    // nothing, when the scope has no password. False for a wrong password and whenever the hash cannot be
    // read (unless the recovery code was given).
    virtual bool unlock(LockScope scope, const QString &password);
    // Stores the hash of `newPassword` as the scope's password, replacing any earlier one, and unlocks the
    // scope. Returns whether the hash was stored: on false nothing changed (the earlier password, if any,
    // still holds and no flag moved).
    virtual bool setPassword(LockScope scope, const QString &newPassword);
    // Whether the scope has a password: Found, NotFound, or Error when its hash cannot be read now.
    KeychainStore::ReadStatus passwordStatus(LockScope scope) const { return storedHash(scope).status; }
    // Deletes the scope's hash and unlocks it when `currentPassword` matches. The recovery code is refused.
    // `refused`: not the stored password (or none is stored, or it cannot be read); `notRemoved`: the password
    // was right but the secret service still holds it, so nothing changed.
    enum class PasswordRemoval { removed, refused, notRemoved };
    virtual PasswordRemoval removePassword(LockScope scope, const QString &currentPassword);
    virtual bool unlockApp(const QString &password) { return unlock(LockScope::app, password); }
    virtual bool unlockSettings(const QString &password) { return unlock(LockScope::settings, password); }
    // Sets the scope's flag; nothing for pause.
    virtual void setLocked(LockScope scope, bool locked);

    // Whether the entry would open the scope (the unlock rule without touching any flag). The pause window
    // asks this for each pause request.
    bool accepts(LockScope scope, const QString &password) const;
    // Whether the scope has a password, or may have one (its hash could not be read).
    bool mayHavePassword(LockScope scope) const;

    // Lower-case hex SHA-256 of the text's UTF-8 bytes, exactly as entered.
    static QString hashPassword(const QString &text);
    // Whether the text is the recovery code of the machine with this serial, under the prefix in `defaults`.
    static bool isRecoveryCode(const QString &text, const UserDefaults &defaults, const QString &machineSerial);
    // The code for a prefix and serial: 8 upper-case hex digits.
    static QString recoveryCode(const QString &prefix, const QString &machineSerial);
    // The prefix in force in `defaults`.
    static QString recoveryCodePrefix(const UserDefaults &defaults);
    // This lock's recovery-code test (its own defaults and serial).
    bool matchesRecoveryCode(const QString &text) const;

Q_SIGNALS:
    void isLockedChanged(bool locked);
    void policyLockedChanged(bool locked);
    void settingsLockedChanged(bool locked);
    // A scope's password was set, changed or removed here (whoever shows whether one exists reads it again).
    void passwordChanged(vigilex::AppLock::LockScope scope);

private:
    void migrateLegacyHashes();
    // The scope's stored hash: the Keychain's value, else a legacy value still waiting in the defaults.
    KeychainStore::ReadResult storedHash(LockScope scope) const;
    // What an entry does to a scope: the one rule behind accepts() and unlock().
    enum class EntryVerdict { opens, noPassword, refused, hashUnreadable };
    EntryVerdict judgeEntry(LockScope scope, const QString &password) const;

    UserDefaults &m_defaults;
    QString m_machineSerial;
    KeychainStore m_keychain;
    bool m_isLocked = false;
    bool m_policyLocked = false;
    bool m_settingsLocked = false;
};

std::span<const RawValue<AppLock::LockScope>> rawValues(AppLock::LockScope);

} // namespace vigilex
