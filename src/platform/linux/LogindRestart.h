#pragma once

#include "platform/MachineRestart.h"

#include <QDBusError>
#include <QString>

#include <functional>

namespace vigilex {

// Restarts the whole machine through logind ("Reboot" of org.freedesktop.login1.Manager on the system
// bus, without interactive authorisation) and then ends the application.
//
// Outcomes: no connection to the bus -> (false, "Failed to create restart script"); logind refused ->
// (false, "Restart failed (<number>): <message>"), see errorNumber(); accepted -> (true, "Restart
// initiated"), with the application's termination queued so the caller reports the result first.
class LogindRestart final : public MachineRestarter
{
public:
    using Terminate = std::function<void()>;

    // `busAddress` empty means the system bus. `terminate` empty means: quit the application with exit
    // code 0 on the next turn of the event loop.
    explicit LogindRestart(QString busAddress = {}, Terminate terminate = {});

    QCoro::Task<RestartResult> restart() override;
    // "CanReboot": any answer but "yes" is a refusal ("Restart failed: the system does not allow a restart
    // now (<answer>)"); no answer is none.
    QCoro::Task<std::optional<QString>> refusal() override;

    // The number shown for a refusal: the D-Bus error's kind as Qt numbers it for the standard errors
    // (access denied, no reply, unknown service, ...), 0 for any other error name.
    static int errorNumber(const QDBusError &error);
    // The error's message, or "Unknown" when it has none.
    static QString errorMessage(const QDBusError &error);

private:
    QString m_busAddress;
    Terminate m_terminate;
};

} // namespace vigilex
