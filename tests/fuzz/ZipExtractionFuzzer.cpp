// Archives from the fleet server (payloads, update packages): the input is a zip file that
// SecureZip::extractInto unpacks into an empty folder "sandbox/outer/dest" of a private folder. Whether it
// is refused or not, nothing may appear or change beside the destination (the witness file, the sandbox
// and its parent stay as they were), and an accepted archive leaves only folders, plain files and links
// that resolve inside the destination.

#include "core/SafeFiles.h"
#include "core/SecureZip.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace vigilex {
namespace {

const QByteArray kWitness = "left alone";

QStringList namesIn(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every entry below `folder` is a folder, a plain file or a link whose target lies inside `root`.
void checkExtractedTree(const std::filesystem::path &root, const std::filesystem::path &folder)
{
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        if (std::filesystem::is_symlink(status)) {
            const auto target = std::filesystem::weakly_canonical(entry.path());
            const auto relative = target.lexically_relative(root);
            fuzz::require(target == root || (!relative.empty() && *relative.begin() != ".."),
                          "an extracted link leads outside the destination");
        } else if (std::filesystem::is_directory(status)) {
            checkExtractedTree(root, entry.path());
        } else {
            fuzz::require(std::filesystem::is_regular_file(status), "an extracted special file");
        }
    }
}

} // namespace
} // namespace vigilex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString root = fuzz::scratchFolder();
    const QString archive = root + QStringLiteral("/input.zip");
    const QString outer = root + QStringLiteral("/sandbox/outer");
    const QString destination = outer + QStringLiteral("/dest");

    QFile input(archive);
    fuzz::require(input.open(QIODevice::WriteOnly | QIODevice::Truncate) && input.write(bytes) == bytes.size(),
                  "cannot write the archive");
    input.close();
    fuzz::require(QDir().mkpath(destination), "cannot make the destination");
    QFile witness(outer + QStringLiteral("/witness"));
    fuzz::require(witness.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      witness.write(kWitness) == kWitness.size(),
                  "cannot write the witness");
    witness.close();

    bool accepted = false;
    {
        const UniqueFd folder = SafeFiles::openFolder(destination, false);
        try {
            SecureZip::extractInto(archive, folder.get());
            accepted = true;
        } catch (const ArchiveError &) {
        }
    }

    fuzz::require(namesIn(root) == QStringList({QStringLiteral("input.zip"), QStringLiteral("sandbox")}),
                  "something was written beside the sandbox");
    fuzz::require(namesIn(root + QStringLiteral("/sandbox")) == QStringList{QStringLiteral("outer")},
                  "something was written in the sandbox");
    fuzz::require(namesIn(outer) == QStringList({QStringLiteral("dest"), QStringLiteral("witness")}),
                  "something was written beside the destination");
    struct stat info
    {
    };
    fuzz::require(::lstat(QFile::encodeName(outer + QStringLiteral("/witness")).constData(), &info) == 0 &&
                      S_ISREG(info.st_mode),
                  "the witness was replaced");
    fuzz::require(witness.open(QIODevice::ReadOnly) && witness.readAll() == kWitness, "the witness was changed");
    witness.close();
    fuzz::require(::lstat(QFile::encodeName(destination).constData(), &info) == 0 && S_ISDIR(info.st_mode),
                  "the destination was replaced");
    if (accepted) {
        const std::filesystem::path real = std::filesystem::canonical(QFile::encodeName(destination).toStdString());
        checkExtractedTree(real, real);
    }

    const UniqueFd scratch = SafeFiles::openFolder(root, false);
    SafeFiles::removeTree(scratch.get(), QStringLiteral("sandbox"));
    return 0;
}
