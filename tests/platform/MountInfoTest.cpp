/*
 * Tests the mountinfo helpers. unescapeMountField decodes the kernel's octal escapes.
 * parseMountInfo turns each well-formed line into a mount point, a filesystem type and an optional
 * source. readSmallFile reads a file up to a byte limit and returns nothing when the file is
 * missing.
 */
#include "platform/linux/MountInfo.h"
#include "platform/linux/SmallFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

TEST(MountInfo, FieldsAreUnescapedOnlyWhereTheKernelEscapes)
{
    struct Case
    {
        QByteArray field;
        QString expected;
    };
    // An escape is a backslash followed by exactly three octal digits, the first 0 to 3, each
    // giving one byte; the bytes are then read as UTF-8, so \303\251 becomes é.
    const Case cases[] = {
        {"/mnt/studio\\040photos", QStringLiteral("/mnt/studio photos")},
        {"tab\\011new\\012line", QStringLiteral("tab\tnew\nline")},
        {"back\\134slash", QStringLiteral("back\\slash")},
        {"caf\\303\\251", QStringLiteral("caf\u00e9")},
        // Not an escape: a first digit above 3, a non-octal digit, too few digits at the end.
        {"a\\400b", QStringLiteral("a\\400b")},
        {"a\\08b", QStringLiteral("a\\08b")},
        {"end\\04", QStringLiteral("end\\04")},
        {"\\", QStringLiteral("\\")},
        {"", QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(unescapeMountField(c.field), c.expected) << c.field.constData();
    }
}

TEST(MountInfo, LinesGiveMountPointTypeAndSourceAndMalformedOnesAreLeftOut)
{
    // The mount point is the fifth field, and the type and source follow the " - " separator.
    // /mnt/short lacks fields before the separator and /mnt/notype has no type after it, so both
    // are dropped along with the malformed and empty lines.
    const QByteArray text = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                            "40 28 0:35 / /mnt/a\\040b rw,relatime shared:5 master:2 - cifs //NAS/P rw,vers=3.1.1\n"
                            "41 28 0:36 / /mnt/typeonly rw - nfs4\n"
                            "42 28 0:37 / /mnt/short - ext4 /dev/sda1 rw\n"
                            "43 28 0:38 / /mnt/notype rw -\n"
                            "malformed line\n"
                            "\n";
    // A type with no source after it gives nullopt rather than an empty string.
    const std::vector<MountInfoLine> expected = {
        {QStringLiteral("/proc"), QStringLiteral("proc"), QStringLiteral("proc")},
        {QStringLiteral("/mnt/a b"), QStringLiteral("cifs"), QStringLiteral("//NAS/P")},
        {QStringLiteral("/mnt/typeonly"), QStringLiteral("nfs4"), std::nullopt},
    };
    EXPECT_EQ(parseMountInfo(text), expected);
}

TEST(SmallFile, ReadsUpToItsLimitAndNothingWhenTheFileIsMissing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10000, 'x'));
    file.close();
    EXPECT_EQ(readSmallFile(path), QByteArray(10000, 'x'));
    // With a 4100-byte limit only the first 4100 bytes come back; the default limit reaches at
    // least 10000.
    EXPECT_EQ(readSmallFile(path, 4100), QByteArray(4100, 'x'));
    // A /proc file reports a size of zero, yet the read must still return its content.
    EXPECT_EQ(readSmallFile(QStringLiteral("/proc/self/stat"), 1 << 16).value_or(QByteArray()).isEmpty(), false);
    // A missing file gives nullopt, not an empty array.
    EXPECT_FALSE(readSmallFile(dir.filePath(QStringLiteral("missing"))));
}

} // namespace
} // namespace vigilex
