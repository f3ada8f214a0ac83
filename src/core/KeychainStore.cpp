/*
 * Maps keys onto secret-service items named prefix.key and translates the platform layer's lookup
 * and store statuses into the store's own enums. The prefix is fixed at construction, and for a
 * bundle identifier servicePrefixFor chooses it. Every operation rebuilds the service name from
 * the prefix and calls the platform functions directly, so the store holds no other state.
 */
#include "core/KeychainStore.h"

#include "platform/SecretStore.h"

#include <QStringDecoder>

namespace vigilex {
namespace {

// Literal views, so that the rule holds even for callers running before static initialisation ends.
constexpr QLatin1StringView releasedBundleIdentifier("com.morvane.QUAV-Vigilex");
// Used when the identifier is empty or equals the released one, so those builds address the same
// items.
constexpr QLatin1StringView sharedPrefix("com.morvane.vigilex");

} // namespace

KeychainStore::KeychainStore(QString prefix) : m_prefix(std::move(prefix)) {}

KeychainStore KeychainStore::forBundle(const QString &bundleIdentifier)
{
    return KeychainStore(servicePrefixFor(bundleIdentifier));
}

QString KeychainStore::servicePrefixFor(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty() || bundleIdentifier == releasedBundleIdentifier)
        return QString(sharedPrefix);
    return bundleIdentifier;
}

QString KeychainStore::serviceName(const QString &key) const
{
    return m_prefix + QLatin1Char('.') + key;
}

KeychainStore::ReadResult KeychainStore::readDetailed(const QString &key) const
{
    const platform::SecretLookup lookup = platform::lookupSecret(serviceName(key));
    switch (lookup.status) {
    case platform::SecretLookupStatus::NotFound:
        return {ReadStatus::NotFound, {}};
    case platform::SecretLookupStatus::Error:
        return {ReadStatus::Error, {}};
    case platform::SecretLookupStatus::Found:
        break;
    }
    // Stored bytes that are not valid UTF-8 report Error rather than NotFound, so corrupt data is
    // never taken for a missing item.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(lookup.data);
    if (decoder.hasError())
        return {ReadStatus::Error, {}};
    return {ReadStatus::Found, text};
}

std::optional<QString> KeychainStore::read(const QString &key) const
{
    ReadResult result = readDetailed(key);
    // NotFound and Error both collapse to none here; callers that must tell them apart use
    // readDetailed.
    if (result.status != ReadStatus::Found)
        return std::nullopt;
    return result.value;
}

bool KeychainStore::save(const QString &value, const QString &key) const
{
    return saveDetailed(value, key) == SaveStatus::Saved;
}

KeychainStore::SaveStatus KeychainStore::saveDetailed(const QString &value, const QString &key) const
{
    const QString service = serviceName(key);
    switch (platform::storeSecret(service, value.toUtf8(), service)) {
    case platform::SecretStoreStatus::Stored:
        return SaveStatus::Saved;
    case platform::SecretStoreStatus::KeyringNotOpened:
        return SaveStatus::KeyringNotOpened;
    // Failed breaks out to the shared return below.
    case platform::SecretStoreStatus::Failed:
        break;
    }
    return SaveStatus::Failed;
}

bool KeychainStore::unlock(QString *errorMessage) const
{
    return platform::unlockDefaultKeyring(errorMessage);
}

bool KeychainStore::remove(const QString &key) const
{
    return platform::clearSecret(serviceName(key));
}

} // namespace vigilex
