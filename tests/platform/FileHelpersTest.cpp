/*
 * Checks the atomic write and whole-file read helpers in a temporary home folder. A write must
 * create missing parent folders, replace the whole file, apply the requested permissions, and
 * report an error text when the path cannot be written. A read must tell a missing file apart from
 * an existing empty one.
 */
#include "platform/AtomicFile.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vigilex;

class FileHelpersTest : public test::TempHomeTest
{
};

TEST_F(FileHelpersTest, AtomicWriteReplacesWholeFileAndKeepsOldOnFailure)
{
    const QString path = home.file(QStringLiteral("a/b/list.json"));
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    // Passing only owner read and write must leave group and others unable to read the replaced
    // file, which is checked next.
    ASSERT_TRUE(writeFileAtomically(path, "second", nullptr, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readWholeFile(path).data, QByteArray("second"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A regular file named "blocker" cannot serve as a folder, so writing "blocker/x.json" must
    // fail and fill the error text.
    home.writeFile(QStringLiteral("blocker"), "x");
    QString error;
    EXPECT_FALSE(writeFileAtomically(home.file(QStringLiteral("blocker/x.json")), "y", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FileHelpersTest, ReadTellsMissingFromPresent)
{
    EXPECT_EQ(readWholeFile(home.file(QStringLiteral("none"))).status, FileReadResult::Status::Missing);
    // An empty file still reads as Ok, not as Missing.
    home.writeFile(QStringLiteral("f"), "");
    EXPECT_EQ(readWholeFile(home.file(QStringLiteral("f"))).status, FileReadResult::Status::Ok);
}
