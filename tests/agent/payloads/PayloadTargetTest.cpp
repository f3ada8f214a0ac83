// Where payload targets lie on this machine, and unpacking beside them.
#include "agent/payloads/PayloadTarget.h"
#include "agent/payloads/PayloadArchiver.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vigilex;
using namespace vigilex::test;

namespace {

// Each test gets a fresh temporary folder with the agent's paths derived from it.
class PayloadTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        paths = AgentPaths::under(dir.path());
    }

    // Returns the resolved target, or the refusal text when the path breaks a rule.
    std::variant<PayloadTarget, QString> resolve(const QString &path) const
    {
        return PayloadTarget::resolve(path, paths);
    }

    QTemporaryDir dir;
    AgentPaths paths;
};

} // namespace

TEST_F(PayloadTargetTest, ServerPathsMapIntoThePayloadArea)
{
    // The area does not exist yet, so the test shows that resolving creates it.
    ASSERT_FALSE(QFileInfo::exists(paths.shared));
    const auto resolved = resolve(QStringLiteral("/Users/Shared/./Studio//Kiosk/Config/"));
    ASSERT_TRUE(std::holds_alternative<PayloadTarget>(resolved)) << std::get<QString>(resolved).toStdString();
    const PayloadTarget &target = std::get<PayloadTarget>(resolved);
    EXPECT_EQ(target.path, QStringLiteral("/Users/Shared/Studio/Kiosk/Config"));
    // The standardized path is split into its folders below the area and its last name.
    EXPECT_EQ(target.parent, (QStringList{QStringLiteral("Studio"), QStringLiteral("Kiosk")}));
    EXPECT_EQ(target.name, QStringLiteral("Config"));
    // The local path is built on the area's real path, with any links in it already resolved.
    EXPECT_EQ(target.localPath(), *SafeFiles::realPath(paths.shared) + QStringLiteral("/Studio/Kiosk/Config"));
    EXPECT_TRUE(QFileInfo(paths.shared).isDir()); // the area itself is made; nothing below it yet
    EXPECT_EQ(QDir(paths.shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Missing parents are made on opening, never through a link planted at a missing name.
    const UniqueFd parent = target.openParent(true);
    EXPECT_TRUE(parent.isValid());
    EXPECT_TRUE(QFileInfo(paths.shared + QStringLiteral("/Studio/Kiosk")).isDir());
}

TEST_F(PayloadTargetTest, ALinkPlantedAfterTheCheckIsNotFollowed)
{
    // Resolving succeeds first; the link is planted only afterwards, at the name the parent chain
    // will open.
    const auto resolved = resolve(QStringLiteral("/Users/Shared/Kiosk/Config"));
    ASSERT_TRUE(std::holds_alternative<PayloadTarget>(resolved));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // symlink returns 0 on success.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(paths.shared + QStringLiteral("/Kiosk")).constData()),
              0);
    try {
        std::get<PayloadTarget>(resolved).openParent(true);
        ADD_FAILURE() << "a link was followed";
    } catch (const FileSystemError &error) {
        // The error names the component that turned out to be a link.
        EXPECT_EQ(error.description(), QStringLiteral("\"Kiosk\" is a symbolic link"));
    }
}

TEST_F(PayloadTargetTest, TheBackupsFolderIsNeverATargetWhereverItIs)
{
    const QString backupsText = QStringLiteral("Target path may not be inside the Vigilex backups folder.");
    // The backups folder is placed inside the payload area.
    paths.payloadBackups = paths.shared + QStringLiteral("/Kiosk/Backups");
    // A target that contains the backups folder is refused as well as one inside it.
    EXPECT_EQ(std::get<QString>(resolve(QStringLiteral("/Users/Shared/Kiosk"))), backupsText);
    EXPECT_EQ(std::get<QString>(resolve(QStringLiteral("/Users/Shared/Kiosk/Backups/x"))), backupsText);
    // A sibling of the backups folder is still accepted.
    EXPECT_TRUE(std::holds_alternative<PayloadTarget>(resolve(QStringLiteral("/Users/Shared/Kiosk/Other"))));

    // A backups folder outside the area is opened as configured; inside it, never through a link.
    paths.payloadBackups = dir.filePath(QStringLiteral("elsewhere/backups"));
    // Passing true creates the outside backups folder along its configured path.
    EXPECT_TRUE(PayloadTarget::openBackups(paths, true).isValid());
    EXPECT_TRUE(QFileInfo(paths.payloadBackups).isDir());
    paths.payloadBackups = paths.shared + QStringLiteral("/.vigilex-backups");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))).constData(),
                        QFile::encodeName(paths.payloadBackups).constData()),
              0);
    // Opening a backups folder that is a link inside the area throws instead of following it.
    EXPECT_THROW(PayloadTarget::openBackups(paths, true), FileSystemError);
}

TEST_F(PayloadTargetTest, UnpackingLeavesAStagingFolderOrNothing)
{
    const QString parent = dir.filePath(QStringLiteral("parent"));
    const QString good = writeZip(dir.filePath(QStringLiteral("good.zip")), {ZipEntry::file("a/b.txt", "b")});
    // Extraction goes into a fresh staging folder under the given parent, and that folder's path
    // is returned.
    const QString staging = PayloadArchiver::extractPayloadArchive(good, parent);
    // The staging name is ".vigilex-staging-" plus an upper-case UUID, so concurrent unpacks do
    // not share a folder.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\.vigilex-staging-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(staging)
                    .hasMatch())
        << staging.toStdString();
    EXPECT_TRUE(QFileInfo(staging + QStringLiteral("/a/b.txt")).isFile());
    QDir(staging).removeRecursively();

    // An archive whose only entry is a "._" file counts as extracting to nothing.
    const QString empty = writeZip(dir.filePath(QStringLiteral("empty.zip")), {ZipEntry::file("._junk", "x")});
    // One good entry comes before the escaping one, so partly written staging must be cleaned up.
    const QString hostile = writeZip(dir.filePath(QStringLiteral("hostile.zip")),
                                     {ZipEntry::file("ok", "ok"), ZipEntry::file("../escaped", "x")});
    for (const auto &[archive, text] :
         {std::pair(empty, QStringLiteral("The archive extracted to nothing.")),
          std::pair(hostile, QStringLiteral("The archive tried to write outside its staging folder."))}) {
        try {
            PayloadArchiver::extractPayloadArchive(archive, parent);
            ADD_FAILURE() << "expected an ArchiveError";
        } catch (const ArchiveError &error) {
            EXPECT_EQ(error.description(), text);
        }
        // After either failure the parent is left empty, hidden entries included.
        EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // The escaping entry was never written beside the parent.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped"))));
}

TEST_F(PayloadTargetTest, CreatedArchivesAreNamedForTheirPurpose)
{
    const QString folder = dir.filePath(QStringLiteral("capture"));
    QDir().mkpath(folder);
    writeBytes(folder + QStringLiteral("/settings.json"), "{}");
    // The archive is written into the second folder, named "vigilex-payload-" plus a UUID.
    const QString archive = PayloadArchiver::createPayloadArchive(folder, dir.path());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/vigilex-payload-[0-9A-F-]{36}\\.zip$")).match(archive).hasMatch());
    EXPECT_GT(QFileInfo(archive).size(), 0);
    // A folder that does not exist throws ArchiveError instead of producing an archive.
    EXPECT_THROW(PayloadArchiver::createPayloadArchive(dir.filePath(QStringLiteral("none")), dir.path()), ArchiveError);
}
