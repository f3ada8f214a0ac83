/*
 * Writes, reads and removes the XDG autostart entry that makes the desktop session start the agent
 * at login. registerItem gets the entry text from entryContents, which refuses any path
 * isStartableProgramPath rejects and quotes the program through quotedExec, then writes the file
 * atomically. status only checks that the file can be read and that no line hides or disables it.
 * unregisterItem deletes the file.
 */
#include "platform/linux/AutostartLoginItem.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vigilex {

namespace {

// The Exec key's program in double quotes: '"', '`', '$' and '\' take a backslash, '%' is doubled; then
// the value's own escaping doubles every backslash.
QString quotedExec(const QString &path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
            quoted += c;
        } else if (c == QLatin1Char('%')) {
            quoted += QStringLiteral("%%");
        } else {
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    // This second pass also doubles the backslashes added above, so /opt/a$b becomes "/opt/a\$b"
    // and then "/opt/a\\$b"; reading the value back removes one level and the Exec quoting the
    // other.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

} // namespace

bool isStartableProgramPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    // Every character is checked, not only line breaks, so a tab or carriage return in the path is
    // refused too.
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

AutostartLoginItem::AutostartLoginItem(QString folder) : m_folder(std::move(folder)) {}

QString AutostartLoginItem::entryPath() const
{
    return m_folder + QLatin1Char('/') + entryName();
}

QByteArray AutostartLoginItem::entryContents(const QString &executablePath)
{
    if (!isStartableProgramPath(executablePath)) {
        // The empty result is the refusal that registerItem tests for.
        return {};
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=QUAV Vigilex\n"
                          "Comment=Fleet agent\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExec(executablePath))
        .toUtf8();
}

LoginItem::Status AutostartLoginItem::status() const
{
    // Any read failure, a missing file included, counts as not registered.
    const FileReadResult file = readWholeFile(entryPath());
    if (file.status != FileReadResult::Status::Ok) {
        return Status::notRegistered;
    }
    const QList<QByteArray> lines = file.data.split('\n');
    for (const QByteArray &raw : lines) {
        // Trimming keeps surrounding spaces or a trailing '\r' from hiding a key.
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return Status::notRegistered;
        }
    }
    return Status::enabled;
}

bool AutostartLoginItem::registerItem(const QString &executablePath, QString *error)
{
    const QByteArray contents = entryContents(executablePath);
    if (contents.isEmpty()) {
        if (error) {
            *error = QStringLiteral("The application's path cannot be started at login: ") + executablePath;
        }
        return false;
    }
    return writeFileAtomically(entryPath(), contents, error);
}

bool AutostartLoginItem::unregisterItem(QString *error)
{
    QFile file(entryPath());
    // A file that is already gone counts as success, so unregistering twice is harmless.
    if (!file.exists() || file.remove()) {
        return true;
    }
    if (error) {
        *error = file.errorString();
    }
    return false;
}

} // namespace vigilex
