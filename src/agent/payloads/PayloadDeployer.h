#pragma once

#include "agent/AgentContext.h"
#include "records/CommandRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vigilex {

class PayloadAppControl;

// The answer of a payload command: a success flag and a one-line English text, reported as the command's
// result.
struct PayloadCommandResult
{
    bool success = false;
    QString message;
    bool operator==(const PayloadCommandResult &) const = default;
};

// Carries out the two payload commands of the fleet server:
//  - "deploy_payload" (parameter "payload_id") replaces a folder under the payload area with a payload's
//    contents: fetch the record, download and verify the archive, unpack it beside the target, quit the
//    payload's apps, move the current folder to the backups folder and the new one into place (rolling
//    back when a move fails), open the apps again and keep the three newest backups of that folder;
//  - "restore_payload_backup" (parameter "target_path") puts the newest backup of a folder back in place,
//    moving the current folder to the backups folder (and back again when the final move fails).
// Both never throw: every failure is a false flag with a text. Hashing, unpacking and moves run on the
// thread pool; the steps keep their order. Whether app management is enabled is the caller's check.
class PayloadDeployer : public QObject
{
    Q_OBJECT
public:
    // How many backups of one folder remain after a deploy or restore.
    static constexpr int kBackupsKept = 3;

    explicit PayloadDeployer(const AgentContext &context, QObject *parent = nullptr);

    // Quits and opens the payloads' applications; none means no application is quit, and every one to be
    // opened counts as not installed.
    void setAppControl(PayloadAppControl *apps) { m_apps = apps; }

    // True for the commands this object carries out.
    static bool handles(const QString &command);
    // The command poller's entry: runs a "deploy_payload" or "restore_payload_backup" command with its
    // parameters as they arrived. Any other command answers (false, "Unknown command: <name>").
    QCoro::Task<PayloadCommandResult> run(FleetCommand command);

    // The two handlers, given the command's parameter (absent when the command had none).
    QCoro::Task<PayloadCommandResult> deployPayload(std::optional<QString> payloadId);
    QCoro::Task<PayloadCommandResult> restorePayloadBackup(std::optional<QString> targetPath);

    // Asks the running instances of the apps to quit, checks up to 20 times at 0.5-second intervals
    // (on the clock), force-quits what is left, then waits 1 second.
    QCoro::Task<> terminatePayloadApps(QStringList bundleIds);
    // Opens each app in turn, waiting for each open; an app that is not installed is logged and skipped.
    QCoro::Task<> relaunchPayloadApps(QStringList bundleIds);

    // Moves an entry between two open folders; throws FileSystemError. Runs on the thread pool.
    using MoveFunction =
        std::function<void(int fromFolder, const QString &fromName, int toFolder, const QString &toName)>;
    // Replaces the move used by deploys and restores, so tests can make a chosen move fail.
    void setMoveFunctionForTesting(MoveFunction move);

private:
    const AgentContext &m_context;
    PayloadAppControl *m_apps = nullptr;
    MoveFunction m_move;
};

} // namespace vigilex
