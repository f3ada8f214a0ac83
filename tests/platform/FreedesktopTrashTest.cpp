/*
 * Tests FreedesktopTrash against the home trash folder inside a temporary home. A moved file or
 * folder must leave its place, land under "files", and get a ".trashinfo" record under "info". The
 * trash folder must not be readable by others, and a missing source must fail with a message. If
 * the trash path is a plain file or a symbolic link to another folder, the move must be refused
 * and nothing may be written anywhere.
 */
#include "platform/linux/FreedesktopTrash.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

class FreedesktopTrashTest : public test::TempHomeTest
{
protected:
    // The home trash location used by the freedesktop trash layout, under the temporary home.
    QString trashFolder() const { return home.file(QStringLiteral(".local/share/Trash")); }
    FreedesktopTrash trash;
};

TEST_F(FreedesktopTrashTest, MovesFilesAndFoldersIntoTheHomeTrash)
{
    const QString file = home.writeFile(QStringLiteral("Pictures/a.jpg"), "abc");
    home.writeFile(QStringLiteral("Pictures/folder/inner.jpg"), "x");
    QString error;
    ASSERT_TRUE(trash.moveToTrash(file, &error)) << error.toStdString();
    ASSERT_TRUE(trash.moveToTrash(home.file(QStringLiteral("Pictures/folder")), &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/a.jpg")));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/info/a.jpg.trashinfo")));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/folder/inner.jpg")));
    // Others may neither list nor enter the trash folder.
    EXPECT_EQ(QFileInfo(trashFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther), 0);

    EXPECT_FALSE(trash.moveToTrash(home.file(QStringLiteral("Pictures/missing.jpg")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FreedesktopTrashTest, AHomeTrashThatIsNoFolderOfOursRefusesAndMovesNothing)
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // Switching into an empty folder lets the loop check that no "files" folder is created
    // relative to the working directory.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const QString file = home.writeFile(QStringLiteral("Pictures/a.jpg"), "abc");
    QTemporaryDir elsewhere;

    for (const bool asLink : {false, true}) {
        // Removes the previous round's plain file or link itself, not what a link points to.
        QFile::remove(trashFolder());
        if (asLink) {
            // A link to a foreign folder must be refused, and that folder must stay empty.
            ASSERT_TRUE(QFile::link(elsewhere.path(), trashFolder()));
        } else {
            home.writeFile(QStringLiteral(".local/share/Trash"), "a file");
        }
        QString error;
        EXPECT_FALSE(trash.moveToTrash(file, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(work.path() + QStringLiteral("/files")));
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    }
    // Restores the working directory so that later tests are not affected.
    QDir::setCurrent(previous);
}

} // namespace
} // namespace vigilex
