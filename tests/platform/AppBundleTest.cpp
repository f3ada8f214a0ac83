/*
 * Checks how AppBundle reads an application bundle's Info.plist, from files written by the test
 * fixtures. The parameterised test reads the same keys from an XML and a binary plist, keeping
 * only string values and deriving BundleInfo and the executable path. The other tests cover plists
 * that are unreadable or not a dictionary, executable names that would leave the MacOS folder, NUL
 * characters in a binary plist, finding a bundle from an executable's path, and the choice of
 * display name.
 */
#include "platform/AppBundle.h"
#include "support/AppFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using test::PlistFormat;

class AppBundleTest : public ::testing::TestWithParam<PlistFormat>
{
protected:
    QTemporaryDir dir;
};

TEST_P(AppBundleTest, ReadsTheStringValuesOfBothPlistFormats)
{
    // The values mix strings, an integer and a boolean. The last argument ends up as the
    // CFBundleExecutable string, as the check below shows.
    const QString bundle =
        test::writeAppBundle(dir.path(), QStringLiteral("Tether.app"),
                             {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.morvane.x")},
                              {QStringLiteral("CFBundleName"), QStringLiteral("Tether")},
                              {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.10")},
                              {QStringLiteral("CFBundleVersion"), qint64(412)},
                              {QStringLiteral("LSUIElement"), true}},
                             GetParam(), QStringLiteral("tether"));
    const auto strings = AppBundle::readInfoStrings(bundle);
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->value(QStringLiteral("CFBundleExecutable")), QStringLiteral("tether"));
    // readInfoStrings keeps string values only, so the boolean key is dropped.
    EXPECT_FALSE(strings->contains(QStringLiteral("LSUIElement"))); // not a string
    const auto info = AppBundle::readBundleInfo(bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (BundleInfo{QStringLiteral("com.morvane.x"), QStringLiteral("Tether"), QStringLiteral("2.10"),
                                 std::nullopt})); // a numeric CFBundleVersion is no build text
    // The executable path is the bundle followed by Contents/MacOS/ and the CFBundleExecutable
    // name.
    EXPECT_EQ(AppBundle::executablePath(bundle), bundle + QStringLiteral("/Contents/MacOS/tether"));
}

INSTANTIATE_TEST_SUITE_P(Formats, AppBundleTest, ::testing::Values(PlistFormat::Xml, PlistFormat::Binary));

TEST(AppBundle, UnreadableOrNonDictionaryPlistsGiveNothing)
{
    QTemporaryDir dir;
    // A missing bundle, bytes that are not a plist, and a plist whose root is an array all give
    // nothing. An empty dictionary gives a default BundleInfo, not nothing.
    EXPECT_FALSE(AppBundle::readBundleInfo(dir.filePath(QStringLiteral("Missing.app"))));

    const QString garbage = dir.filePath(QStringLiteral("Garbage.app"));
    test::writeInfoPlistBytes(garbage, "this is not a property list");
    EXPECT_FALSE(AppBundle::readBundleInfo(garbage));

    const QString array = dir.filePath(QStringLiteral("Array.app"));
    test::writeInfoPlistBytes(array, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string>"
                                     "</array></plist>");
    EXPECT_FALSE(AppBundle::readBundleInfo(array));

    const QString empty = dir.filePath(QStringLiteral("Empty.app"));
    test::writeInfoPlistBytes(empty, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    EXPECT_EQ(AppBundle::readBundleInfo(empty), BundleInfo{});
}

TEST(AppBundle, ExecutableNamesThatLeaveTheFolderAreRefused)
{
    QTemporaryDir dir;
    // A parent-folder path, "..", ".", a name with a sub-folder and an empty name are each refused
    // with an empty path.
    for (const QString &name : {QStringLiteral("../../bin/sh"), QStringLiteral(".."), QStringLiteral("."),
                                QStringLiteral("a/b"), QString()}) {
        const QString bundle = test::writeAppBundle(
            dir.path(), QStringLiteral("X.app"), {{QStringLiteral("CFBundleExecutable"), name}}, PlistFormat::Xml, {});
        EXPECT_EQ(AppBundle::executablePath(bundle), QString()) << name.toStdString();
    }
}

// Strings and keys may hold NUL characters (a binary plist stores such texts in UTF-16): they are read,
// never the end of the reading process.
TEST(AppBundle, NulCharactersInKeysAndStringsAreRead)
{
    // {"CFBundleName": "T\u00e9\0ther", "K\u00e9\0y": "v", "CFBundleIdentifier": "com.morvane.x",
    //  "CFBundleExecutable": "t\u00e9\0x"} as a binary property list.
    const QByteArray plist = QByteArray::fromHex(
        "62706c6973743030d401020304050607085f1012434642756e646c6545786563757461626c655f1012434642756e646c65496465"
        "6e7469666965725c434642756e646c654e616d6564004b00e90000007964007400e9000000785d636f6d2e6d6f7276616e652e78"
        "67005400e90000007400680065007251760811263b48515a6877000000000000010100000000000000090000000000000000000000"
        "0000000079");
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Nul.app"));
    // The bytes are written as the bundle's Info.plist without going through the plist writer.
    test::writeInfoPlistBytes(bundle, plist);
    const auto info = AppBundle::readBundleInfo(bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bundleIdentifier, QStringLiteral("com.morvane.x"));
    // The NUL stays inside the name and does not end it.
    EXPECT_EQ(info->name, QStringLiteral("T\u00e9") + QChar(0) + QStringLiteral("ther"));
    EXPECT_EQ(AppBundle::executablePath(bundle), QString()); // a NUL never reaches a path
}

TEST(AppBundle, BundleOfAnExecutable)
{
    const struct
    {
        const char *executable;
        const char *bundle;
    } cases[] = {
        {"/Applications/Foo.app/Contents/MacOS/foo", "/Applications/Foo.app"},
        {"/Applications/Sub Folder/Foo Bar.app/Contents/MacOS/tool/helper", "/Applications/Sub Folder/Foo Bar.app"},
        {"/A/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/inner", "/A/Outer.app/Contents/Helpers/Inner.app"},
        {"/A/Outer.app/Contents/MacOS/x/Inner.txt/Contents/MacOS/inner", "/A/Outer.app"},
        {"/usr/bin/sleep", ""},
        {"/A/Foo.APP/Contents/MacOS/foo", ""},
        {"/A/.app/Contents/MacOS/foo", ""},
        {"/A/Foo.app/Contents/MacOS/", ""},
        {"/A/Foo.app/Contents/Resources/foo", ""},
    };
    // The bundle is the innermost folder ending in ".app" that is directly followed by
    // Contents/MacOS/ and a non-empty rest, which may itself contain sub-folders. If a nested
    // folder does not end in ".app", the outer bundle is found instead. The suffix is
    // case-sensitive, a bare ".app" is refused, and Contents/Resources does not count.
    for (const auto &c : cases) {
        EXPECT_EQ(AppBundle::bundlePathOfExecutable(QString::fromUtf8(c.executable)), QString::fromUtf8(c.bundle))
            << c.executable;
    }
}

TEST(AppBundle, DisplayNamePrefersTheDisplayName)
{
    // CFBundleDisplayName wins over CFBundleName when both are present, and an empty map gives an
    // empty name.
    QMap<QString, QString> strings{{QStringLiteral("CFBundleName"), QStringLiteral("Short")}};
    EXPECT_EQ(AppBundle::displayName(strings), QStringLiteral("Short"));
    strings.insert(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Long Name"));
    EXPECT_EQ(AppBundle::displayName(strings), QStringLiteral("Long Name"));
    EXPECT_EQ(AppBundle::displayName({}), QString());
}

} // namespace
} // namespace vigilex
