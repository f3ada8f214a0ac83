// Packing and unpacking zip archives, with hostile archives built entry by entry.
#include "core/SecureZip.h"
#include "core/FileDigest.h"
#include "core/SafeFiles.h"
#include "support/ZipFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vigilex;
using namespace vigilex::test;

namespace {

// Every entry below `root` as "relative path" plus a type mark: "/" folder, "@target" link.
QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            char buffer[4096];
            // readlink does not terminate the buffer, so n sizes the QByteArray. A failure (-1)
            // gives an empty target rather than a negative size.
            const ssize_t n = ::readlink(QFile::encodeName(info.filePath()).constData(), buffer, sizeof buffer);
            entry += QStringLiteral("@") + QString::fromUtf8(QByteArray(buffer, n > 0 ? static_cast<int>(n) : 0));
        } else if (info.isDir()) {
            entry += QLatin1Char('/');
        }
        entries.push_back(entry);
    }
    // Sorted, so comparisons do not depend on the order in which the directory is iterated.
    entries.sort();
    return entries;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file compares as a marker string, so it cannot pass for an empty
    // file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    // lstat reads a link's own mode rather than its target's. The mode is masked to the permission
    // and special bits (07777), and the function answers -1 when the path does not exist.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Each test gets a fresh temporary folder: root/dest is the extraction target, its sibling
// root/outside must stay empty, and archives/ holds the zips.
class SecureZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("root/dest"));
        QDir(dir.path()).mkpath(QStringLiteral("root/outside"));
        QDir(dir.path()).mkpath(QStringLiteral("archives"));
    }

    QString path(const QString &relative) const { return dir.filePath(relative); }
    QString dest() const { return path(QStringLiteral("root/dest")); }

    // Writes a zip built from the given entries into archives/ and answers its path.
    QString archive(const std::vector<ZipEntry> &entries, const QString &name = QStringLiteral("fixture.zip"))
    {
        return writeZip(path(QStringLiteral("archives/") + name), entries);
    }

    // Extracts into the destination folder; answers the error, or none.
    std::optional<ArchiveError> extract(const QString &archivePath)
    {
        // extractInto takes an open folder descriptor rather than a path, so the destination is
        // opened first and held in a UniqueFd for the call.
        const UniqueFd folder = SafeFiles::openFolder(dest(), false);
        try {
            SecureZip::extractInto(archivePath, folder.get());
        } catch (const ArchiveError &error) {
            return error;
        }
        return std::nullopt;
    }

    // Nothing but the two folders beside each other, and nothing in the outside one.
    void expectNothingOutside() const
    {
        EXPECT_EQ(treeOf(path(QStringLiteral("root/outside"))), QStringList());
        EXPECT_EQ(QDir(path(QStringLiteral("root")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("dest"), QStringLiteral("outside")}));
        // Also checks the file system root, which the "absolute path at the root" case aims at.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/pwned-by-a-test-archive")));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SecureZipTest, HostileArchivesAreRefusedAndWriteNothingOutside)
{
    // An absolute path into root/outside, so any write that escaped would show up in
    // expectNothingOutside.
    const QByteArray absolute = QFile::encodeName(path(QStringLiteral("root/outside/absolute")));
    struct Case
    {
        const char *name;
        std::vector<ZipEntry> entries;
        ArchiveError::Kind kind;
        const char *text; // the start of the description
    };
    // Every escape is refused with EscapedStaging: a path with .., an absolute path, a link whose
    // target leaves, a chain of links, and a link that leaves only once a later entry makes d a
    // link to ".". A file written through a link that stays inside, and a name given twice, are
    // refused with Failed instead of being followed or overwritten.
    const std::vector<Case> cases = {
        {"zip-slip with ../",
         {ZipEntry::file("ok.txt", "fine"), ZipEntry::file("../outside/slip", "pwned")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"zip-slip below a folder",
         {ZipEntry::file("a/b/../../../outside/slip", "pwned")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"absolute path",
         {ZipEntry::file(absolute, "pwned")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"absolute path at the root",
         {ZipEntry::file("/pwned-by-a-test-archive", "pwned")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"link out, then a file through it",
         {ZipEntry::link("escape", "../outside"), ZipEntry::file("escape/pwned", "pwned")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"link with an absolute target",
         {ZipEntry::link("etc", "/etc"), ZipEntry::file("etc/pwned", "pwned")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"link out through another link",
         {ZipEntry::link("d", "."), ZipEntry::link("p/q/e", "../../d/../outside")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"link that leaves once a later link exists",
         {ZipEntry::link("e", "d/../outside"), ZipEntry::link("d", ".")},
         ArchiveError::Kind::EscapedStaging,
         "The archive tried to write outside its staging folder."},
        {"a file through a link that stays inside",
         {ZipEntry::folder("sub/"), ZipEntry::link("inner", "sub"), ZipEntry::file("inner/x", "x")},
         ArchiveError::Kind::Failed,
         "Archive operation failed: inner/x: Cannot extract through a symbolic link"},
        {"the same file twice",
         {ZipEntry::file("twice", "one"), ZipEntry::file("twice", "two")},
         ArchiveError::Kind::Failed,
         "Archive operation failed: twice: File exists"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The destination is recreated for each case so that files left by one case cannot affect
        // the next.
        QDir(dest()).removeRecursively();
        QDir().mkpath(dest());
        const auto error = extract(archive(c.entries));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_TRUE(error->description().startsWith(QString::fromUtf8(c.text))) << error->description().toStdString();
        // Entries written before the refusal, such as ok.txt, may remain. removeTree on the parent
        // must still remove dest entirely, links included.
        expectNothingOutside();
        // Whatever was extracted can be removed again.
        const UniqueFd root = SafeFiles::openFolder(path(QStringLiteral("root")), false);
        SafeFiles::removeTree(root.get(), QStringLiteral("dest"));
        EXPECT_FALSE(QFileInfo::exists(dest()));
    }
}

// Such a name could be neither listed nor removed by name afterwards: nothing of it is written.
TEST_F(SecureZipTest, NamesThatAreNotUtf8AreRefused)
{
    // The name is written with ASCII letters and then overwritten in place with bytes of equal
    // length, so the lengths stored in the zip still match the entry names.
    QByteArray zip = zipBytes({ZipEntry::folder("PreseXX/"), ZipEntry::file("PreseXX/x", "x")});
    zip.replace("PreseXX", "Prese\x88\x8c");
    const auto error = extract(writeBytes(path(QStringLiteral("archives/latin.zip")), zip));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ArchiveError::Kind::Failed);
    EXPECT_TRUE(error->description().endsWith(QStringLiteral(": The entry's name is not UTF-8 text")))
        << error->description().toStdString();
    // Not even the folder entry that comes before the file is written.
    EXPECT_EQ(treeOf(dest()), QStringList());
    expectNothingOutside();
}

TEST_F(SecureZipTest, PipesAndDevicesAreRefused)
{
    // Each special type (FIFO, character device, block device, socket) is given to an empty entry
    // by setting its Unix mode after the zip is built.
    for (const quint32 type : {quint32(S_IFIFO), quint32(S_IFCHR), quint32(S_IFBLK), quint32(S_IFSOCK)}) {
        SCOPED_TRACE(type);
        QDir(dest()).removeRecursively();
        QDir().mkpath(dest());
        QByteArray bytes = zipBytes({ZipEntry::file("plain", "ok"), ZipEntry::file("special", "")});
        setUnixMode(bytes, "special", type | 0644);
        const auto error = extract(writeBytes(path(QStringLiteral("archives/special.zip")), bytes));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), QStringLiteral("Archive operation failed: special: Refusing a special file"));
        // "plain" may already have been written; only the special entry must be absent.
        EXPECT_FALSE(QFileInfo::exists(dest() + QStringLiteral("/special")));
        expectNothingOutside();
    }
}

TEST_F(SecureZipTest, SetIdBitsAreNeverSet)
{
    // The file asks for setuid and setgid, and the folder for the sticky bit with full
    // permissions. Extraction must succeed, clear all of 07000 and still keep the owner's rwx
    // (0700).
    ASSERT_FALSE(extract(archive({ZipEntry::file("tool", "#!/bin/sh\n", 06755), ZipEntry::folder("d/", 01777)})));
    EXPECT_EQ(modeOf(dest() + QStringLiteral("/tool")) & 07000, 0);
    EXPECT_EQ(modeOf(dest() + QStringLiteral("/tool")) & 0700, 0700);
    EXPECT_EQ(modeOf(dest() + QStringLiteral("/d")) & 07000, 0);
}

TEST_F(SecureZipTest, MetadataOfOtherSystemsIsSkipped)
{
    // Everything under the top-level metadata folder and every name starting with ._ is skipped at
    // any depth, and a leading ./ is stripped. Only prefs/, its plist and top.txt remain.
    ASSERT_FALSE(extract(archive({
        ZipEntry::folder("__MACOSX/"),
        ZipEntry::file("__MACOSX/._settings.plist", "fork"),
        ZipEntry::file("__MACOSX/deep/thing", "x"),
        ZipEntry::file("._settings.plist", "fork"),
        ZipEntry::file("prefs/._hidden", "fork"),
        ZipEntry::file("prefs/settings.plist", "<plist/>"),
        ZipEntry::file("./top.txt", "top"),
    })));
    EXPECT_EQ(treeOf(dest()), (QStringList{QStringLiteral("prefs/"), QStringLiteral("prefs/settings.plist"),
                                           QStringLiteral("top.txt")}));
    EXPECT_EQ(contentsOf(dest() + QStringLiteral("/prefs/settings.plist")), QByteArray("<plist/>"));
}

// The two entries total 6000 bytes. A cap of 5000 refuses the archive with a message naming the
// cap, while a cap of exactly 6000 lets it through, so a total equal to the cap is allowed.
TEST_F(SecureZipTest, WhatAnArchiveExpandsToIsCapped)
{
    const QString path = archive({
        ZipEntry::file("a.bin", QByteArray(3000, 'a')),
        ZipEntry::file("b.bin", QByteArray(3000, 'b')),
    });
    const UniqueFd folder = SafeFiles::openFolder(dest(), false);
    try {
        SecureZip::extractInto(path, folder.get(), 5000);
        ADD_FAILURE() << "6000 bytes were extracted under a cap of 5000";
    } catch (const ArchiveError &error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral(
                      "Archive operation failed: The archive's contents are larger than the 5000 bytes that may be "
                      "extracted here"));
    }
    expectNothingOutside();

    // Within the cap (and by default, 4 GiB and the free space) it extracts.
    QDir(dest()).removeRecursively();
    QDir().mkpath(dest());
    // A new descriptor is needed because the folder the first one was opened on has been removed
    // and recreated.
    const UniqueFd again = SafeFiles::openFolder(dest(), false);
    EXPECT_NO_THROW(SecureZip::extractInto(path, again.get(), 6000));
    // The default limit is 4 × 1024 × 1024 × 1024 = 4294967296 bytes.
    EXPECT_EQ(SecureZip::kExtractLimit, qint64(4) * 1024 * 1024 * 1024);
}

TEST_F(SecureZipTest, LibraryErrorsCarryItsText)
{
    // For bytes that are not a zip, the description must carry the library's text after the fixed
    // prefix. For a missing archive, only the prefix is checked.
    const auto notAZip = extract(writeBytes(path(QStringLiteral("archives/junk.zip")), "this is not an archive"));
    ASSERT_TRUE(notAZip);
    EXPECT_EQ(notAZip->kind(), ArchiveError::Kind::Failed);
    EXPECT_TRUE(notAZip->description().startsWith(QStringLiteral("Archive operation failed: ")));
    EXPECT_GT(notAZip->description().size(), QStringLiteral("Archive operation failed: ").size());

    const auto missing = extract(path(QStringLiteral("archives/none.zip")));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->description().startsWith(QStringLiteral("Archive operation failed: ")));
}

TEST_F(SecureZipTest, CreateThenExtractKeepsTheTree)
{
    // The source holds a non-ASCII folder name, an empty folder, a 300000-byte file, an empty
    // hidden file, a relative link and a FIFO.
    const QString source = path(QStringLiteral("source"));
    QDir().mkpath(source + QStringLiteral("/Presets/Développement"));
    QDir().mkpath(source + QStringLiteral("/Empty"));
    writeBytes(source + QStringLiteral("/settings.json"), "{\"a\":1}");
    writeBytes(source + QStringLiteral("/Presets/Développement/Portrait.xmp"), QByteArray(300'000, 'x'));
    writeBytes(source + QStringLiteral("/.hidden"), "");
    ASSERT_EQ(::symlink("Presets", QFile::encodeName(source + QStringLiteral("/Current")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + QStringLiteral("/pipe")).constData(), 0644), 0);

    const QString zip = path(QStringLiteral("archives/made.zip"));
    // The link must come back as a link to "Presets" rather than as a copy of that folder, and the
    // empty folder and the empty hidden file must survive too.
    SecureZip::create(source, zip);
    ASSERT_FALSE(extract(zip));

    const QStringList expected{QStringLiteral(".hidden"),
                               QStringLiteral("Current@Presets"),
                               QStringLiteral("Empty/"),
                               QStringLiteral("Presets/"),
                               QStringLiteral("Presets/Développement/"),
                               QStringLiteral("Presets/Développement/Portrait.xmp"),
                               QStringLiteral("settings.json")};
    EXPECT_EQ(treeOf(dest()), expected); // the pipe is left out; the folder itself is not a level
    EXPECT_EQ(contentsOf(dest() + QStringLiteral("/Presets/Développement/Portrait.xmp")), QByteArray(300'000, 'x'));
    EXPECT_EQ(contentsOf(dest() + QStringLiteral("/settings.json")), QByteArray("{\"a\":1}"));
}

TEST_F(SecureZipTest, CreateFailsForAMissingFolderAndLeavesNothing)
{
    const QString zip = path(QStringLiteral("archives/never.zip"));
    try {
        SecureZip::create(path(QStringLiteral("no-such-folder")), zip);
        ADD_FAILURE() << "expected an ArchiveError";
    } catch (const ArchiveError &error) {
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Archive operation failed: ")));
    }
    // A failed create must leave no partial zip at the target path.
    EXPECT_FALSE(QFileInfo::exists(zip));
}

TEST(FileDigest, HashesWholeFilesAndReportsUnreadableOnes)
{
    QTemporaryDir dir;
    const QString empty = writeBytes(dir.filePath(QStringLiteral("empty")), QByteArray());
    // The empty file is checked against a fixed digest, and the digest is compared as lower-case
    // hex, as toHex yields.
    EXPECT_EQ(sha256OfFile(empty), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Just over one read block, so the digest spans two reads.
    const QByteArray big(4'194'304 + 17, 'q');
    const QString bigFile = writeBytes(dir.filePath(QStringLiteral("big")), big);
    EXPECT_EQ(sha256OfFile(bigFile),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
    // A missing file throws FileSystemError instead of answering a digest.
    EXPECT_THROW(sha256OfFile(dir.filePath(QStringLiteral("missing"))), FileSystemError);
}
