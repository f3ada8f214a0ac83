#pragma once

#include "credentials/CredentialStorage.h"

namespace vigilex {

class UserDefaults;

// Keeps the credentials package's values in the program's user defaults (data values as data,
// text values as strings), so credential sets and schedules live beside the other settings.
class DefaultsCredentialStorage final : public morvane::CredentialStorage
{
public:
    // Over `defaults`, which must outlive it.
    explicit DefaultsCredentialStorage(vigilex::UserDefaults &defaults) : m_defaults(defaults) {}

    std::optional<QByteArray> data(const QString &key) const override;
    bool setData(const QString &key, const QByteArray &value) override;
    std::optional<QString> string(const QString &key) const override;
    bool setString(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    vigilex::UserDefaults &m_defaults;
};

} // namespace vigilex
