#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace vigilex::test {

// The refusal of a folder too broad to clean.
inline const QString kBroad =
    QStringLiteral("That folder is too broad to clean safely. Choose a specific folder instead.");

// Writes a file (creating its folders) and sets its modification time.
inline QString writeFileModified(const QString &path, const QByteArray &contents, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    file.close();
    const qint64 ms = modified.toMSecsSinceEpoch();
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0) {
        ADD_FAILURE() << "cannot set the time of " << path.toStdString();
    }
    return path;
}

inline bool makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

} // namespace vigilex::test
