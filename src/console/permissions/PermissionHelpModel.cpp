/*
 * Builds the help shown for two permissions, app management and full disk access. Each section
 * carries a title, a status text and symbol name, an optional detail, and each refused path with
 * its error. It also lists shell commands that would grant access: setfacl entries for the current
 * user, or a read-write remount when the path is on a read-only file system. The requested anchor
 * decides which section comes first. currentUserName supplies the name the commands use.
 */
#include "console/permissions/PermissionHelpModel.h"

#include "console/kit/AccessTitles.h"

#include <QRegularExpression>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

namespace vigilex {

namespace {

using Status = SystemPermissions::Status;

QString statusText(Status status)
{
    switch (status) {
    case Status::granted:
        return QStringLiteral("Granted");
    case Status::denied:
        return QStringLiteral("Denied");
    case Status::unknown:
        break;
    }
    // Status::unknown, and any value the switch does not name, read as not confirmed.
    return QStringLiteral("Not confirmed yet");
}

QString statusSymbol(Status status)
{
    switch (status) {
    case Status::granted:
        return QStringLiteral("checkmark.circle.fill");
    case Status::denied:
        return QStringLiteral("xmark.circle.fill");
    case Status::unknown:
        break;
    }
    return QStringLiteral("questionmark.circle.fill");
}

PermissionHelpSection section(const QString &anchor, const QString &title, Status status,
                              const std::optional<QString> &detail,
                              const std::vector<SystemPermissions::Refusal> &refusals, bool forWriting,
                              const QString &userName)
{
    PermissionHelpSection result;
    result.anchor = anchor;
    result.title = title;
    result.symbolName = statusSymbol(status);
    result.status = statusText(status);
    result.detail = detail.value_or(QString());
    // Every refusal lists its place, but a command repeated by another refusal is kept once.
    for (const SystemPermissions::Refusal &refusal : refusals) {
        result.places.append(refusal.path + QStringLiteral(" — ") + describeError(refusal.error));
        const QString command = accessCommand(refusal, forWriting, userName);
        if (!result.commands.contains(command)) {
            result.commands.append(command);
        }
    }
    return result;
}

} // namespace

QString shellQuoted(const QString &text)
{
    // Text made only of letters, digits and _./:@%+=,- is returned as is. Anything else, including
    // empty text, is wrapped in single quotes, with each ' written as '\'' (close, escaped quote,
    // reopen), so it's becomes 'it'\''s'.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:@%+=,-]+$"));
    if (safe.match(text).hasMatch()) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString accessCommand(const SystemPermissions::Refusal &refusal, bool forWriting, const QString &userName)
{
    // EROFS marks a read-only file system, where no ACL change can help; findmnt finds the mount
    // holding the path so that mount can be remounted read-write.
    if (refusal.error == EROFS) {
        return QStringLiteral("sudo mount -o remount,rw \"$(findmnt -n -o TARGET --target %1)\"")
            .arg(shellQuoted(refusal.path));
    }
    // X adds execute only for directories and files that are already executable. Writing asks for
    // rw and applies recursively (-R); reading asks for r on the path alone.
    const QString entry =
        QStringLiteral("u:") + userName + (forWriting ? QStringLiteral(":rwX") : QStringLiteral(":rX"));
    return QStringLiteral("sudo setfacl %1-m %2 %3")
        .arg(forWriting ? QStringLiteral("-R ") : QString(), shellQuoted(entry), shellQuoted(refusal.path));
}

std::vector<PermissionHelpSection> permissionHelpSections(const SystemPermissions &permissions, const QString &anchor,
                                                          const QString &userName)
{
    // App management is checked by writing, so its commands grant write access; full disk access
    // only reads.
    PermissionHelpSection apps =
        section(SystemPermissions::appManagementAnchor, kit::applicationsAccessTitle, permissions.appManagement(),
                permissions.appManagementDetail(), permissions.appManagementRefusals(), true, userName);
    apps.explanation = QStringLiteral("QUAV Vigilex updates apps by changing their bundles. It checks this by "
                                      "creating and removing a test file inside an app bundle in ") +
                       permissions.appRoots().join(QStringLiteral(" or ")) + QLatin1Char('.');

    PermissionHelpSection disk =
        section(SystemPermissions::fullDiskAccessAnchor, kit::personalFoldersAccessTitle, permissions.fullDiskAccess(),
                permissions.fullDiskAccessDetail(), permissions.fullDiskAccessRefusals(), false, userName);
    disk.explanation = QStringLiteral("QUAV Vigilex reads credentials files and payload folders in ") +
                       permissions.foldersToRead().join(QStringLiteral(", ")) + QLatin1Char('.');

    // The section for the anchor asked for comes first; any other anchor keeps app management
    // first.
    if (anchor == SystemPermissions::fullDiskAccessAnchor) {
        return {disk, apps};
    }
    return {apps, disk};
}

QString currentUserName()
{
    // Uses the effective user id. Without a passwd entry or name, the numeric id is used instead.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return QString::number(::geteuid());
}

} // namespace vigilex
