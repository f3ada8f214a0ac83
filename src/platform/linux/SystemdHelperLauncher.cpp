/*
 * Starts helper programs detached from the application and builds the command that starts the
 * application again. startDetached checks the name and command, picks a route through
 * effectiveRoute (the configured one, or systemd-run when a user manager runs and setsid
 * otherwise), has startCommand put the launcher in front of the command, and runs that launcher as
 * a child for at most 15 seconds, turning how it ended into a HelperStart. relaunchCommand prefers
 * the keep-alive unit, then makes the same route choice.
 */
#include "platform/linux/SystemdHelperLauncher.h"

#include "platform/linux/ChildProcess.h"
#include "platform/linux/LinuxProcessTable.h"

#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace vigilex {

namespace {

// How long starting a helper may take before it counts as failed.
constexpr std::chrono::milliseconds startLimit{15000};

} // namespace

SystemdHelperLauncher::SystemdHelperLauncher(Options options) : m_options(std::move(options)) {}

bool SystemdHelperLauncher::isValidName(const QString &name)
{
    // Compares UTF-16 code units with ASCII ranges, so any non-ASCII letter fails: "tray-1.x"
    // passes, while "a b" (with a space) or an empty name does not.
    if (name.isEmpty() || name.size() > 200) {
        return false;
    }
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                        u == '_' || u == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

QMap<QString, QString> SystemdHelperLauncher::sessionVariables(const QMap<QString, QString> &environment)
{
    static const QStringList names = {
        QStringLiteral("DISPLAY"),
        QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XAUTHORITY"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("XDG_RUNTIME_DIR"),
        QStringLiteral("XDG_SESSION_TYPE"),
        QStringLiteral("XDG_CURRENT_DESKTOP"),
    };
    QMap<QString, QString> kept;
    for (const QString &name : names) {
        const auto it = environment.constFind(name);
        // A variable that is present but empty is dropped as if absent: {DISPLAY=":0",
        // WAYLAND_DISPLAY=""} keeps only DISPLAY.
        if (it != environment.constEnd() && !it->isEmpty()) {
            kept.insert(name, *it);
        }
    }
    return kept;
}

SystemdHelperLauncher::Route SystemdHelperLauncher::effectiveRoute() const
{
    if (m_options.route != Route::Automatic) {
        return m_options.route;
    }
    // Asked again on each call, so a user manager that starts or stops later changes the route.
    return LinuxProcessTable::userManagerRuns() ? Route::SystemdRun : Route::Setsid;
}

QStringList SystemdHelperLauncher::startCommand(Route route, const QString &name, const QStringList &command) const
{
    QStringList start;
    if (route == Route::SystemdRun) {
        start = {m_options.systemdRun,      QStringLiteral("--user"),         QStringLiteral("--collect"),
                 QStringLiteral("--quiet"), QStringLiteral("--unit=") + name, QStringLiteral("--")};
    } else {
        start = {m_options.setsid, QStringLiteral("-f"), QStringLiteral("--")};
    }
    // The "--" ends the launcher's own options, so a command beginning with "-" stays the command;
    // e.g. name "h" and command {"/bin/x", "-a"} on SystemdRun give {systemd-run, --user,
    // --collect, --quiet, --unit=h, --, /bin/x, -a}.
    return start + command;
}

QCoro::Task<HelperStart> SystemdHelperLauncher::startDetached(QString name, QStringList command)
{
    if (!isValidName(name)) {
        co_return HelperStart{false, QStringLiteral("The helper name \"%1\" is not usable").arg(name)};
    }
    if (command.isEmpty() || command.first().isEmpty()) {
        co_return HelperStart{false, QStringLiteral("No helper program was given")};
    }
    QStringList arguments = startCommand(effectiveRoute(), name, command);
    // The launcher becomes the program to run and the rest its arguments; the lookup below finds
    // it on PATH or as a given path.
    const QString program = arguments.takeFirst();
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        co_return HelperStart{false, program + QStringLiteral(": no such program")};
    }

    ChildRun run;
    run.program = program;
    run.arguments = arguments;
    run.workingDirectory = QDir::rootPath();
    run.timeLimit = startLimit;
    // Keeps the launcher's error output so a failing status can be reported with its text.
    run.errors = ChildRun::Errors::Keep;
    auto running = runChildAsync(std::move(run));
    const ChildResult result = co_await std::move(running);
    switch (result.end) {
    case ChildResult::End::NotStarted:
        co_return HelperStart{false, program + QStringLiteral(": ") + result.startError};
    case ChildResult::End::TimedOut:
        co_return HelperStart{false, program + QStringLiteral(" did not finish starting the helper")};
    case ChildResult::End::Exited:
    case ChildResult::End::Crashed:
        // A crash is left to the succeeded() check below, like a normal exit.
        break;
    }
    if (!result.succeeded()) {
        // At most 300 characters of the trimmed error output are appended to the message.
        const QString said = QString::fromUtf8(result.errors).trimmed().left(300);
        co_return HelperStart{false, program + QStringLiteral(" exited with status %1").arg(result.exitCode) +
                                         (said.isEmpty() ? QString() : QStringLiteral(": ") + said)};
    }
    co_return HelperStart{true, {}};
}

QStringList SystemdHelperLauncher::relaunchCommand(const QString &executablePath) const
{
    // The keep-alive route needs a unit name, a callback, and the callback answering true; a
    // missing callback counts as not running under the unit.
    if (!m_options.keepAliveUnit.isEmpty() && m_options.runsUnderKeepAlive && m_options.runsUnderKeepAlive()) {
        return {m_options.systemctl, QStringLiteral("--user"), QStringLiteral("start"), m_options.keepAliveUnit};
    }
    if (effectiveRoute() == Route::SystemdRun) {
        QStringList command = {m_options.systemdRun, QStringLiteral("--user"), QStringLiteral("--scope"),
                               QStringLiteral("--quiet"), QStringLiteral("--collect")};
        for (auto it = m_options.sessionEnvironment.constBegin(); it != m_options.sessionEnvironment.constEnd(); ++it) {
            // Each session variable becomes one option, in the map's key order: DISPLAY=":0" gives
            // --setenv=DISPLAY=:0.
            command << QStringLiteral("--setenv=") + it.key() + QLatin1Char('=') + it.value();
        }
        command << QStringLiteral("--") << executablePath;
        return command;
    }
    return {m_options.setsid, QStringLiteral("-f"), QStringLiteral("--"), executablePath};
}

} // namespace vigilex
