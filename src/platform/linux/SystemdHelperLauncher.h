#pragma once

#include "platform/HelperLauncher.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace vigilex {

// Helpers as transient units of the user's service manager: "systemd-run --user --collect --quiet
// --unit=<name> -- <command>" puts the helper into a unit of its own, so it does not die with the
// application's keep-alive unit. Without a user manager (no private socket under $XDG_RUNTIME_DIR) there is
// no unit to die with: "setsid -f -- <command>" starts it in a session of its own.
//
// The application is started again through its keep-alive unit ("systemctl --user start <unit>") when it
// runs as that unit; otherwise as a scope of its own ("systemd-run --user --scope --quiet --collect"), with
// the session variables it had (display, bus), or through "setsid -f" without a user manager.
class SystemdHelperLauncher final : public HelperLauncher
{
public:
    enum class Route { Automatic, SystemdRun, Setsid };

    struct Options
    {
        Route route = Route::Automatic;
        QString systemdRun = QStringLiteral("systemd-run");
        QString systemctl = QStringLiteral("systemctl");
        QString setsid = QStringLiteral("setsid");
        // The keep-alive unit, and whether this process runs as it.
        QString keepAliveUnit;
        std::function<bool()> runsUnderKeepAlive;
        // Session variables handed to a relaunch through systemd-run (name -> value).
        QMap<QString, QString> sessionEnvironment;
    };

    explicit SystemdHelperLauncher(Options options);

    QCoro::Task<HelperStart> startDetached(QString name, QStringList command) override;
    QStringList relaunchCommand(const QString &executablePath) const override;

    // The command that starts `command` as the helper `name` on `route` (Automatic taken as Setsid).
    QStringList startCommand(Route route, const QString &name, const QStringList &command) const;
    // Whether a helper name is usable as a unit name: 1 to 200 of letters, digits, "-", "_", ".".
    static bool isValidName(const QString &name);
    // The variables of a session that a relaunched application needs, from `environment`.
    static QMap<QString, QString> sessionVariables(const QMap<QString, QString> &environment);

private:
    Route effectiveRoute() const;

    Options m_options;
};

} // namespace vigilex
