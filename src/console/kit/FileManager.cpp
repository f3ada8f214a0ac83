/*
 * Finds the folder a desktop file manager should show for a path, and opens it. fileManagerFolder
 * works from the path text made absolute, while folderToOpen asks the file system, resolving
 * links, and accepts only an existing folder.
 */
#include "console/kit/FileManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vigilex::kit {

QString fileManagerFolder(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    // A relative path is taken against the current directory. isDir is false for a missing path,
    // so its parent is returned.
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

bool openInDesktopFileManager(const QString &path)
{
    const QString folder = fileManagerFolder(path);
    return !folder.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

std::optional<QString> folderToOpen(const QString &path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir()) {
        return std::nullopt;
    }
    return canonical;
}

} // namespace vigilex::kit
