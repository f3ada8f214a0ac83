#pragma once

#include <QString>

namespace vigilex {

// The application's login item: an entry the desktop session starts at login.
class LoginItem
{
public:
    enum class Status { notRegistered, enabled };

    virtual ~LoginItem() = default;

    // enabled: the entry exists and is neither hidden nor switched off.
    virtual Status status() const = 0;
    // Registers the entry starting `executablePath`. False (with a reason) when it was not registered.
    virtual bool registerItem(const QString &executablePath, QString *error = nullptr) = 0;
    // Takes the entry away; a missing entry is no error.
    virtual bool unregisterItem(QString *error = nullptr) = 0;
};

} // namespace vigilex
