#pragma once

#include <QString>

// "Open in File Manager": showing a file or folder in the desktop's own file manager.
namespace vigilex::kit {

// The folder to open for `path`: the path itself when it is a folder, else the folder that holds it
// (whether or not the file exists); empty for an empty path. Absolute and cleaned.
QString fileManagerFolder(const QString &path);

// Opens fileManagerFolder(path) in the desktop's file manager (its handler of folders, through
// QDesktopServices). False when the path is empty or nothing could be started. Views reach it through
// their environment's file opener, so tests never start a file manager.
bool openInDesktopFileManager(const QString &path);

} // namespace vigilex::kit
