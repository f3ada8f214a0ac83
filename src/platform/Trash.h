#pragma once

#include <QString>

namespace vigilex {

// The user's trash: items moved there can be restored by the user.
//
// May be called from any thread (clean-up sweeps remove files on a worker thread).
class Trash
{
public:
    virtual ~Trash() = default;
    // Moves a file or folder into the trash. Returns false, with the reason in `error`, when the trash
    // refuses it; the item then stays where it was.
    virtual bool moveToTrash(const QString &path, QString *error = nullptr) = 0;
};

} // namespace vigilex
