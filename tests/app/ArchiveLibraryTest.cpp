// Zip archives are read and written with a library the program opens the first time it handles one; like the
// application, this program does not link it.

#include "core/SafeFiles.h"
#include "core/SecureZip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vigilex;

namespace {

// The process memory map lists libarchive only once the library has been opened at run time.
bool archiveLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libarchive.so");
}

} // namespace

TEST(ArchiveLibrary, IsOpenedByTheFirstArchiveAndThenPacksAndUnpacks)
{
    // This check must run before anything else in the process handles an archive; otherwise the
    // first-open check below proves nothing.
    ASSERT_FALSE(archiveLibraryMapped()) << "an earlier step of this program handled an archive";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("payload"));
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/Settings")));
    QFile file(source + QStringLiteral("/Settings/venue.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"venue": "Hall 3"})");
    file.close();

    const QString zip = dir.filePath(QStringLiteral("payload.zip"));
    SecureZip::create(source, zip);
    // Creating the first archive is what maps the library into the process.
    EXPECT_TRUE(archiveLibraryMapped());

    const QString target = dir.filePath(QStringLiteral("unpacked"));
    ASSERT_TRUE(QDir().mkpath(target));
    // Extraction writes through an open directory descriptor rather than a path, and the
    // descriptor is held open by UniqueFd for the call.
    const UniqueFd folder = SafeFiles::openFolder(target, false);
    SecureZip::extractInto(zip, folder.get());
    QFile unpacked(target + QStringLiteral("/Settings/venue.json"));
    ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly));
    EXPECT_EQ(unpacked.readAll(), QByteArray(R"({"venue": "Hall 3"})"));
}
