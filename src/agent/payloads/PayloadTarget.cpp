/*
 * Maps a fleet target path onto the payload area on this machine and opens its parent and the
 * backups folder by descriptor. resolve checks the text first, then walks the existing parent
 * folders by their real paths, requiring each to stay inside the area's real path. The first
 * missing folder ends the walk, and the remaining names are kept to be created later. The backups
 * location is worked out the same way and may neither hold the target nor lie inside it, and both
 * open functions start from the area folder and descend through SafeFiles.
 */
#include "agent/payloads/PayloadTarget.h"

#include "agent/payloads/PayloadArchiver.h"
#include "core/SafeFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace vigilex {

namespace {

QString outsideText()
{
    return QStringLiteral("Payloads can only target folders inside /Users/Shared.");
}

QStringList componentsOf(const QString &relative)
{
    // SkipEmptyParts drops the leading slash and any doubled slashes, so "/a//b" gives [a, b].
    return relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The components of `path` below `root` (both clean), or none when it is not below it.
std::optional<QStringList> below(const QString &path, const QString &root)
{
    if (path == root) {
        return QStringList();
    }
    if (!SafeFiles::isSameOrInside(path, root)) {
        return std::nullopt;
    }
    // What follows the root starts with a slash, which the split drops: with root /r, "/r/a/b"
    // gives [a, b].
    return componentsOf(path.mid(root.size()));
}

// Where the backups folder is, or would be, on disk.
QString backupsLocation(const AgentPaths &paths, const QString &area, const QString &areaReal)
{
    // The real path is used when the folder exists; otherwise a location below the area is rebased
    // onto the area's real path, and any other location is returned as configured.
    const QString backups = QDir::cleanPath(paths.payloadBackups);
    if (const auto real = SafeFiles::realPath(backups)) {
        return *real;
    }
    if (const auto inside = below(backups, area)) {
        return QDir::cleanPath(areaReal + QLatin1Char('/') + inside->join(QLatin1Char('/')));
    }
    return backups;
}

} // namespace

QString PayloadTarget::localPath() const
{
    QStringList parts{area};
    parts += parent;
    parts.push_back(name);
    return parts.join(QLatin1Char('/'));
}

std::variant<PayloadTarget, QString> PayloadTarget::resolve(const QString &targetPath, const AgentPaths &paths)
{
    if (const auto refusal = PayloadArchiver::validatePayloadTarget(targetPath)) {
        return *refusal;
    }
    PayloadTarget target;
    target.path = PayloadArchiver::standardizedPath(targetPath);
    // The components after the payload-area prefix: the prefix followed by "/a/b/c" gives [a, b,
    // c], where c is the target and a, b its parents.
    const QStringList components = componentsOf(target.path.mid(QStringView(PayloadArchiver::kPayloadArea).size()));

    const QString area = QDir::cleanPath(paths.shared);
    // The area is created when it is missing, so its real path can be taken.
    QDir().mkpath(area);
    const auto areaReal = SafeFiles::realPath(area);
    if (!areaReal) {
        return QStringLiteral("Payload folder not available: ") + area;
    }
    target.area = *areaReal;
    target.name = components.last();

    // Follow the existing parents by their real paths, each of which must stay in the area.
    QString current = target.area;
    QStringList missing;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const QString candidate = current + QLatin1Char('/') + components[i];
        if (!SafeFiles::pathExists(candidate)) {
            // The names from the first missing one up to the target's parent: with [a, b, c] and b
            // missing at i = 1, missing is [b].
            missing = components.mid(i, components.size() - 1 - i);
            break;
        }
        const auto real = SafeFiles::realPath(candidate);
        if (!real || !SafeFiles::isSameOrInside(*real, target.area)) {
            return outsideText();
        }
        current = *real;
    }
    // An existing target is checked only when all its parents exist, and it may not resolve to the
    // area itself.
    if (missing.isEmpty()) {
        const QString candidate = current + QLatin1Char('/') + target.name;
        if (SafeFiles::pathExists(candidate)) {
            const auto real = SafeFiles::realPath(candidate);
            if (!real || !SafeFiles::isSameOrInside(*real, target.area) || *real == target.area) {
                return outsideText();
            }
        }
    }
    // The real relative path of the deepest existing parent, followed by the names still to be
    // created.
    target.parent = *below(current, target.area) + missing;

    const QString backups = backupsLocation(paths, area, target.area);
    const QString local = target.localPath();
    // Both directions are refused: a target inside the backups folder, or one that contains it.
    if (SafeFiles::isSameOrInside(local, backups) || SafeFiles::isSameOrInside(backups, local)) {
        return QStringLiteral("Target path may not be inside the Vigilex backups folder.");
    }
    return target;
}

UniqueFd PayloadTarget::openParent(bool create) const
{
    const UniqueFd areaFolder = SafeFiles::openFolder(area, false);
    return SafeFiles::openFolderBeneath(areaFolder.get(), parent, create);
}

UniqueFd PayloadTarget::openBackups(const AgentPaths &paths, bool create)
{
    const QString area = QDir::cleanPath(paths.shared);
    const QString backups = QDir::cleanPath(paths.payloadBackups);
    // Only a backups folder strictly below the area is reached by descending from the area folder;
    // the area itself or a location elsewhere is opened directly.
    if (const auto inside = below(backups, area); inside && !inside->isEmpty()) {
        const UniqueFd areaFolder = SafeFiles::openFolder(area, create);
        return SafeFiles::openFolderBeneath(areaFolder.get(), *inside, create);
    }
    return SafeFiles::openFolder(backups, create);
}

} // namespace vigilex
