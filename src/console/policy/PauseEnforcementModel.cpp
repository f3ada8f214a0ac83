/*
 * Holds the pause window's state: whether the password gate shows, the typed entry and its error,
 * and the offered lengths. started reads from the lock whether a pause password may exist, and
 * reads the lengths from the defaults. stopped forgets the entry and the acceptance. pause passes
 * the chosen length to the action only once the gate is open. Each change ends with notifyChanged,
 * so the view redraws.
 */
#include "console/policy/PauseEnforcementModel.h"

#include "console/kit/PauseDurations.h"
#include "core/AppLock.h"
#include "core/UserDefaults.h"

namespace vigilex {

PauseEnforcementModel::PauseEnforcementModel(Clock &clock, AppLock &lock, const UserDefaults &defaults,
                                             PauseAction pause, QObject *parent)
    : view::PageModel(clock, parent), m_lock(lock), m_defaults(defaults), m_pause(std::move(pause)),
      m_durations(pause::parsePauseDurations(pause::standardDurations))
{
}

void PauseEnforcementModel::started()
{
    m_mayHavePassword = m_lock.mayHavePassword(AppLock::LockScope::pause);
    // The lengths are read again at every showing, so a changed setting takes effect the next time
    // the window opens. With no stored value, the standard list is used.
    m_durations =
        pause::parsePauseDurations(m_defaults.stringValue(pause::durationsKey).value_or(pause::standardDurations));
    notifyChanged();
}

void PauseEnforcementModel::stopped()
{
    m_password.clear();
    m_passwordError.reset();
    m_verified = false;
    notifyChanged();
}

void PauseEnforcementModel::setPassword(const QString &password)
{
    // An unchanged entry returns early, so the view is not told of a change that did not happen.
    if (m_password == password) {
        return;
    }
    m_password = password;
    notifyChanged();
}

void PauseEnforcementModel::verifyPausePassword()
{
    if (m_lock.accepts(AppLock::LockScope::pause, m_password)) {
        m_password.clear();
        m_passwordError.reset();
        m_verified = true;
    } else {
        // A refused entry keeps the typed text so it can be corrected; only the error is set.
        m_passwordError = incorrectPassword;
    }
    notifyChanged();
}

QStringList PauseEnforcementModel::durationLabels() const
{
    QStringList labels;
    for (qint64 minutes : m_durations) {
        labels.append(pause::pauseDurationLabel(minutes));
    }
    return labels;
}

bool PauseEnforcementModel::pause(std::optional<qint64> minutes)
{
    if (showsGate()) {
        return false;
    }
    // An empty action also refuses, so a model without one never pauses.
    return m_pause && m_pause(minutes);
}

} // namespace vigilex
