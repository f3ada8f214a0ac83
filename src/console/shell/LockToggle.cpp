/*
 * Turns the lock state and mayHavePassword into the toggle's look and into what a click does. Both
 * functions agree: a locked console always prompts, and an unlocked one locks only when a password
 * may exist.
 */
#include "console/shell/LockToggle.h"

namespace vigilex {

LockToggleState lockToggleState(bool isLocked, bool mayHavePassword)
{
    if (isLocked) {
        return {QStringLiteral("Unlock"), QStringLiteral("lock.fill"), QStringLiteral("Unlock management features"),
                true};
    }
    // Unlocked with no possible password, the Lock toggle is shown but disabled, matching
    // lockToggleAction's nothing.
    return {QStringLiteral("Lock"), QStringLiteral("lock.open"), QStringLiteral("Lock management features"),
            mayHavePassword};
}

LockToggleAction lockToggleAction(bool isLocked, bool mayHavePassword)
{
    if (isLocked) {
        return LockToggleAction::openUnlockPrompt;
    }
    return mayHavePassword ? LockToggleAction::lock : LockToggleAction::nothing;
}

QString unlockPromptMessage(bool lastAttemptFailed)
{
    return lastAttemptFailed ? QStringLiteral("Incorrect password. Try again.")
                             : QStringLiteral("Enter the app password to unlock management features.");
}

} // namespace vigilex
