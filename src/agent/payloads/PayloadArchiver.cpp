/*
 * Wraps SecureZip, SafeFiles and the file digest into the payload operations. Target paths are
 * judged on their text alone, and archives are written under a fresh UUID name. Unpacking goes
 * through open folder descriptors into a staging folder, which is removed again whenever unpacking
 * throws. The path-based unpacking opens the parent and hands its descriptor to the
 * descriptor-based one, so both follow the same steps.
 */
#include "agent/payloads/PayloadArchiver.h"

#include "core/FileDigest.h"
#include "core/SafeFiles.h"
#include "records/JsonValues.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace vigilex::PayloadArchiver {

QString standardizedPath(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

std::optional<QString> validatePayloadTarget(const QString &path)
{
    if (path.isEmpty()) {
        return QStringLiteral("No target path given.");
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        return QStringLiteral("Target path must be a full path.");
    }
    // Any occurrence counts, so a name such as "a..b" is refused as well as a parent step.
    if (path.contains(QLatin1String(".."))) {
        return QStringLiteral("Target path may not contain '..'.");
    }
    const QString standardized = standardizedPath(path);
    // The prefix keeps its slash, so "/Users/SharedStuff/x" fails here although it begins with the
    // letters of the area.
    if (!standardized.startsWith(QStringView(kPayloadArea)) ||
        standardized.size() == QStringView(kPayloadArea).size()) {
        return QStringLiteral("Payloads can only target folders inside /Users/Shared.");
    }
    // A prefix test, so "/Users/Shared/.vigilex-backups-old" is refused too.
    if (standardized.startsWith(QStringView(kBackupsFolder))) {
        return QStringLiteral("Target path may not be inside the Vigilex backups folder.");
    }
    return std::nullopt;
}

QString createPayloadArchive(const QString &folder, const QString &temporaryFolder)
{
    const QString destination =
        temporaryFolder + QStringLiteral("/vigilex-payload-") + uuidText(QUuid::createUuid()) + QStringLiteral(".zip");
    SecureZip::create(folder, destination);
    return destination;
}

QString extractPayloadArchive(const QString &archive, int parent)
{
    const QString stagingName = QStringLiteral(".vigilex-staging-") + uuidText(QUuid::createUuid());
    // Writable by this user alone (0755 less the umask, as any new folder): nobody else can plant anything
    // inside while it fills. Its name is new, so nothing planted can be there already.
    if (::mkdirat(parent, QFile::encodeName(stagingName).constData(), 0755) != 0) {
        // errno is read at once, before building the message can change it.
        const int code = errno;
        throw FileSystemError(QStringLiteral("Could not create the staging folder: ") + qt_error_string(code), code);
    }
    try {
        // Opened by name beneath the parent's descriptor, so the unpacking writes through that
        // descriptor rather than through a path looked up again.
        const UniqueFd staging = SafeFiles::openFolderBeneath(parent, {stagingName}, false);
        SecureZip::extractInto(archive, staging.get());
        if (SafeFiles::listFolder(staging.get()).isEmpty()) {
            throw ArchiveError::emptyArchive();
        }
    } catch (...) {
        try {
            SafeFiles::removeTree(parent, stagingName);
        } catch (const FileSystemError &) {
            // Nothing more can be done; the unpacking error is what matters.
        }
        throw;
    }
    return stagingName;
}

QString extractPayloadArchive(const QString &archive, const QString &parentFolder)
{
    // The descriptor closes when this returns; the staging name is joined to the folder's path for
    // the caller.
    const UniqueFd parent = SafeFiles::openFolder(parentFolder, true);
    return QDir(parentFolder).filePath(extractPayloadArchive(archive, parent.get()));
}

QString sha256(const QString &file)
{
    return sha256OfFile(file);
}

bool checksumsMatch(const QString &expected, const QString &actual)
{
    // Case is ignored because sha256 answers lower-case digits while an expected digest may arrive
    // in upper case.
    return expected.compare(actual, Qt::CaseInsensitive) == 0;
}

QString checksumMismatchText(const QString &expected, const QString &actual)
{
    return QStringLiteral("Checksum mismatch — expected %1…, got %2…").arg(expected.left(12), actual.left(12));
}

} // namespace vigilex::PayloadArchiver
