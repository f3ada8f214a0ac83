#pragma once

#include <QString>

#include <optional>

// "Open in File Manager": showing a file or folder in the desktop's own file manager.
namespace vigilex::kit {

// The folder to open for `path`: the path itself when it is a folder, else the folder that holds it
// (whether or not the file exists); empty for an empty path. Absolute and cleaned.
QString fileManagerFolder(const QString &path);

// The folder "Open in File Manager" shows for a path: its canonical path when that is an existing folder;
// none for an empty path, a file, a missing path or a link to a file.
std::optional<QString> folderToOpen(const QString &path);

// Opens fileManagerFolder(path) in the desktop's file manager (its handler of folders, through
// QDesktopServices). False when the path is empty or nothing could be started. Views reach it through
// their environment's file opener, so tests never start a file manager.
bool openInDesktopFileManager(const QString &path);

} // namespace vigilex::kit
