/*
 * Runs the fleet's two payload commands as coroutines that return a flag and a text instead of
 * throwing. A deploy fetches the payload record, resolves the target on disk, downloads and hashes
 * the archive, and unpacks it into a staging folder beside the target. It then quits the payload's
 * apps, swaps the folders with a roll-back, reopens the apps and prunes old backups; a restore
 * swaps the newest backup into place. Blocking file work goes through runBlocking onto the pool
 * with every value it needs copied in, and after each co_await a QPointer check ends the command
 * with the interrupted text once the deployer is gone. The move function travels as a parameter,
 * so a replacement set for tests is what every swap and restore uses.
 */
#include "agent/payloads/PayloadDeployer.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/payloads/PayloadAppControl.h"
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadBackups.h"
#include "agent/payloads/PayloadTarget.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/SafeFiles.h"
#include "fleet/APIError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"
#include "platform/WorkPool.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <variant>

namespace vigilex {

namespace {

// 20 checks at 500 ms give apps at most about 10 seconds to quit on request before they are
// forced, followed by a 1-second pause.
constexpr int kQuitChecks = 20;
constexpr Millis kQuitCheckInterval{500};
constexpr Millis kAfterQuitPause{1000};

PayloadCommandResult failure(const QString &text)
{
    return {false, text};
}

// The answer when the deployer went away in the middle of a command (the program is shutting down).
PayloadCommandResult interrupted()
{
    return failure(QStringLiteral("Payload command interrupted"));
}

// A decimal integer: an optional sign and digits only, within 64 bits.
std::optional<qint64> parsePayloadId(const std::optional<QString> &text)
{
    // The anchored pattern must match the whole text: "12", "+12" and "-3" pass, while " 12",
    // "12abc" and "1e3" are refused. Being static, it is compiled only once.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!text || !form.match(*text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // The pattern alone accepts digit strings of any length; toLongLong sets ok to false on one
    // that overflows 64 bits, such as a 20-digit number, so that case also yields no id.
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// Removes the downloaded archive when the deploy ends, however it ends.
class ArchiveFile
{
public:
    // The path is empty when the download threw, and the destructor then removes nothing.
    explicit ArchiveFile(QString path) : m_path(std::move(path)) {}
    ~ArchiveFile()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
        }
    }
    // Copying is deleted so only one object owns the file and removes it.
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

private:
    QString m_path;
};

// Removes a staging folder in the background, for a deploy that cannot go on.
void discardStaging(const PayloadTarget &target, const QString &staging)
{
    (void)QtConcurrent::run(&workPool(), [target, staging] {
        // The lambda holds copies of the target and the staging name because it can outlive the
        // coroutine and the deployer. The returned future is dropped, so nobody waits for this
        // removal or sees its failure.
        try {
            const UniqueFd parent = target.openParent(false);
            SafeFiles::removeTree(parent.get(), staging);
        } catch (const FileSystemError &) {
            // Left behind: a hidden, private folder that nothing uses.
        }
    });
}

// Trims the backups of one target path, given as an open backups folder, to the newest `keep`,
// with PayloadBackups choosing the names to drop. An unreadable folder ends the pruning quietly,
// and a failed removal moves on to the next name.
void pruneIn(int backups, const QString &targetPath, int keep)
{
    QStringList names;
    try {
        names = SafeFiles::listFolder(backups);
    } catch (const FileSystemError &) {
        return;
    }
    for (const QString &name : PayloadBackups::backupsToPrune(targetPath, names, keep)) {
        try {
            SafeFiles::removeTree(backups, name);
        } catch (const FileSystemError &) {
            // The next one is still tried.
        }
    }
}

// The result of a swap: backedUp means the previous folder reached the backups folder; error holds
// the text of the first failed step, and the target may then hold the restored previous folder or
// nothing.
struct SwapOutcome
{
    bool backedUp = false;
    std::optional<QString> error;
};

// Moves the current folder (when there is one) to the backups folder and the staging folder into place;
// when a step fails, moves the backup back (when the target is free) and removes the staging folder.
SwapOutcome swapIntoPlace(const PayloadTarget &target, const QString &staging, const AgentPaths &paths,
                          const QString &backupName, const PayloadDeployer::MoveFunction &move)
{
    SwapOutcome outcome;
    UniqueFd parent;
    UniqueFd backups;
    try {
        parent = target.openParent(false);
        backups = PayloadTarget::openBackups(paths, true);
        // A first deploy to a new folder has nothing at the target name, so nothing is backed up
        // and backedUp stays false.
        if (SafeFiles::entryExists(parent.get(), target.name)) {
            move(parent.get(), target.name, backups.get(), backupName);
            outcome.backedUp = true;
        }
        // The staging folder was unpacked into the same parent, so this final move stays inside
        // one folder.
        move(parent.get(), staging, parent.get(), target.name);
        return outcome;
    } catch (const std::exception &error) {
        // Any std::exception lands here, including one from opening the parent or the backups
        // folder, so either descriptor may still be invalid below.
        outcome.error = errorText(error);
    }
    // The backup is moved back only when it was made and the target name is still free. backedUp
    // being true means both descriptors opened.
    if (outcome.backedUp && !SafeFiles::entryExists(parent.get(), target.name)) {
        try {
            move(backups.get(), backupName, parent.get(), target.name);
        } catch (const std::exception &) {
            // The previous folder stays in the backups folder under its backup name.
        }
    }
    // When the parent could not be opened, the staging folder cannot be reached and is left as it
    // is.
    if (parent.isValid()) {
        try {
            SafeFiles::removeTree(parent.get(), staging);
        } catch (const FileSystemError &) {
            // A hidden, private folder is left behind.
        }
    }
    return outcome;
}

// The result of a restore: no backup of the target exists, a step failed, or the newest backup was
// put in place.
struct RestoreOutcome
{
    enum class Kind { NoBackup, Failed, Restored };
    Kind kind = Kind::NoBackup;
    // The error's description, or the restored backup's name.
    QString text;
};

RestoreOutcome restoreNewest(const PayloadTarget &target, const AgentPaths &paths, const QString &asideName,
                             const PayloadDeployer::MoveFunction &move, int keep)
{
    UniqueFd backups;
    QStringList names;
    try {
        // Opened without creating: a restore never makes a backups folder, and a missing one
        // simply means there are no backups.
        backups = PayloadTarget::openBackups(paths, false);
        names = SafeFiles::listFolder(backups.get());
    } catch (const FileSystemError &) {
        names.clear(); // no readable backups folder: no backups
    }
    // Only backups that belong to this target path count; the newest of them is chosen. When the
    // folder could not be opened the list is empty, so every later step has a valid backups
    // descriptor.
    const std::optional<QString> chosen = PayloadBackups::newestBackup(target.path, names);
    if (!chosen) {
        return {RestoreOutcome::Kind::NoBackup, {}};
    }
    UniqueFd parent;
    bool movedAside = false;
    try {
        parent = target.openParent(false);
        if (SafeFiles::entryExists(parent.get(), target.name)) {
            // The current folder goes into the backups folder under asideName, so the restore
            // never deletes it.
            move(parent.get(), target.name, backups.get(), asideName);
            movedAside = true;
        }
    } catch (const std::exception &error) {
        return {RestoreOutcome::Kind::Failed, errorText(error)};
    }
    try {
        move(backups.get(), *chosen, parent.get(), target.name);
    } catch (const std::exception &error) {
        // Put the folder that was there back, so the target is never left missing.
        if (movedAside && !SafeFiles::entryExists(parent.get(), target.name)) {
            try {
                move(backups.get(), asideName, parent.get(), target.name);
            } catch (const std::exception &) {
                // It stays in the backups folder under its backup name.
            }
        }
        return {RestoreOutcome::Kind::Failed, errorText(error)};
    }
    // After a successful restore the backups of this path are trimmed to `keep`, the same as after
    // a deploy.
    pruneIn(backups.get(), target.path, keep);
    return {RestoreOutcome::Kind::Restored, *chosen};
}

} // namespace

// By default moves go through SafeFiles::moveEntry.
PayloadDeployer::PayloadDeployer(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_move(&SafeFiles::moveEntry)
{
}

void PayloadDeployer::setMoveFunctionForTesting(MoveFunction move)
{
    // An empty function puts the default back, so m_move is never empty.
    m_move = move ? std::move(move) : MoveFunction(&SafeFiles::moveEntry);
}

bool PayloadDeployer::handles(const QString &command)
{
    return command == QLatin1String("deploy_payload") || command == QLatin1String("restore_payload_backup");
}

QCoro::Task<PayloadCommandResult> PayloadDeployer::run(FleetCommand command)
{
    // Yields nothing both when the command has no parameter map and when the key is missing from
    // it.
    const auto parameter = [&command](const QString &key) -> std::optional<QString> {
        if (!command.params) {
            return std::nullopt;
        }
        const auto found = command.params->constFind(key);
        return found == command.params->constEnd() ? std::nullopt : std::optional(*found);
    };
    if (command.command == QLatin1String("deploy_payload")) {
        auto deploying = deployPayload(parameter(QStringLiteral("payload_id")));
        co_return co_await std::move(deploying);
    }
    if (command.command == QLatin1String("restore_payload_backup")) {
        auto restoring = restorePayloadBackup(parameter(QStringLiteral("target_path")));
        co_return co_await std::move(restoring);
    }
    co_return failure(QStringLiteral("Unknown command: ") + command.command);
}

QCoro::Task<PayloadCommandResult> PayloadDeployer::deployPayload(std::optional<QString> payloadId)
{
    // Each co_await may resume after the deployer was destroyed; self turns null then, and members
    // such as m_context, m_apps and m_move must not be touched again.
    QPointer<PayloadDeployer> self(this);
    const std::optional<qint64> id = parsePayloadId(payloadId);
    if (!id) {
        co_return failure(QStringLiteral("Missing or invalid payload_id parameter"));
    }
    // The parsed id is printed again, so "+007" appears in texts as "7".
    const QString idText = QString::number(*id);
    FleetAPIClient &fleet = *m_context.fleet;
    // A copy of the paths, so the blocking lambdas below depend on nothing owned by the deployer.
    const AgentPaths paths = m_context.paths;
    std::optional<QString> error;

    // 1-2. The payload record.
    RemotePayload payload;
    try {
        // The error is only kept here and reported after the self check, so an interrupted command
        // always answers with the interrupted text.
        payload = co_await fleet.fetchPayload(*id);
    } catch (const std::exception &caught) {
        error = errorText(caught);
    }
    if (!self) {
        co_return interrupted();
    }
    if (error) {
        co_return failure(QStringLiteral("Could not fetch payload ") + idText + QStringLiteral(": ") + *error);
    }

    // 3-4. The target, checked as text and on disk.
    auto resolving =
        runBlocking([targetPath = payload.targetPath, paths] { return PayloadTarget::resolve(targetPath, paths); });
    // resolve answers either the target or a refusal text, which is returned as the failure
    // message unchanged.
    const auto resolved = co_await std::move(resolving);
    if (!self) {
        co_return interrupted();
    }
    if (const QString *refusal = std::get_if<QString>(&resolved)) {
        co_return failure(*refusal);
    }
    const PayloadTarget target = std::get<PayloadTarget>(resolved);

    // 5. The archive, removed whenever the deploy ends from here on.
    QString archive;
    try {
        // archive stays empty when the download throws.
        archive = co_await fleet.downloadPayload(*id);
    } catch (const std::exception &caught) {
        error = errorText(caught);
    }
    // Made after the try so that it covers every later return, interruption included, and removes
    // the downloaded file when the coroutine ends.
    const ArchiveFile archiveFile(archive);
    if (!self) {
        co_return interrupted();
    }
    if (error) {
        co_return failure(QStringLiteral("Download failed: ") + *error);
    }

    // 6-7. Verification.
    QString digest;
    try {
        auto hashing = runBlocking([archive] { return PayloadArchiver::sha256(archive); });
        digest = co_await std::move(hashing);
    } catch (const std::exception &caught) {
        error = errorText(caught);
    }
    if (!self) {
        co_return interrupted();
    }
    if (error) {
        co_return failure(QStringLiteral("Could not verify download: ") + *error);
    }
    // The computed digest is compared with the one in the payload record, and a mismatch ends the
    // deploy before anything is unpacked.
    if (!PayloadArchiver::checksumsMatch(payload.sha256, digest)) {
        co_return failure(PayloadArchiver::checksumMismatchText(payload.sha256, digest));
    }

    // 8. Unpacking beside the target; missing parents are made without following links.
    QString staging;
    try {
        // openParent(true) creates missing parent folders; the result is the name of the staging
        // folder inside that parent, which the swap later moves under the target name.
        auto unpacking = runBlocking([archive, target] {
            const UniqueFd parent = target.openParent(true);
            return PayloadArchiver::extractPayloadArchive(archive, parent.get());
        });
        staging = co_await std::move(unpacking);
    } catch (const std::exception &caught) {
        error = errorText(caught);
    }
    if (!self) {
        // A failed unpack leaves no known staging name, so only a successful one is cleaned up in
        // the background.
        if (!error) {
            discardStaging(target, staging);
        }
        co_return interrupted();
    }
    if (error) {
        co_return failure(*error);
    }

    // 9. The apps that use the folder.
    const QStringList apps = payload.relaunchBundleIds;
    auto quitting = terminatePayloadApps(apps);
    co_await std::move(quitting);
    if (!self) {
        // The apps have been quit but are not reopened when the deployer is gone; the unused
        // staging folder is removed.
        discardStaging(target, staging);
        co_return interrupted();
    }

    // 10. The swap, with its roll-back.
    const QString backupName = PayloadBackups::backupFolderName(target.path, m_context.clock->now());
    // m_move is copied into the lambda, so the move in use when the swap starts is the one run on
    // the pool.
    auto swapping = runBlocking([target, staging, paths, backupName, move = m_move] {
        return swapIntoPlace(target, staging, paths, backupName, move);
    });
    const SwapOutcome swap = co_await std::move(swapping);
    // When the deployer is gone after the swap, the answer is the interrupted text even if the
    // swap succeeded, and the apps are not reopened.
    if (!self) {
        co_return interrupted();
    }
    if (swap.error) {
        // The apps are reopened whether or not the previous folder is back in place.
        auto reopening = relaunchPayloadApps(apps);
        co_await std::move(reopening);
        if (!self) {
            co_return interrupted();
        }
        logError(QStringLiteral("Payload ") + idText + QStringLiteral(" deploy failed and was rolled back: ") +
                     *swap.error,
                 logcat::payload);
        co_return failure(QStringLiteral("Deploy failed, previous folder restored: ") + *swap.error);
    }

    // 11. Success.
    auto relaunching = relaunchPayloadApps(apps);
    co_await std::move(relaunching);
    if (!self) {
        co_return interrupted();
    }
    // After a successful deploy, backups of this path are trimmed to kBackupsKept, which is 3.
    // openBackups without create throws when there is no backups folder, which means there is
    // nothing to prune.
    auto pruning = runBlocking([paths, targetPath = target.path] {
        try {
            const UniqueFd backups = PayloadTarget::openBackups(paths, false);
            pruneIn(backups.get(), targetPath, kBackupsKept);
        } catch (const FileSystemError &) {
            // Nothing to prune.
        }
    });
    co_await std::move(pruning);
    if (!self) {
        co_return interrupted();
    }
    // For example: Deployed "Fonts" to <path> (previous folder backed up), relaunched 2 app(s).
    QString text = QStringLiteral("Deployed \"") + payload.name + QStringLiteral("\" to ") + target.path;
    if (swap.backedUp) {
        text += QStringLiteral(" (previous folder backed up)");
    }
    if (!apps.isEmpty()) {
        text += QStringLiteral(", relaunched ") + QString::number(apps.size()) + QStringLiteral(" app(s)");
    }
    logInfo(text, logcat::payload);
    co_return PayloadCommandResult{true, text};
}

QCoro::Task<PayloadCommandResult> PayloadDeployer::restorePayloadBackup(std::optional<QString> targetPath)
{
    QPointer<PayloadDeployer> self(this);
    if (!targetPath) {
        co_return failure(QStringLiteral("Missing target_path parameter"));
    }
    const AgentPaths paths = m_context.paths;
    // The same text and on-disk checks as a deploy apply, so a restore cannot reach a folder
    // outside the payload area either.
    auto resolving = runBlocking([path = *targetPath, paths] { return PayloadTarget::resolve(path, paths); });
    const auto resolved = co_await std::move(resolving);
    if (!self) {
        co_return interrupted();
    }
    if (const QString *refusal = std::get_if<QString>(&resolved)) {
        co_return failure(*refusal);
    }
    const PayloadTarget target = std::get<PayloadTarget>(resolved);

    // The name under which the current folder is kept aside, made from the target path and the
    // current time.
    const QString asideName = PayloadBackups::backupFolderName(target.path, m_context.clock->now());
    auto restoring = runBlocking([target, paths, asideName, move = m_move] {
        return restoreNewest(target, paths, asideName, move, kBackupsKept);
    });
    const RestoreOutcome outcome = co_await std::move(restoring);
    if (!self) {
        co_return interrupted();
    }
    switch (outcome.kind) {
    case RestoreOutcome::Kind::NoBackup:
        co_return failure(QStringLiteral("No backup found for ") + target.path);
    case RestoreOutcome::Kind::Failed:
        co_return failure(QStringLiteral("Restore failed: ") + outcome.text);
    case RestoreOutcome::Kind::Restored:
        break;
    }
    const QString text = QStringLiteral("Restored ") + target.path + QStringLiteral(" from backup ") + outcome.text;
    logInfo(text, logcat::payload);
    co_return PayloadCommandResult{true, text};
}

QCoro::Task<> PayloadDeployer::terminatePayloadApps(QStringList bundleIds)
{
    QPointer<PayloadDeployer> self(this);
    // Without app control or apps to quit this returns at once, with no pause at all.
    if (!m_apps || bundleIds.isEmpty()) {
        co_return;
    }
    const QList<PayloadAppControl::Instance> instances = m_apps->runningInstances(bundleIds);
    // When none of the apps is running, the 1-second pause is skipped as well.
    if (instances.isEmpty()) {
        co_return;
    }
    // Every quit request goes out before the first check, so all apps get the same waiting time.
    for (const PayloadAppControl::Instance instance : instances) {
        m_apps->requestQuit(instance);
    }
    Clock &clock = *m_context.clock;
    // The check comes before each sleep, so the loop sleeps at most 20 times; an app that is still
    // running after the last sleep is forced.
    for (int check = 0; check < kQuitChecks; ++check) {
        const bool allGone = std::all_of(instances.begin(), instances.end(),
                                         [this](PayloadAppControl::Instance i) { return m_apps->hasTerminated(i); });
        if (allGone) {
            break; // the remaining checks would pass without waiting
        }
        co_await clock.sleep(kQuitCheckInterval);
        // The object may be gone, or setAppControl may have cleared the control, during the sleep;
        // either way the wait ends without forcing anything.
        if (!self || !m_apps) {
            co_return;
        }
    }
    // Only instances that are still running are forced.
    for (const PayloadAppControl::Instance instance : instances) {
        if (!m_apps->hasTerminated(instance)) {
            m_apps->forceQuit(instance);
        }
    }
    // The pause follows every quit, including one where all apps left on request.
    co_await clock.sleep(kAfterQuitPause);
}

QCoro::Task<> PayloadDeployer::relaunchPayloadApps(QStringList bundleIds)
{
    QPointer<PayloadDeployer> self(this);
    for (const QString &bundleId : bundleIds) {
        // Without app control the path is empty, so every app is logged as not installed.
        const QString path = m_apps ? m_apps->applicationPath(bundleId) : QString();
        if (path.isEmpty()) {
            logError(QStringLiteral("Payload relaunch: ") + bundleId + QStringLiteral(" not installed"),
                     logcat::payload);
            continue;
        }
        // m_apps is known to be set here, since a path was found through it.
        auto opening = m_apps->open(path);
        co_await std::move(opening);
        // Checked after each open, because the deployer can be destroyed while an app is opening.
        if (!self) {
            co_return;
        }
    }
}

} // namespace vigilex
