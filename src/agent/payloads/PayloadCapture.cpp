/*
 * Checks a capture target on disk and zips it on a worker thread. localFolder resolves the
 * server-form path through PayloadTarget. It then rejects a missing entry, a link, a non-folder,
 * and a folder whose canonical path leaves the area. zipFolder runs it inside runBlocking and
 * turns every refusal or exception into the Result's failure text.
 */
#include "agent/payloads/PayloadCapture.h"

#include "agent/BlockingWork.h"
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadTarget.h"
#include "core/DescribedError.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vigilex::PayloadCapture {

std::variant<QString, QString> localFolder(const QString &targetPath, const AgentPaths &paths)
{
    const auto refused = [](const QString &text) {
        // Both alternatives are QString, so the index picks the meaning: 0 is the folder, 1 the
        // refusal text.
        return std::variant<QString, QString>(std::in_place_index<1>, text);
    };
    const auto resolved = PayloadTarget::resolve(targetPath, paths);
    if (const QString *refusal = std::get_if<QString>(&resolved)) {
        return refused(QStringLiteral("Upload failed: ") + *refusal);
    }
    const PayloadTarget &target = std::get<PayloadTarget>(resolved);
    const QString local = target.localPath();
    struct stat info
    {
    };
    // lstat does not follow a link in the last component, so a link at the target itself is seen
    // here.
    if (::lstat(QFile::encodeName(local).constData(), &info) != 0) {
        return refused(QStringLiteral("Folder not found: ") + target.path);
    }
    if (S_ISLNK(info.st_mode)) {
        return refused(QStringLiteral("Upload failed: ") + target.path +
                       QStringLiteral(" is a link; only a folder itself can be captured."));
    }
    if (!S_ISDIR(info.st_mode)) {
        return refused(QStringLiteral("Upload failed: ") + target.path + QStringLiteral(" is not a folder."));
    }
    // The folder's real path (a link further up included) must still lie inside the area.
    const QString real = QFileInfo(local).canonicalFilePath();
    // canonicalFilePath answers empty when the path cannot be resolved; the trailing slash keeps
    // the area itself out.
    if (real.isEmpty() || !real.startsWith(target.area + QLatin1Char('/'))) {
        return refused(QStringLiteral("Upload failed: Payloads can only target folders inside /Users/Shared."));
    }
    // The canonical path is answered, so the zip reads the resolved folder.
    return std::variant<QString, QString>(std::in_place_index<0>, real);
}

QCoro::Task<Result> zipFolder(AgentPaths paths, QString targetPath)
{
    auto work = runBlocking([paths = std::move(paths), targetPath = std::move(targetPath)]() -> Result {
        const auto folder = localFolder(targetPath, paths);
        if (folder.index() == 1) {
            return {std::nullopt, std::get<1>(folder)};
        }
        if (paths.privateTemp.isEmpty() || !ensurePrivateFolder(paths.privateTemp)) {
            return {std::nullopt, QStringLiteral("Upload failed: Couldn't create the private temporary folder.")};
        }
        try {
            return {PayloadArchiver::createPayloadArchive(std::get<0>(folder), paths.privateTemp), QString()};
        } catch (const std::exception &error) {
            return {std::nullopt, QStringLiteral("Upload failed: ") + errorText(error)};
        }
    });
    co_return co_await std::move(work);
}

} // namespace vigilex::PayloadCapture
