#include "agent/telemetry/DefaultsCredentialStorage.h"

#include "core/FleetSettingsStore.h"

#include <memory>

namespace vigilex {

std::optional<QByteArray> DefaultsCredentialStorage::data(const QString &key) const
{
    return FleetSettingsStore::shared().defaults().dataValue(key);
}

bool DefaultsCredentialStorage::setData(const QString &key, const QByteArray &value)
{
    return FleetSettingsStore::shared().defaults().set(key, value);
}

std::optional<QString> DefaultsCredentialStorage::string(const QString &key) const
{
    return FleetSettingsStore::shared().defaults().stringValue(key);
}

bool DefaultsCredentialStorage::setString(const QString &key, const QString &value)
{
    return FleetSettingsStore::shared().defaults().set(key, value);
}

bool DefaultsCredentialStorage::remove(const QString &key)
{
    return FleetSettingsStore::shared().defaults().remove(key);
}

void DefaultsCredentialStorage::install()
{
    morvane::CredentialStorage::setStandard(std::make_shared<DefaultsCredentialStorage>());
}

} // namespace vigilex
