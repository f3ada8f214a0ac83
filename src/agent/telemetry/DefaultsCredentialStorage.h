#pragma once

#include "credentials/CredentialStorage.h"

namespace vigilex {

// Keeps the credentials package's values in the program's standard user defaults (data values as data,
// text values as strings), so credential sets and schedules live beside the other settings. The store is
// looked up at every call, so a reloaded standard store is followed.
class DefaultsCredentialStorage final : public morvane::CredentialStorage
{
public:
    std::optional<QByteArray> data(const QString &key) const override;
    bool setData(const QString &key, const QByteArray &value) override;
    std::optional<QString> string(const QString &key) const override;
    bool setString(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

    // Makes this the package's standard storage for the process.
    static void install();
};

} // namespace vigilex
