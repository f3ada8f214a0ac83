#pragma once

// File access for tests: the real calls, except on the paths a test names, which answer the error number
// it chose. Used for the refusals a test machine cannot produce for real (EPERM of a protected file
// system, EROFS of a read-only mount), and to count the calls.

#include "platform/FileAccess.h"
#include "platform/linux/PosixFileAccess.h"

#include <QMap>

namespace vigilex::test {

class RefusingFileAccess final : public FileAccess
{
public:
    int listFolder(const QString &path, QStringList &names) override
    {
        ++lists;
        if (const auto found = listRefusals.constFind(path); found != listRefusals.constEnd()) {
            names.clear();
            return *found;
        }
        return real.listFolder(path, names);
    }
    int createEmptyFile(const QString &path) override
    {
        ++creates;
        if (const auto found = createRefusals.constFind(path); found != createRefusals.constEnd()) {
            return *found;
        }
        return real.createEmptyFile(path);
    }
    int removeFile(const QString &path) override
    {
        ++removes;
        return real.removeFile(path);
    }

    // Path -> errno.
    QMap<QString, int> listRefusals;
    QMap<QString, int> createRefusals;
    int lists = 0;
    int creates = 0;
    int removes = 0;

private:
    PosixFileAccess real;
};

} // namespace vigilex::test
