#include "core/KeychainStore.h"

#include "core/AppLog.h"
#include "platform/SecretStore.h"

#include <QStringDecoder>

namespace vigilex::KeychainStore {
namespace {

// Literal views, so that the rule holds even for callers running before static initialisation ends.
constexpr QLatin1StringView releasedBundleIdentifier("com.morvane.QUAV-Vigilex");
constexpr QLatin1StringView sharedPrefix("com.morvane.vigilex");

QString serviceFor(const QString &key)
{
    return servicePrefix() + QLatin1Char('.') + key;
}

} // namespace

QString servicePrefixFor(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty() || bundleIdentifier == releasedBundleIdentifier)
        return QString(sharedPrefix);
    return bundleIdentifier;
}

QString servicePrefix()
{
    return servicePrefixFor(AppLog::bundleIdentifier());
}

ReadResult readDetailed(const QString &key)
{
    const platform::SecretLookup lookup = platform::lookupSecret(serviceFor(key));
    switch (lookup.status) {
    case platform::SecretLookupStatus::NotFound:
        return {ReadStatus::NotFound, {}};
    case platform::SecretLookupStatus::Error:
        return {ReadStatus::Error, {}};
    case platform::SecretLookupStatus::Found:
        break;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(lookup.data);
    if (decoder.hasError())
        return {ReadStatus::Error, {}};
    return {ReadStatus::Found, text};
}

std::optional<QString> read(const QString &key)
{
    ReadResult result = readDetailed(key);
    if (result.status != ReadStatus::Found)
        return std::nullopt;
    return result.value;
}

bool save(const QString &value, const QString &key)
{
    const QString service = serviceFor(key);
    return platform::storeSecret(service, value.toUtf8(), service);
}

void deleteItem(const QString &fullServiceName)
{
    platform::clearSecret(fullServiceName);
}

} // namespace vigilex::KeychainStore
