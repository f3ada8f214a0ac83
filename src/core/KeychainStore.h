#pragma once

#include <QString>

#include <optional>

namespace vigilex {

// Short secrets (lock-password hashes, the fleet secret and its details, share passwords) kept in the
// system's secret service (libsecret on Linux) as items addressed by one service name alone:
// prefix() + "." + key. Items go to the default collection. Reads never prompt: an item that would need
// unlocking reads as an error.
//
// A small value: the program builds one for its bundle identifier and hands it on; copies address the same
// items. Every function may be called from any thread.
class KeychainStore
{
public:
    enum class ReadStatus { Found, NotFound, Error };
    // KeyringNotOpened: the default keyring is missing or locked and the user did not let it be created or
    // unlocked when asked.
    enum class SaveStatus { Saved, KeyringNotOpened, Failed };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::NotFound;
        QString value; // the stored text when Found (may be empty: an empty value counts as present)
    };

    // Items under `prefix` + "." + key.
    explicit KeychainStore(QString prefix);
    // The store of a program with this bundle identifier: its prefix is servicePrefixFor(bundleIdentifier).
    static KeychainStore forBundle(const QString &bundleIdentifier);

    QString prefix() const { return m_prefix; }
    // prefix() + "." + key: the service name of the key's item.
    QString serviceName(const QString &key) const;

    // The value of the key's item, telling "never saved" from "could not be read" (no secret service
    // reachable, locked item, undecodable data). Callers guarding anything with the value must treat Error
    // as neither "absent" nor "present".
    ReadResult readDetailed(const QString &key) const;
    // The value when found; none for not found and for errors alike.
    std::optional<QString> read(const QString &key) const;

    // Stores `value` under the key, replacing an existing item in place. True only when the new value was
    // stored; on false the previous value (if any) is still there.
    bool save(const QString &value, const QString &key) const;
    // The same, telling a keyring the user did not open from other failures. A missing or locked keyring
    // makes the system ask the user (once per call).
    SaveStatus saveDetailed(const QString &value, const QString &key) const;

    // Unlocks a locked default keyring, the system asking the user (once), so that what a change replaces
    // can be read before it is made. False when the keyring stays locked; true when it is open, when there is
    // none yet (a save creates it) and when the secret service cannot be reached (a save then fails alike).
    // On false, `errorMessage` tells why.
    bool unlock(QString *errorMessage = nullptr) const;

    // Removes the key's item(s); removing what is gone is no error. False when the secret service could not
    // remove them.
    bool remove(const QString &key) const;

    // The bundle identifier when present, not empty and not the released build's "com.morvane.QUAV-Vigilex";
    // otherwise "com.morvane.vigilex". So the released build and builds without an identifier share items,
    // while any other identifier keeps items of its own.
    static QString servicePrefixFor(const QString &bundleIdentifier);

private:
    QString m_prefix;
};

} // namespace vigilex
