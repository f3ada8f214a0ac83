#pragma once

#include "platform/Trash.h"

namespace vigilex {

// The freedesktop.org trash of the user ($XDG_DATA_HOME/Trash, or the trash folder at the top of another
// file system), through QFile::moveToTrash.
//
// The home trash folder is made sure of first: without it Qt would set up "files" and "info" folders
// below the process's current folder and move the item there. A home trash that is not a folder of this
// user (a file, a link, someone else's folder) refuses every item.
class FreedesktopTrash final : public Trash
{
public:
    bool moveToTrash(const QString &path, QString *error = nullptr) override;
};

} // namespace vigilex
