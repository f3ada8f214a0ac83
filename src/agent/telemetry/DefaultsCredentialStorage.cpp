/*
 * Implements the credential storage interface by passing each read, write and removal straight to
 * the user defaults, data values as data and text values as strings. Every result, including an
 * absent key or a failed write, is whatever UserDefaults returns.
 */
#include "agent/telemetry/DefaultsCredentialStorage.h"

#include "core/UserDefaults.h"

namespace vigilex {

std::optional<QByteArray> DefaultsCredentialStorage::data(const QString &key) const
{
    return m_defaults.dataValue(key);
}

bool DefaultsCredentialStorage::setData(const QString &key, const QByteArray &value)
{
    return m_defaults.set(key, value);
}

std::optional<QString> DefaultsCredentialStorage::string(const QString &key) const
{
    return m_defaults.stringValue(key);
}

bool DefaultsCredentialStorage::setString(const QString &key, const QString &value)
{
    return m_defaults.set(key, value);
}

bool DefaultsCredentialStorage::remove(const QString &key)
{
    return m_defaults.remove(key);
}

} // namespace vigilex
