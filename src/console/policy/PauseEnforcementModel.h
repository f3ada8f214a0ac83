#pragma once

#include "console/base/PageModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vigilex {

class AppLock;
class Clock;
class UserDefaults;

// What the "Pause Enforcement" window shows and does: the pause-password gate, then the offered lengths.
//
// The gate is decided when the window comes on screen (the model starts): it is shown while a pause password is
// stored, or may be (the Keychain could not be read), and has not been accepted during this showing. An
// entry is accepted by AppLock::accepts for the pause scope: the right password or the recovery code; a
// Keychain that cannot be read refuses every other entry. Leaving the screen (the model stops) forgets the
// entry and the acceptance, so the next showing asks again.
class PauseEnforcementModel : public view::PageModel
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Pause Enforcement");
    static inline const QString gatePrompt = QStringLiteral("Enter the pause password to continue.");
    static inline const QString passwordPlaceholder = QStringLiteral("Password");
    static inline const QString incorrectPassword = QStringLiteral("Incorrect password.");
    static inline const QString choiceNote = QStringLiteral(
        "Keep-alive rules, scheduled restarts, app restarts, and updates stay off until enforcement resumes.");
    static inline const QString choiceQuestion = QStringLiteral("Pause for how long?");
    static inline const QString untilResumed = QStringLiteral("Until I resume it");

    // Pauses enforcement for whole minutes (none: until resumed); false when refused. The window's is
    // PolicyEngine::pause.
    using PauseAction = std::function<bool(std::optional<qint64> minutes)>;

    PauseEnforcementModel(Clock &clock, AppLock &lock, const UserDefaults &defaults, PauseAction pause,
                          QObject *parent = nullptr);

    bool showsGate() const { return m_mayHavePassword && !m_verified; }
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    // "Continue" is enabled while the field holds something (Return in the field checks even when empty).
    bool canContinue() const { return !m_password.isEmpty(); }
    const std::optional<QString> &passwordError() const { return m_passwordError; }
    // Checks the entry: accepted, the gate opens and the field empties; refused, "Incorrect password.".
    void verifyPausePassword();

    // The offered lengths in minutes, ascending, and their button labels.
    const QList<qint64> &durations() const { return m_durations; }
    QStringList durationLabels() const;

    // Pauses for `minutes` (none: until resumed). Refused (false, nothing changes) while the gate is shown
    // or when the pause action refuses the length.
    bool pause(std::optional<qint64> minutes);

protected:
    // The window came on screen: reads the pause password's presence and the offered lengths.
    void started() override;
    // The window left the screen: the entry, its error and the acceptance are forgotten.
    void stopped() override;

private:
    AppLock &m_lock;
    const UserDefaults &m_defaults;
    PauseAction m_pause;
    bool m_mayHavePassword = true; // closed until the first showing has read the Keychain
    bool m_verified = false;
    QString m_password;
    std::optional<QString> m_passwordError;
    QList<qint64> m_durations;
};

} // namespace vigilex
