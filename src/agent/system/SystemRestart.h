#pragma once

#include <QDBusError>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vigilex {

// The outcome of a restart request: a success flag and a message.
struct RestartResult
{
    bool success = false;
    QString message;
    bool operator==(const RestartResult &) const = default;
};

// Restarts the whole machine through logind ("Reboot" of org.freedesktop.login1.Manager on the system
// bus, without interactive authorisation) and then ends the application.
//
// Outcomes: no connection to the bus -> (false, "Failed to create restart script"); logind refused ->
// (false, "Restart failed (<number>): <message>"), see errorNumber(); accepted -> (true, "Restart
// initiated"), with the application's termination queued so the caller reports the result first.
class SystemRestart
{
public:
    using Terminate = std::function<void()>;

    // `busAddress` empty means the system bus. `terminate` empty means: quit the application with exit
    // code 0 on the next turn of the event loop.
    explicit SystemRestart(QString busAddress = {}, Terminate terminate = {});

    QCoro::Task<RestartResult> restart() const;

    // The number shown for a refusal: the D-Bus error's kind as Qt numbers it for the standard errors
    // (access denied, no reply, unknown service, ...), 0 for any other error name.
    static int errorNumber(const QDBusError &error);
    // The error's message, or "Unknown" when it has none.
    static QString errorMessage(const QDBusError &error);

private:
    QString m_busAddress;
    Terminate m_terminate;
};

// The machine restart of the program: through logind on the system bus, then the application quits.
QCoro::Task<RestartResult> restartMac();

} // namespace vigilex
