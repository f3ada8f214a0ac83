#pragma once

#include "core/AppLock.h"

#include <QString>

#include <optional>

namespace vigilex {

class UserDefaults;

// What one password section of the Advanced tab shows and does, for one lock scope: its mode, the fields'
// texts, which buttons are enabled, the three actions and their outcome line. The widget binds to it.
class PasswordSectionModel
{
public:
    // set: no password stored; change: one is stored; unavailable: the stored hash cannot be read now (a
    // set here could replace an unknown password without the current one), so nothing can be done.
    enum class Mode { set, change, unavailable };

    struct Outcome
    {
        QString text;
        bool isError = false;
        bool operator==(const Outcome &) const = default;
    };

    PasswordSectionModel(AppLock &lock, UserDefaults &defaults, AppLock::LockScope scope, bool showLockOnLaunch);

    AppLock::LockScope scope() const { return m_scope; }
    // Read from the secret store each time it is asked.
    Mode mode() const;

    QString currentPassword;
    QString newPassword;
    QString confirmPassword;
    const std::optional<Outcome> &outcome() const { return m_outcome; }

    bool canSet() const { return !newPassword.isEmpty() && !confirmPassword.isEmpty(); }
    bool canChange() const { return !currentPassword.isEmpty() && canSet(); }
    bool canRemove() const { return !currentPassword.isEmpty(); }

    // The "Lock on launch" toggle: shown for a section that offers it while a password is stored; usable
    // only while neither the console nor the settings are locked.
    bool showsLockOnLaunch() const;
    bool lockOnLaunchEnabled() const;
    bool lockOnLaunch() const;
    void setLockOnLaunch(bool on);

    // The actions; each replaces the outcome line. Fields are cleared only on success.
    void setPassword();
    void changePassword();
    void removePassword();

    static constexpr int minimumLength = 4;
    // Characters as the user sees them (a letter with its accents is one).
    static qsizetype visibleLength(const QString &text);

private:
    void succeed(const QString &text);
    void fail(const QString &text);
    // The length and match checks of a new password; the error text when they fail.
    std::optional<QString> newPasswordProblem(const QString &mismatchText) const;

    AppLock &m_lock;
    UserDefaults &m_defaults;
    AppLock::LockScope m_scope;
    bool m_showLockOnLaunch;
    std::optional<Outcome> m_outcome;
};

namespace settings {
inline const QString passwordsDontMatchText = QStringLiteral("Passwords don't match.");
inline const QString newPasswordsDontMatchText = QStringLiteral("New passwords don't match.");
inline const QString passwordTooShortText = QStringLiteral("Password must be at least 4 characters.");
inline const QString currentPasswordIncorrectText = QStringLiteral("Current password is incorrect.");
inline const QString passwordNotStoredText =
    QStringLiteral("The password could not be saved to the keyring; nothing was changed.");
inline const QString passwordNotRemovedText =
    QStringLiteral("The password could not be removed from the keyring; it is still set.");
inline const QString passwordAlreadySetText =
    QStringLiteral("A password was set meanwhile; change it with the current password.");
inline const QString passwordsUnavailableText =
    QStringLiteral("The keyring cannot be read right now, so this password can't be set, changed or removed. "
                   "Unlock the keyring and open this tab again.");
} // namespace settings

} // namespace vigilex
