#pragma once

#include <QString>

namespace vigilex {

// The main window's app-lock toggle, as plain rules.
//
// `mayHavePassword` is AppLock::mayHavePassword(app): true when a password is stored and also when the
// Keychain could not be read (a password may be there), so an unreadable Keychain never leaves the console
// unlockable-only or unlockable-never: it can still be locked, and a locked console always offers the prompt,
// where the password (once readable) or the recovery code opens it. It is read on events (window shown or
// activated, lock changed, the toggle clicked), never per paint.
struct LockToggleState
{
    QString label;  // "Unlock" / "Lock"
    QString symbol; // "lock.fill" / "lock.open"
    QString help;   // "Unlock management features" / "Lock management features"
    bool enabled = false;
    bool operator==(const LockToggleState &) const = default;
};

LockToggleState lockToggleState(bool isLocked, bool mayHavePassword);

enum class LockToggleAction { openUnlockPrompt, lock, nothing };
LockToggleAction lockToggleAction(bool isLocked, bool mayHavePassword);

// The prompt's message: "Incorrect password. Try again." after a refused attempt, otherwise "Enter the app
// password to unlock management features."
QString unlockPromptMessage(bool lastAttemptFailed);

} // namespace vigilex
