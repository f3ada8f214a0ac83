/*
 * Moves the running agent to a new build of itself. evaluateSelfUpdate reads the running bundle
 * and its pin, gets the release list and lets selfUpdateDecision choose. install refuses a release
 * already tried recently and records how each attempt ended. runAttempt chains performSelfUpdate
 * (download, staging and unpacking), checks of the new bundle, a backup of the running one, and
 * launchSelfUpdateHelper, which starts the swap script and waits for its ready file.
 * m_selfUpdating keeps a second evaluation out while an attempt runs. Only a handover emits
 * quitRequested, and each coroutine stops after an await once its QPointer is null.
 */
#include "agent/updates/SelfUpdater.h"

#include "agent/BlockingWork.h"
#include "agent/updates/SelfUpdateScript.h"
#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdateRules.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/PlatformWording.h"
#include "core/SafeFiles.h"
#include "core/SecureZip.h"
#include "fleet/FleetAPIClient.h"
#include "platform/AppBundle.h"
#include "platform/AtomicFile.h"
#include "platform/HelperLauncher.h"
#include "records/VersionRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <unistd.h>

namespace vigilex {

namespace {

const QString category = QStringLiteral("update");

// A download smaller than this cannot be a release.
constexpr qint64 minimumArchiveSize = 1000;
// How often the agent looks for the swap script's ready signal.
constexpr Millis readyPoll{100};

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Covers C0 controls below 0x20 and DEL (0x7f), such as a newline. Paths and names holding
        // them are refused before they become file names or script arguments.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// A download address the agent may fetch: https, or http to this machine.
bool isAllowedDownloadURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// The archive's name in the staging folder: the address's last path component, or "update.zip" when that
// is empty or could not stand as one file name.
QString archiveFileName(const QUrl &url)
{
    // FullyDecoded turns "%2F" into "/", which the slash test then catches. For example,
    // "a%2Fb.zip" gives "update.zip".
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || hasControlCharacter(name)) {
        return QStringLiteral("update.zip");
    }
    return name;
}

// Moves the download into a new private staging folder. Returns the error text, empty on success.
QString stageDownload(const QString &privateTemp, const QString &stagingFolder, const QString &download,
                      const QString &archive)
{
    // The private temporary folder must exist before the staging folder can be made inside it.
    if (!ensurePrivateFolder(privateTemp)) {
        return QStringLiteral("Couldn't create the folder %1").arg(privateTemp);
    }
    // mkdir, unlike mkpath, fails when the folder already exists, so a staging folder is never
    // reused. It is then limited to its owner (read, write and enter).
    if (!QDir().mkdir(stagingFolder) ||
        !QFile::setPermissions(stagingFolder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return QStringLiteral("Couldn't create the folder %1").arg(stagingFolder);
    }
    QFile file(download);
    // The download is moved, not copied. On failure the caller deletes the original file.
    if (!file.rename(archive)) {
        return QStringLiteral("Couldn't move the download to %1: %2").arg(archive, file.errorString());
    }
    return {};
}

// Unpacks a zip archive into "<staging>/extracted" and answers its first top-level "*.app" entry in name
// order (empty when there is none). Throws ArchiveError or FileSystemError.
QString extractSelfUpdateZip(const QString &archive, const QString &stagingFolder)
{
    const QString destination = stagingFolder + QStringLiteral("/extracted");
    UniqueFd folder = SafeFiles::openFolder(destination, true);
    SecureZip::extractInto(archive, folder.get());
    for (const QString &name : SafeFiles::listFolder(folder.get())) {
        if (AppBundle::isBundleName(name)) {
            return destination + QLatin1Char('/') + name;
        }
    }
    return {};
}

} // namespace

std::optional<RunningBundle> RunningBundle::read(const QString &bundlePath, const QString &executablePath,
                                                 const QString &ownBundleId)
{
    if (bundlePath.isEmpty() || executablePath.isEmpty() || ownBundleId.isEmpty()) {
        return std::nullopt;
    }
    // canonicalFilePath resolves links and returns an empty string for a missing path, so a
    // missing bundle or executable is refused here.
    const QString bundle = QFileInfo(bundlePath).canonicalFilePath();
    const QString executable = QFileInfo(executablePath).canonicalFilePath();
    if (bundle.isEmpty() || executable.isEmpty() || hasControlCharacter(bundle) || hasControlCharacter(executable)) {
        return std::nullopt;
    }
    if (!AppBundle::isBundleName(QFileInfo(bundle).fileName())) {
        return std::nullopt;
    }
    const QString executableName = QFileInfo(executable).fileName();
    // The resolved executable must sit exactly at "<bundle>/Contents/MacOS/<name>", for example
    // "/Applications/Agent.app/Contents/MacOS/Agent". An executable elsewhere, or one reached
    // through a link leading out of the bundle, does not qualify.
    if (executable != bundle + QStringLiteral("/Contents/MacOS/") + executableName) {
        return std::nullopt;
    }
    const std::optional<BundleInfo> info = AppBundle::readBundleInfo(bundle);
    // The bundle must carry this agent's identifier and a non-blank version, since the release
    // comparison needs both.
    if (!info || info->bundleIdentifier != ownBundleId || !info->version || info->version->trimmed().isEmpty()) {
        return std::nullopt;
    }
    RunningBundle running;
    running.path = bundle;
    running.executableName = executableName;
    running.bundleId = ownBundleId;
    running.version = *info->version;
    running.build = info->build;
    running.name = info->name;
    return running;
}

RunningBundleBackup runningBundleBackup(const RunningBundle &running, const QDateTime &now)
{
    const QString fileName = QFileInfo(running.path).fileName();
    // isBundleName was checked in read, so the last 4 characters are ".app". For example,
    // "Agent.app" gives "Agent".
    const QString baseName = fileName.left(fileName.size() - 4); // without ".app"
    const QString unknown = QStringLiteral("Unknown");
    RunningBundleBackup backup;
    backup.bundleId = running.bundleId;
    backup.name = running.name.value_or(baseName);
    backup.previousVersion = running.version.isEmpty() ? unknown : running.version;
    backup.previousBuild = running.build.value_or(unknown);
    // The file name is built from the values with "Unknown" already substituted, so a missing
    // build still yields a name.
    backup.backupFileName = UpdateRules::backupFileName(running.path, backup.previousVersion, backup.previousBuild);
    backup.originalPath = running.path;
    backup.backedUpAt = now;
    return backup;
}

// m_clock binds to *context.clock, which must outlive this object. The process id is read once and
// later handed to the swap script.
SelfUpdater::SelfUpdater(const AgentContext &context, SelfUpdateSupport &support, QObject *parent)
    : QObject(parent), m_context(context), m_support(support), m_clock(*context.clock),
      m_processId(QCoreApplication::applicationPid())
{
}

QCoro::Task<> SelfUpdater::evaluateSelfUpdate(CancelToken token)
{
    // The QPointer turns null if the object is deleted while a co_await is pending; every later
    // step checks it.
    QPointer<SelfUpdater> self(this);
    // While an attempt runs, further evaluations return at once rather than starting a second
    // install.
    if (m_selfUpdating) {
        co_return;
    }
    const std::optional<RunningBundle> running =
        RunningBundle::read(m_context.bundlePath, m_context.executablePath, m_context.bundleId);
    if (!running) {
        // The "off" message is logged once per object, not on every evaluation.
        if (!m_loggedNoBundle) {
            m_loggedNoBundle = true;
            logInfo(QStringLiteral("Self-update: off — the agent does not run from its own app bundle with a version"),
                    category);
        }
        co_return;
    }
    // A stored attempt whose version now runs is cleared before deciding, so it neither blocks nor
    // skips anything.
    clearAttemptWhenRunning(*running);
    const std::optional<QString> pin = pinnedVersion(running->bundleId);

    std::optional<std::vector<AvailableUpdate>> releases = m_support.latestServerUpdates();
    if (!releases) {
        // When no update check has succeeded yet, the list is fetched here. Any exception just
        // ends this round without a decision.
        bool fetched = false;
        try {
            auto fetch = m_context.fleet->fetchAppUpdates();
            AppUpdatesResponse response = co_await std::move(fetch);
            releases = response.updates;
            fetched = true;
        } catch (...) {
            fetched = false;
        }
        // After the fetch, the round stops if the object is gone, the fetch failed, the token was
        // cancelled, or another round started installing in the meantime.
        if (!self || !fetched || token.isCancelled() || m_selfUpdating) {
            co_return;
        }
    }

    const SelfUpdateDecision decision =
        selfUpdateDecision(*releases, running->bundleId, running->version, running->build, pin);
    switch (decision.kind) {
    case SelfUpdateDecision::Kind::install: {
        auto installing = install(*decision.release, *running, pin, token);
        co_await std::move(installing);
        break;
    }
    case SelfUpdateDecision::Kind::heldByPin: {
        const AvailableUpdate &held = *decision.release;
        // The error is logged only when the held release changes, compared by id, so repeated
        // evaluations stay quiet.
        if (!m_heldByPin || m_heldByPin->id() != held.id()) {
            logError(
                platformWording(QStringLiteral("Self-update: critical version %1 is published, but this Mac's version "
                                               "pin holds it — move the pin in the admin portal to allow it"))
                    .arg(numericVersion(held.version)),
                category);
        }
        setHeldByPin(held);
        break;
    }
    case SelfUpdateDecision::Kind::none:
        setHeldByPin(std::nullopt);
        // The pin names a version different from the running one, yet no release has that numeric
        // version.
        if (pin && !pin->isEmpty() && numericVersion(*pin) != numericVersion(running->version)) {
            logError(QStringLiteral("Self-update: pinned to %1 but the server doesn't publish that version yet")
                         .arg(numericVersion(*pin)),
                     category);
        }
        break;
    }
}

QCoro::Task<> SelfUpdater::install(AvailableUpdate release, RunningBundle running, std::optional<QString> pin,
                                   CancelToken token)
{
    QPointer<SelfUpdater> self(this);
    // An install replaces any hold, so the held state is cleared and the change is signalled.
    setHeldByPin(std::nullopt);

    // A release that failed here is left alone until another release is published or the pin moves.
    const QString pinText = pin.value_or(QString());
    // A record ages out after a day, so a release fixed and published again under the same version is tried
    // once more.
    if (const std::optional<SelfUpdateAttempt> last = storedAttempt();
        last && last->identity == release.id() && last->pin == pinText &&
        last->attemptedAt.secsTo(m_clock.now()) < attemptRecordLifetime.count()) {
        // The key joins the release id and the pin, so the skip is logged again only when either
        // one changes.
        const QString skipKey = release.id() + QLatin1Char('\n') + pinText;
        if (m_loggedSkip != skipKey) {
            m_loggedSkip = skipKey;
            logError(QStringLiteral("Self-update: %1 was already tried here on %2 (%3) — not trying it again until "
                                    "another release is published or the pin moves")
                         .arg(numericVersion(release.version), last->attemptedAt.toString(Qt::ISODate), last->outcome),
                     category);
        }
        co_return;
    }
    // Cleared when an attempt proceeds, so a later skip of that same release is logged once more.
    m_loggedSkip.clear();

    // Set before the first await, so an evaluation that starts meanwhile returns at its guard.
    setSelfUpdating(true);
    logInfo(QStringLiteral("Self-update: %1, currently %2 — updating to %3")
                .arg(selfUpdateReason(release, pin), numericVersion(running.version), numericVersion(release.version)),
            category);

    // The attempt is recorded when it fails, or when the script has taken over (should the new build not
    // come up, the old one starts with the record and leaves the release alone); an attempt cut short (a
    // crash, a restart while waiting) leaves no record behind.
    SelfUpdateAttempt attempt;
    attempt.identity = release.id();
    attempt.version = release.version;
    attempt.build = release.build.value_or(QString());
    attempt.pin = pinText;
    // The start time is stored, and the one-day age test in the skip check runs against it.
    attempt.attemptedAt = m_clock.now();

    auto attempting = runAttempt(release, running, token);
    const AttemptResult result = co_await std::move(attempting);
    if (!self) {
        co_return;
    }
    // Unreachable outcomes (transfer failure, HTTP status, stopped) leave no record, and any
    // earlier one is cleared. The next evaluation may then try the same release again.
    if (result.outcome == Outcome::Unreachable) {
        clearAttempt();
    } else {
        attempt.outcome = result.note;
        storeAttempt(attempt);
    }
    // The flag drops before quitRequested, so listeners see the attempt finished first.
    setSelfUpdating(false);
    if (result.outcome == Outcome::HandedOver) {
        Q_EMIT quitRequested();
    }
}

QCoro::Task<SelfUpdater::AttemptResult> SelfUpdater::runAttempt(AvailableUpdate release, RunningBundle running,
                                                                CancelToken token)
{
    QPointer<SelfUpdater> self(this);
    auto staging = performSelfUpdate(release, token);
    const Staged staged = co_await std::move(staging);
    if (!self) {
        co_return AttemptResult{Outcome::Failed, QStringLiteral("the agent went away")};
    }
    // An empty bundle means staging failed. The staging folder is set only once it was created, so
    // only then is there something to remove.
    if (staged.bundle.isEmpty()) {
        if (!staged.stagingFolder.isEmpty()) {
            auto removing = removeStagingFolder(staged.stagingFolder);
            co_await std::move(removing);
        }
        co_return staged.result;
    }

    // Only this agent, at the announced version and with its executable, may take the running bundle's place.
    QString reason;
    const std::optional<BundleInfo> info = AppBundle::readBundleInfo(staged.bundle);
    // A bundle without a readable identifier shows as "unreadable" in the reason.
    const QString found = info && info->bundleIdentifier && !info->bundleIdentifier->isEmpty()
                              ? *info->bundleIdentifier
                              : QStringLiteral("unreadable");
    if (found != running.bundleId) {
        reason = QStringLiteral("extracted bundle identity is %1, not %2").arg(found, running.bundleId);
    } else if (const std::optional<QString> mismatch =
                   m_support.verifyInstalledVersion(info->version, release.version)) {
        reason = *mismatch;
    } else {
        // The new bundle must have an executable of the running one's file name, because the
        // script and the relaunch command both use running.executableName.
        const QFileInfo executable(staged.bundle + QStringLiteral("/Contents/MacOS/") + running.executableName);
        if (!executable.isFile() || !executable.isExecutable()) {
            reason = QStringLiteral("extracted bundle has no executable %1").arg(running.executableName);
        }
    }
    if (!reason.isEmpty()) {
        logError(QStringLiteral("Self-update aborted — ") + reason, category);
        auto removing = removeStagingFolder(staged.stagingFolder);
        co_await std::move(removing);
        co_return AttemptResult{Outcome::Failed, reason};
    }

    // The script puts the new bundle beside the old one and renames both: it needs to write in their folder.
    const QString bundleFolder = QFileInfo(running.path).absolutePath();
    // access checks the write permission of the real user. The check comes before the backup, so
    // an unwritable folder fails without copying anything.
    if (::access(QFile::encodeName(bundleFolder).constData(), W_OK) != 0) {
        reason = QStringLiteral("the folder %1 is not writable, so the new build cannot take the place of the "
                                "running one")
                     .arg(bundleFolder);
        logError(QStringLiteral("Self-update aborted — ") + reason, category);
        auto removing = removeStagingFolder(staged.stagingFolder);
        co_await std::move(removing);
        co_return AttemptResult{Outcome::Failed, reason};
    }

    // Without a backup the swap could not be undone: no backup, no swap.
    auto archiving = m_support.archiveRunningBundle(running.path, runningBundleBackup(running, m_clock.now()));
    const BackupResult backup = co_await std::move(archiving);
    if (!self) {
        co_return AttemptResult{Outcome::Failed, QStringLiteral("the agent went away")};
    }
    if (!backup.path) {
        logError(QStringLiteral("Self-update: couldn't archive the running app, so the update is called off — ") +
                     backup.error,
                 category);
        auto removing = removeStagingFolder(staged.stagingFolder);
        co_await std::move(removing);
        // Failed outcomes are recorded by install, so this release is not retried until the record
        // ages out or the pin or release changes.
        co_return AttemptResult{Outcome::Failed, QStringLiteral("couldn't archive the running app: ") + backup.error};
    }

    auto launching =
        launchSelfUpdateHelper(staged.bundle, staged.stagingFolder, release.version, *backup.path, running, token);
    co_return co_await std::move(launching);
}

QCoro::Task<SelfUpdater::Staged> SelfUpdater::performSelfUpdate(AvailableUpdate release, CancelToken token)
{
    QPointer<SelfUpdater> self(this);
    // No staging folder exists yet at these steps, so a failure hands none back for removal.
    const auto failed = [](const QString &note) { return Staged{AttemptResult{Outcome::Failed, note}, {}, {}}; };

    const QString urlText = release.downloadUrl.trimmed();
    if (urlText.isEmpty()) {
        co_return failed(QStringLiteral("no download address"));
    }
    QString escaped = urlText;
    escaped.replace(QLatin1Char('['), QStringLiteral("%5B"));
    escaped.replace(QLatin1Char(']'), QStringLiteral("%5D"));
    escaped.replace(QLatin1Char(' '), QStringLiteral("%20"));
    const QUrl url(escaped, QUrl::StrictMode);
    // A scheme and a host are both required, so relative addresses are refused before the https
    // test.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return failed(QStringLiteral("the download address is not a URL"));
    }
    if (!isAllowedDownloadURL(url)) {
        logError(QStringLiteral("Self-update download failed: only https download addresses are accepted"), category);
        co_return failed(QStringLiteral("the download address is not https"));
    }

    auto downloading = m_support.downloadRelease(url);
    const ReleaseDownload download = co_await std::move(downloading);
    if (!self) {
        co_return failed(QStringLiteral("the agent went away"));
    }
    switch (download.outcome) {
    case ReleaseDownload::Outcome::Saved:
        break;
    case ReleaseDownload::Outcome::TransferFailed:
        logError(QStringLiteral("Self-update download failed: ") + download.error, category);
        // Transfer failures and HTTP statuses count as Unreachable, so no attempt is recorded. A
        // web page is Failed and is recorded.
        co_return Staged{AttemptResult{Outcome::Unreachable, download.error}, {}, {}};
    case ReleaseDownload::Outcome::HttpStatus:
        co_return Staged{AttemptResult{Outcome::Unreachable, QStringLiteral("HTTP %1").arg(download.status)}, {}, {}};
    case ReleaseDownload::Outcome::WebPage:
        co_return failed(QStringLiteral("the download address answered with a web page"));
    }
    if (token.isCancelled()) {
        // The saved file belongs to this caller, so it is deleted when the token was cancelled
        // during the download.
        QFile::remove(download.filePath);
        co_return Staged{AttemptResult{Outcome::Unreachable, QStringLiteral("stopped")}, {}, {}};
    }

    // The name starts with stagingPrefix because the script refuses any other staging folder. The
    // UUID keeps each attempt's folder distinct.
    const QString stagingFolder = m_context.paths.privateTemp + QLatin1Char('/') + SelfUpdateScript::stagingPrefix() +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // From here on a failure hands the staging folder back for removal.
    const auto failedIn = [&stagingFolder](const QString &note) {
        return Staged{AttemptResult{Outcome::Failed, note}, {}, stagingFolder};
    };
    const QString archive = stagingFolder + QLatin1Char('/') + archiveFileName(url);
    // The file work runs on a blocking thread. The lambda captures copies because it runs away
    // from this coroutine's frame.
    auto staging =
        runBlocking([privateTemp = m_context.paths.privateTemp, stagingFolder, file = download.filePath, archive] {
            const QString error = stageDownload(privateTemp, stagingFolder, file, archive);
            if (!error.isEmpty()) {
                // A failed staging deletes the download so that it does not linger in the
                // temporary area.
                QFile::remove(file);
            }
            return error;
        });
    const QString stagingError = co_await std::move(staging);
    if (!self) {
        co_return failed(QStringLiteral("the agent went away"));
    }
    if (!stagingError.isEmpty()) {
        logError(QStringLiteral("Self-update download failed: ") + stagingError, category);
        co_return failedIn(stagingError);
    }

    const qint64 size = QFileInfo(archive).size();
    // For example, a 512-byte error body is refused with "(512 bytes)" before any unpacking is
    // tried.
    if (size < minimumArchiveSize) {
        co_return failedIn(QStringLiteral("the download is too small to be a release (%1 bytes)").arg(size));
    }

    const QString extension = QFileInfo(archive).suffix().toLower();
    QString bundle;
    if (extension == QLatin1String("zip")) {
        // Any exception from unpacking becomes nullopt. An archive without a top-level ".app"
        // instead yields an empty string, which ends at the "no app bundle" check below.
        auto unpacking = runBlocking([archive, stagingFolder]() -> std::optional<QString> {
            try {
                return extractSelfUpdateZip(archive, stagingFolder);
            } catch (const std::exception &) {
                return std::nullopt;
            }
        });
        const std::optional<QString> unpacked = co_await std::move(unpacking);
        if (!self) {
            co_return failed(QStringLiteral("the agent went away"));
        }
        if (!unpacked) {
            const QString failure = UpdateError::descriptionOf(UpdateError::Kind::extractionFailed);
            logError(QStringLiteral("Self-update download failed: ") + failure, category);
            co_return failedIn(failure);
        }
        bundle = *unpacked;
    } else if (extension == QLatin1String("dmg")) {
        // Disk images cannot be mounted here.
        const QString failure = UpdateError::descriptionOf(UpdateError::Kind::dmgMountFailed);
        logError(QStringLiteral("Self-update download failed: ") + failure, category);
        co_return failedIn(failure);
    } else if (extension == QLatin1String("app") || QFileInfo(archive).isDir()) {
        bundle = archive;
    }
    if (bundle.isEmpty()) {
        co_return failedIn(QStringLiteral("no app bundle in the download"));
    }
    // On success only the bundle and staging folder matter: runAttempt reads the result only when
    // the bundle is empty.
    co_return Staged{AttemptResult{Outcome::Failed, {}}, bundle, stagingFolder};
}

QCoro::Task<SelfUpdater::AttemptResult> SelfUpdater::launchSelfUpdateHelper(QString newBundle, QString stagingFolder,
                                                                            QString version, QString backup,
                                                                            RunningBundle running, CancelToken token)
{
    QPointer<SelfUpdater> self(this);
    const QString scriptPath = stagingFolder + QLatin1Char('/') + SelfUpdateScript::fileName();
    const QByteArray script = SelfUpdateScript::text();
    QString error;
    if (script.isEmpty()) {
        error = QStringLiteral("the script is missing from the program");
    }
    // When the resource is empty, the || skips the write, and the missing-script text is reported.
    if (!error.isEmpty() || !writeFileAtomically(scriptPath, script, &error)) {
        logError(QStringLiteral("Self-update: couldn't stage helper script: ") + error, category);
        auto removing = removeStagingFolder(stagingFolder);
        co_await std::move(removing);
        co_return AttemptResult{Outcome::Failed, QStringLiteral("couldn't stage helper script: ") + error};
    }

    // platform.helpers may be null; then no helper can start and the staging folder is removed.
    HelperLauncher *launcher = m_context.platform.helpers;
    if (!launcher) {
        const QString missing = QStringLiteral("no way to start helpers here");
        logError(QStringLiteral("Self-update: couldn't launch helper: ") + missing, category);
        auto removing = removeStagingFolder(stagingFolder);
        co_await std::move(removing);
        co_return AttemptResult{Outcome::Failed, QStringLiteral("couldn't launch helper: ") + missing};
    }
    SelfUpdateScript::Arguments arguments;
    arguments.pid = m_processId;
    arguments.newBundle = newBundle;
    arguments.targetBundle = running.path;
    arguments.stagingFolder = stagingFolder;
    arguments.backup = backup;
    arguments.executableName = running.executableName;
    arguments.relaunch =
        launcher->relaunchCommand(running.path + QStringLiteral("/Contents/MacOS/") + running.executableName);
    // Id128 gives the UUID as hex digits without dashes, and its first 12 digits make the helper
    // name unique enough per launch.
    const QString helperName =
        QStringLiteral("quav-vigilex-self-update-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    auto starting = launcher->startDetached(helperName, SelfUpdateScript::command(scriptPath, arguments));
    const HelperStart started = co_await std::move(starting);
    if (!self) {
        co_return AttemptResult{Outcome::Failed, QStringLiteral("the agent went away")};
    }
    if (!started.started) {
        logError(QStringLiteral("Self-update: couldn't launch helper: ") + started.error, category);
        auto removing = removeStagingFolder(stagingFolder);
        co_await std::move(removing);
        co_return AttemptResult{Outcome::Failed, QStringLiteral("couldn't launch helper: ") + started.error};
    }

    // The script reports ready once it has checked its arguments and seen this process run from the bundle.
    const QString readyFile = stagingFolder + QLatin1Char('/') + SelfUpdateScript::readyFileName();
    // Checked once before the loop, so a script that is already ready costs no sleep.
    bool ready = QFileInfo::exists(readyFile);
    // The loop polls every readyPoll (100 ms), counting nominal sleep time, until the file
    // appears, readyLimit is reached or the token is cancelled.
    for (Millis waited{0}; !ready && waited < readyLimit && !token.isCancelled(); waited += readyPoll) {
        auto sleeping = m_clock.sleep(readyPoll, token);
        co_await std::move(sleeping);
        if (!self) {
            co_return AttemptResult{Outcome::Failed, QStringLiteral("the agent went away")};
        }
        ready = QFileInfo::exists(readyFile);
    }
    if (!ready) {
        // The cancel file tells the script to stand down, and its write result is ignored. Unlike
        // the other failures, the staging folder is not removed here.
        writeFileAtomically(stagingFolder + QLatin1Char('/') + SelfUpdateScript::cancelFileName(), QByteArray());
        const QString note = QStringLiteral("the helper did not report ready within %1 seconds")
                                 .arg(std::chrono::duration_cast<Seconds>(readyLimit).count());
        logError(QStringLiteral("Self-update: ") + note + QStringLiteral(" — the update is called off"), category);
        co_return AttemptResult{Outcome::Failed, note};
    }

    logInfo(QStringLiteral("Self-update: relaunching into ") + numericVersion(version), category);
    // HandedOver makes install store the record and emit quitRequested, so the script can swap the
    // bundles once this process exits.
    co_return AttemptResult{Outcome::HandedOver, QStringLiteral("started")};
}

QCoro::Task<> SelfUpdater::removeStagingFolder(QString stagingFolder)
{
    // The recursive removal runs off the main thread, and its result is ignored.
    auto removing = runBlocking([stagingFolder] { QDir(stagingFolder).removeRecursively(); });
    co_await std::move(removing);
}

std::optional<QString> SelfUpdater::pinnedVersion(const QString &bundleId) const
{
    const std::optional<QVariantMap> pins = m_context.defaults().dictionaryValue(FleetSettingsStore::pinnedVersionsKey);
    if (!pins) {
        return std::nullopt;
    }
    for (const QVariant &value : *pins) {
        // A single value that is not text makes every pin absent, not just that entry.
        if (value.typeId() != QMetaType::QString) {
            return std::nullopt; // a dictionary with anything but text counts as empty
        }
    }
    const auto it = pins->constFind(bundleId);
    if (it == pins->constEnd()) {
        return std::nullopt;
    }
    // An empty string is returned as is; the decision treats it like no pin.
    return it->toString();
}

std::optional<SelfUpdateAttempt> SelfUpdater::storedAttempt() const
{
    const std::optional<QByteArray> data = m_context.defaults().dataValue(FleetSettingsStore::selfUpdateAttemptKey);
    if (!data) {
        return std::nullopt;
    }
    // Bytes that do not parse give a null document, which is not an object and so reads as no
    // record.
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    try {
        return SelfUpdateAttempt::fromJson(document.object(), KeyStyle::File);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

void SelfUpdater::storeAttempt(const SelfUpdateAttempt &attempt)
{
    // The record is stored as compact JSON bytes in the same form storedAttempt decodes.
    m_context.defaults().set(FleetSettingsStore::selfUpdateAttemptKey,
                             QJsonDocument(attempt.toJson(KeyStyle::File)).toJson(QJsonDocument::Compact));
}

void SelfUpdater::clearAttempt()
{
    m_context.defaults().remove(FleetSettingsStore::selfUpdateAttemptKey);
}

void SelfUpdater::clearAttemptWhenRunning(const RunningBundle &running)
{
    const std::optional<SelfUpdateAttempt> attempt = storedAttempt();
    if (!attempt) {
        return;
    }
    const bool sameVersion = numericVersion(attempt->version) == numericVersion(running.version);
    // A record without a build matches any build. For example, a record of 2.3 with an empty build
    // is cleared while running 2.3 build 45.
    const bool sameBuild =
        attempt->build.isEmpty() || buildNumber(attempt->build) == buildNumber(running.build.value_or(QString()));
    if (sameVersion && sameBuild) {
        clearAttempt();
        logInfo(QStringLiteral("Self-update: now running %1").arg(numericVersion(running.version)), category);
    }
}

void SelfUpdater::setSelfUpdating(bool selfUpdating)
{
    // The signal is emitted only on a real change, so repeated calls with the same value stay
    // silent.
    if (m_selfUpdating == selfUpdating) {
        return;
    }
    m_selfUpdating = selfUpdating;
    Q_EMIT isSelfUpdatingChanged(selfUpdating);
}

void SelfUpdater::setHeldByPin(const std::optional<AvailableUpdate> &release)
{
    // Compared by value, so evaluating the same held release again emits nothing.
    if (m_heldByPin == release) {
        return;
    }
    m_heldByPin = release;
    Q_EMIT criticalUpdateHeldByPinChanged();
}

} // namespace vigilex
