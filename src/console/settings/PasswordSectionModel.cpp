/*
 * Holds one lock scope's password form state and carries out its actions against AppLock. mode is
 * worked out on every call from the lock's password status for the scope, so each check sees the
 * secret store as it is at that moment. Each action first clears the previous outcome, then runs
 * its checks in order and stops at the first failure. A failure goes through fail, which keeps the
 * typed fields. A success goes through succeed, which clears all three fields and records an
 * outcome that is not an error.
 */
#include "console/settings/PasswordSectionModel.h"

#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "credentials/CredentialManager.h"

namespace vigilex {

PasswordSectionModel::PasswordSectionModel(AppLock &lock, UserDefaults &defaults, AppLock::LockScope scope,
                                           bool showLockOnLaunch)
    : m_lock(lock), m_defaults(defaults), m_scope(scope), m_showLockOnLaunch(showLockOnLaunch)
{
}

PasswordSectionModel::Mode PasswordSectionModel::mode() const
{
    // NotFound maps to set and Found maps to change. Error, and any value outside the enum, falls
    // through to unavailable.
    switch (m_lock.passwordStatus(m_scope)) {
    case KeychainStore::ReadStatus::NotFound:
        return Mode::set;
    case KeychainStore::ReadStatus::Found:
        return Mode::change;
    case KeychainStore::ReadStatus::Error:
        break;
    }
    return Mode::unavailable;
}

bool PasswordSectionModel::showsLockOnLaunch() const
{
    // The toggle is offered only where the section asked for it and a password is stored.
    return m_showLockOnLaunch && mode() == Mode::change;
}

bool PasswordSectionModel::lockOnLaunchEnabled() const
{
    return !m_lock.isLocked() && !m_lock.settingsLocked();
}

bool PasswordSectionModel::lockOnLaunch() const
{
    return m_defaults.boolValue(FleetSettingsStore::autoLockOnLaunchKey);
}

void PasswordSectionModel::setLockOnLaunch(bool on)
{
    // While either lock is on, the request is dropped and the stored value stays as it is.
    if (lockOnLaunchEnabled()) {
        m_defaults.set(FleetSettingsStore::autoLockOnLaunchKey, on);
    }
}

qsizetype PasswordSectionModel::visibleLength(const QString &text)
{
    return morvane::CredentialManager::characterCount(text);
}

std::optional<QString> PasswordSectionModel::newPasswordProblem(const QString &mismatchText) const
{
    // The match check comes first, so "abc" against "abd" reports a mismatch rather than the
    // length. The caller picks the mismatch wording.
    if (newPassword != confirmPassword) {
        return mismatchText;
    }
    // "abc" counts 3, which is below minimumLength (4), so it gets the too-short text.
    if (visibleLength(newPassword) < minimumLength) {
        return settings::passwordTooShortText;
    }
    return std::nullopt;
}

void PasswordSectionModel::setPassword()
{
    m_outcome.reset();
    // A password that may exist but cannot be read is never replaced from here.
    if (const Mode now = mode(); now != Mode::set) {
        fail(now == Mode::unavailable ? settings::passwordsUnavailableText : settings::passwordAlreadySetText);
        return;
    }
    if (const std::optional<QString> problem = newPasswordProblem(settings::passwordsDontMatchText)) {
        fail(*problem);
        return;
    }
    // A failed store write leaves no new password in place.
    if (!m_lock.setPassword(m_scope, newPassword)) {
        fail(settings::passwordNotStoredText);
        return;
    }
    succeed(QStringLiteral("Password set."));
}

void PasswordSectionModel::changePassword()
{
    m_outcome.reset();
    // The new-password checks run before the current password is tried.
    if (const std::optional<QString> problem = newPasswordProblem(settings::newPasswordsDontMatchText)) {
        fail(*problem);
        return;
    }
    // The mode is read again after the unlock attempt. Either failure reports the keyring text if
    // the store cannot be read, and otherwise reports that the current password is incorrect.
    if (!m_lock.unlock(m_scope, currentPassword) || mode() != Mode::change) {
        fail(mode() == Mode::unavailable ? settings::passwordsUnavailableText : settings::currentPasswordIncorrectText);
        return;
    }
    if (!m_lock.setPassword(m_scope, newPassword)) {
        fail(settings::passwordNotStoredText);
        return;
    }
    succeed(QStringLiteral("Password changed."));
}

void PasswordSectionModel::removePassword()
{
    m_outcome.reset();
    // Removal has three results: removed, refused (which gets the same wording as a failed change)
    // and notRemoved, where the stored password remains.
    switch (m_lock.removePassword(m_scope, currentPassword)) {
    case AppLock::PasswordRemoval::removed:
        break;
    case AppLock::PasswordRemoval::refused:
        fail(mode() == Mode::unavailable ? settings::passwordsUnavailableText : settings::currentPasswordIncorrectText);
        return;
    case AppLock::PasswordRemoval::notRemoved:
        fail(settings::passwordNotRemovedText);
        return;
    }
    succeed(QStringLiteral("Password removed."));
}

void PasswordSectionModel::succeed(const QString &text)
{
    // The typed passwords are cleared only on success, so after a failure the user can correct
    // what they entered.
    currentPassword.clear();
    newPassword.clear();
    confirmPassword.clear();
    m_outcome = Outcome{text, false};
}

void PasswordSectionModel::fail(const QString &text)
{
    m_outcome = Outcome{text, true};
}

} // namespace vigilex
