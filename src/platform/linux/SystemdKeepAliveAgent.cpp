/*
 * Manages a systemd user service that runs the application. unitContents builds the unit text;
 * install writes it and its enabling link in the wants folder of graphical-session.target,
 * touching only what differs. remove deletes both before asking systemctl to stop the unit and
 * reload. runsUnderUnit reads the process's control-group file to tell whether this process is the
 * unit's own, which remove uses so that it does not stop itself.
 */
#include "platform/linux/SystemdKeepAliveAgent.h"

#include "platform/linux/ChildProcess.h"

#include "platform/AtomicFile.h"
#include "platform/linux/AutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vigilex {

namespace {

// One argument of ExecStart in double quotes: backslash and quote escaped, "%" doubled (specifiers) and
// "$" doubled (variable expansion).
QString quotedExecArgument(const QString &text)
{
    // Example: /opt/a b/100%$x becomes "/opt/a b/100%%$$x", and a\"b becomes "a\\\"b"; spaces stay
    // inside the quotes.
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%");
        } else if (c == QLatin1Char('$')) {
            out += QStringLiteral("$$");
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

SystemdKeepAliveAgent::SystemdKeepAliveAgent(Environment environment) : m_env(std::move(environment)) {}

QString SystemdKeepAliveAgent::unitPath() const
{
    return m_env.unitFolder + QLatin1Char('/') + unitName();
}

QString SystemdKeepAliveAgent::wantsLinkPath() const
{
    // E.g. <unitFolder>/graphical-session.target.wants/com.morvane.QuavVigilex.keepalive.service.
    return m_env.unitFolder + QLatin1Char('/') + wantedBy() + QStringLiteral(".wants/") + unitName();
}

std::optional<QByteArray> SystemdKeepAliveAgent::unitContents(const QString &executablePath)
{
    if (!isStartableProgramPath(executablePath)) {
        return std::nullopt;
    }
    // The two-argument arg() substitutes %1 and %2 in one pass, so a "%2" inside the quoted path
    // is not replaced again; the path's own "%" was already doubled for systemd.
    const QString unit = QStringLiteral("[Unit]\n"
                                        "Description=QUAV Vigilex (keep-alive)\n"
                                        "After=graphical-session.target\n"
                                        "PartOf=graphical-session.target\n"
                                        "\n"
                                        "[Service]\n"
                                        "Type=simple\n"
                                        "ExecStart=%1\n"
                                        "Restart=on-failure\n"
                                        "RestartSec=10\n"
                                        "\n"
                                        "[Install]\n"
                                        "WantedBy=%2\n")
                             .arg(quotedExecArgument(executablePath), wantedBy());
    return unit.toUtf8();
}

KeepAliveInstall SystemdKeepAliveAgent::install(const QString &executablePath)
{
    using Outcome = KeepAliveInstall::Outcome;
    const std::optional<QByteArray> contents = unitContents(executablePath);
    if (!contents) {
        return {Outcome::Refused, {}, {}};
    }
    const QString path = unitPath();
    const QString link = wantsLinkPath();
    // Both the unit folder and the wants folder must exist before the file and the link can be
    // written.
    if (!QDir().mkpath(m_env.unitFolder) || !QDir().mkpath(QFileInfo(link).absolutePath())) {
        return {Outcome::Failed, path, QStringLiteral("cannot create the folder %1").arg(m_env.unitFolder)};
    }

    const FileReadResult existing = readWholeFile(path);
    // A file that is missing or unreadable counts as out of date and is rewritten.
    const bool fileCurrent = existing.status == FileReadResult::Status::Ok && existing.data == *contents;
    const QFileInfo linkInfo(link);
    // The link is current only as a symbolic link pointing at the unit file's absolute path; a
    // regular file or a link pointing elsewhere is replaced.
    const bool linkCurrent = linkInfo.isSymLink() && linkInfo.symLinkTarget() == QFileInfo(path).absoluteFilePath();
    if (fileCurrent && linkCurrent) {
        return {Outcome::Unchanged, path, {}};
    }

    if (!fileCurrent) {
        QString error;
        if (!writeFileAtomically(path, *contents, &error)) {
            return {Outcome::Failed, path, error};
        }
    }
    if (!linkCurrent) {
        // isSymLink catches a dangling link, for which exists() is false, so QFile::link does not
        // fail on a name that is already taken.
        if (linkInfo.exists() || linkInfo.isSymLink()) {
            QFile::remove(link);
        }
        if (!QFile::link(QFileInfo(path).absoluteFilePath(), link)) {
            return {Outcome::Failed, path, QStringLiteral("cannot enable the unit at %1").arg(link)};
        }
    }
    // Written covers a change to the file, the link or both.
    return {Outcome::Written, path, {}};
}

void SystemdKeepAliveAgent::remove()
{
    // Disable and delete first: stopping comes last and never hits the unit this process runs as, so the
    // removal always completes and quitting afterwards is final.
    const QString link = wantsLinkPath();
    const QString path = unitPath();
    const bool hadLink = QFileInfo(link).isSymLink() || QFileInfo::exists(link);
    const bool hadFile = QFileInfo::exists(path);
    if (hadLink) {
        QFile::remove(link);
    }
    if (hadFile) {
        QFile::remove(path);
    }
    // With nothing removed there is nothing to stop or reload, so systemctl is not run.
    if (!hadLink && !hadFile) {
        return;
    }
    // Stopping the unit this process runs as would end this process, so that step is skipped then;
    // daemon-reload still makes the manager forget the deleted file.
    if (!runsUnderUnit()) {
        runSystemctl({QStringLiteral("--user"), QStringLiteral("stop"), unitName()});
    }
    runSystemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
}

bool SystemdKeepAliveAgent::runsUnderUnit() const
{
    QFile file(m_env.cgroupFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // "<id>:<controllers>:<path>"
        const QString cgroupPath = line.section(QLatin1Char(':'), 2);
        if (cgroupPath.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(unitName())) {
            return true;
        }
    }
    return false;
}

void SystemdKeepAliveAgent::runSystemctl(const QStringList &arguments) const
{
    ChildRun run;
    run.program = m_env.systemctl;
    run.arguments = arguments;
    // The systemctl outcome is not examined; the limit bounds how long remove can block.
    run.timeLimit = std::chrono::seconds(10);
    runChild(run);
}

} // namespace vigilex
