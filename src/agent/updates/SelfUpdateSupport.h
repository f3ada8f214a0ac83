#pragma once

#include "records/UpdateRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

// What a release download came to.
struct ReleaseDownload
{
    enum class Outcome {
        // The body lies in `filePath`, a new file that now belongs to the caller.
        Saved,
        // No answer (connection, TLS, time-out...): `error` describes it.
        TransferFailed,
        // The server answered with `status`, not 200; nothing was kept.
        HttpStatus,
        // The answer was a web page ("text/html"), not an archive; nothing was kept.
        WebPage,
    };

    Outcome outcome = Outcome::TransferFailed;
    QString filePath;
    QString error;
    int status = 0;
};

// The backup of the running agent bundle, as the backups manifest records it.
struct RunningBundleBackup
{
    QString bundleId;
    QString name;
    // The running version and build as the Info.plist gives them ("Unknown" when missing).
    QString previousVersion;
    QString previousBuild;
    // "<bundle name>_<numeric version>_b<build number>.app", inside the backups folder.
    QString backupFileName;
    QString originalPath;
    QDateTime backedUpAt;

    bool operator==(const RunningBundleBackup &) const = default;
};

// What the backup of the running bundle came to: the copy's path, or why there is none.
struct BackupResult
{
    std::optional<QString> path;
    QString error;
};

// What the self-update needs from the update service. The update service implements it; the self-update
// never reaches further into it.
class SelfUpdateSupport
{
public:
    virtual ~SelfUpdateSupport() = default;

    // The release list of the last successful update check, in the server's order; nothing while no check
    // has succeeded yet.
    virtual std::optional<std::vector<AvailableUpdate>> latestServerUpdates() const = 0;

    // Downloads `url` straight to a new file (never into memory), without the fleet's headers. Refuses
    // anything but https (plain http only to loopback hosts). Never throws.
    virtual QCoro::Task<ReleaseDownload> downloadRelease(QUrl url) = 0;

    // The install's version check: nothing when `found` is the `expected` version, otherwise the failure
    // text ("Install finished, but ...").
    virtual std::optional<QString> verifyInstalledVersion(const std::optional<QString> &found,
                                                          const QString &expected) const = 0;

    // Copies the bundle at `bundlePath` into the backups folder as `backup.backupFileName` (replacing a
    // copy of that name) and records `backup` in the backups manifest in place of the bundle identifier's
    // earlier entry. The copy runs off the main thread. Never throws: a failed copy answers its reason and
    // leaves the manifest as it was.
    virtual QCoro::Task<BackupResult> archiveRunningBundle(QString bundlePath, RunningBundleBackup backup) = 0;
};

} // namespace vigilex
