// Restoring payload backups, and both commands the whole way from the console's upload to the result the
// fleet server receives.
#include "PayloadTestSupport.h"

#include "agent/payloads/PayloadBackups.h"
#include "core/AppLog.h"
#include "core/SafeFiles.h"

#include <QUuid>

#include <cerrno>

using namespace vigilex;
using namespace vigilex::test;

namespace {

using test::kConfig;

// A one-file tree whose contents name the label, so readTree shows which version is in place.
Files settingsVersion(const QString &label)
{
    return {{QStringLiteral("settings.json"), ("{\"version\":\"" + label + "\"}").toUtf8()}};
}

class PayloadRestoreTest : public PayloadTest
{
protected:
    // The target holds "zero"; one deploy put "one" in place and backed up "zero".
    void deployOverZero()
    {
        writeTree(local(kConfig), settingsVersion(QStringLiteral("zero")));
        ASSERT_TRUE(deploy(upload(settingsVersion(QStringLiteral("one")), kConfig).id).success);
        // Moves the clock on so the next backup or restore gets a name distinct from the deploy's
        // backup.
        agent->clock.advance(Seconds(1));
    }
};

} // namespace

TEST_F(PayloadRestoreTest, ParameterAndMissingBackups)
{
    // An absent parameter and an empty one give different messages.
    EXPECT_EQ(restore(std::nullopt), (PayloadCommandResult{false, QStringLiteral("Missing target_path parameter")}));
    EXPECT_EQ(restore(QString()), (PayloadCommandResult{false, QStringLiteral("No target path given.")}));
    // The area check runs before any backup lookup.
    EXPECT_EQ(restore(QStringLiteral("/tmp/x")),
              (PayloadCommandResult{false, QStringLiteral("Payloads can only target folders inside /Users/Shared.")}));
    // The backups folder does not exist yet, and the restore still answers "No backup found"
    // rather than failing on the missing folder. The trailing slash is dropped in the message.
    ASSERT_FALSE(QFileInfo::exists(backups()));
    EXPECT_EQ(restore(QStringLiteral("/Users/Shared/Nothing/")),
              (PayloadCommandResult{false, QStringLiteral("No backup found for /Users/Shared/Nothing")}));
}

TEST_F(PayloadRestoreTest, TwoRestoresInARowSwapBack)
{
    deployOverZero();
    // After deployOverZero the only backup is the copy of "zero".
    const QString zeroBackup = entries(backups()).value(0);
    EXPECT_EQ(restore(kConfig), (PayloadCommandResult{true, QStringLiteral("Restored ") + kConfig +
                                                                QStringLiteral(" from backup ") + zeroBackup}));
    EXPECT_EQ(readTree(local(kConfig)), settingsVersion(QStringLiteral("zero")));
    // Restoring swaps the two: the current "one" is backed up under a name from the current clock,
    // and zero's backup is used up.
    const QString oneBackup = PayloadBackups::backupFolderName(kConfig, agent->clock.now());
    EXPECT_EQ(entries(backups()), QStringList{oneBackup});
    EXPECT_EQ(log.count(QStringLiteral("Restored ") + kConfig + QStringLiteral(" from backup ") + zeroBackup), 1);

    // A new second keeps the second restore's backup name from colliding with the first restore's.
    agent->clock.advance(Seconds(1));
    EXPECT_EQ(restore(kConfig).message,
              QStringLiteral("Restored ") + kConfig + QStringLiteral(" from backup ") + oneBackup);
    EXPECT_EQ(readTree(local(kConfig)), settingsVersion(QStringLiteral("one")));
    // The second restore swaps back: "one" returns, and "zero" is once more the single backup.
    EXPECT_EQ(readTree(backups() + QLatin1Char('/') + entries(backups()).value(0)),
              settingsVersion(QStringLiteral("zero")));
}

TEST_F(PayloadRestoreTest, AFailedFinalMoveLeavesTheOldTargetInPlace)
{
    deployOverZero();
    const QStringList before = entries(backups());
    // Fails any move whose source is one of the existing backups, so moving the backup into place
    // fails.
    deployer->setMoveFunctionForTesting([&before](int from, const QString &fromName, int to, const QString &toName) {
        if (before.contains(fromName)) {
            throw FileSystemError(QStringLiteral("Disk on fire"), EIO);
        }
        SafeFiles::moveEntry(from, fromName, to, toName);
    });
    EXPECT_EQ(restore(kConfig), (PayloadCommandResult{false, QStringLiteral("Restore failed: Disk on fire")}));
    // After the failure, the target still holds "one" and the backups list is unchanged, so any
    // move made before the failing one was undone.
    EXPECT_EQ(readTree(local(kConfig)), settingsVersion(QStringLiteral("one")));
    EXPECT_EQ(entries(backups()), before);
    EXPECT_EQ(readTree(backups() + QLatin1Char('/') + before.value(0)), settingsVersion(QStringLiteral("zero")));
}

TEST_F(PayloadRestoreTest, AMissingTargetIsFilledFromItsBackup)
{
    deployOverZero();
    // With the target removed, the restore moves the backup in and has nothing to back up, so the
    // backups folder ends empty.
    QDir(local(kConfig)).removeRecursively();
    EXPECT_TRUE(restore(kConfig).success);
    EXPECT_EQ(readTree(local(kConfig)), settingsVersion(QStringLiteral("zero")));
    EXPECT_EQ(entries(backups()), QStringList());
}

TEST_F(PayloadRestoreTest, EarlierFormBackupsAreRestoredOnlyWhenTheirFolderIsCertain)
{
    const QString config = QStringLiteral("/Users/Shared/Config");
    // A backup named from the last path component and a time alone, with nothing recording which
    // folder it came from.
    writeTree(backups() + QStringLiteral("/Config-20260101-120000"), settingsVersion(QStringLiteral("earlier")));
    writeTree(local(config), settingsVersion(QStringLiteral("now")));
    // With no other backup to compete, the only "Config" backup is taken as this target's and
    // restored.
    EXPECT_EQ(restore(config).message,
              QStringLiteral("Restored /Users/Shared/Config from backup Config-20260101-120000"));
    EXPECT_EQ(readTree(local(config)), settingsVersion(QStringLiteral("earlier")));

    // Start again with the earlier-form backup alone, and give another folder named Config a backup: now
    // whose the earlier one is cannot be told.
    agent->clock.advance(Seconds(1));
    // Clears the backups so the older-form backup is tried again in a new setting.
    ASSERT_TRUE(QDir(backups()).removeRecursively());
    writeTree(backups() + QStringLiteral("/Config-20260101-120000"), settingsVersion(QStringLiteral("earlier")));
    // A current-form backup of another folder also named Config makes the older-form name
    // ambiguous.
    writeTree(backups() + QLatin1Char('/') +
                  PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/Other/Config"), agent->clock.now()),
              settingsVersion(QStringLiteral("other")));
    // The ambiguous older-form backup is refused rather than guessed, and it stays in place
    // untouched.
    EXPECT_EQ(restore(config),
              (PayloadCommandResult{false, QStringLiteral("No backup found for /Users/Shared/Config")}));
    EXPECT_EQ(readTree(backups() + QStringLiteral("/Config-20260101-120000")),
              settingsVersion(QStringLiteral("earlier")));
    EXPECT_EQ(readTree(local(config)), settingsVersion(QStringLiteral("earlier")));
}

// Both commands as the command poller carries them out: the console uploads a payload, the server queues
// the command, the agent polls it, runs it and reports the result.
TEST_F(PayloadRestoreTest, CommandsFromTheServerEndToEnd)
{
    // Sets a unique bundle identifier for this run; it is cleared again at the end of the test.
    AppLog::setBundleIdentifier(QStringLiteral("com.morvane.test.payload.") +
                                QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString account = QStringLiteral("studio");
    // With authentication required, the poll and the report only succeed once a secret issued for
    // the account is saved, which the isPaired check confirms.
    server.setRequireAuth(true);
    agent->defaults.set(QStringLiteral("vigilex_photographer"), account);
    const auto issued = server.issueSecret(account);
    ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, account));
    ASSERT_TRUE(agent->fleet.isPaired());

    writeTree(local(kConfig), settingsVersion(QStringLiteral("zero")));
    apps.installed[QStringLiteral("com.example.Kiosk")] = QStringLiteral("/Applications/Kiosk.app");
    const RemotePayload payload = upload(settingsVersion(QStringLiteral("one")), kConfig,
                                         {QStringLiteral("com.example.Kiosk")}, QStringLiteral("Kiosk v1"));

    const QString serial = agent->context.serial;
    // Polls once and expects exactly one queued command. It runs the command through the deployer
    // while driving the test clock, reports the result to the server and returns it.
    const auto runNext = [&]() -> PayloadCommandResult {
        const FleetPendingCommands pending = runTask(agent->fleet.pollCommands(serial));
        EXPECT_EQ(pending.commands.size(), 1u);
        // On an empty poll it returns a default result so the test can go on after the failed
        // expectation.
        if (pending.commands.empty()) {
            return {};
        }
        const FleetCommand command = pending.commands.front();
        EXPECT_TRUE(PayloadDeployer::handles(command.command));
        const PayloadCommandResult result = drive(agent->clock, deployer->run(command));
        runTask(agent->fleet.reportCommandResult(command.id, result.success, result.message));
        return result;
    };
    // Finds the server's record for a command id; an id not found yields two empty optionals.
    const auto reported = [&](qint64 id) {
        for (const auto &record : server.commands(serial)) {
            if (record.id == id) {
                return std::pair(record.success, record.result);
            }
        }
        return std::pair(std::optional<bool>(), std::optional<QString>());
    };

    const qint64 deployId =
        server.queueCommand(serial, QStringLiteral("deploy_payload"),
                            QMap<QString, QString>{{QStringLiteral("payload_id"), QString::number(payload.id)}});
    const QString deployed = QStringLiteral("Deployed \"Kiosk v1\" to ") + kConfig +
                             QStringLiteral(" (previous folder backed up), relaunched 1 app(s)");
    // The full deploy message: the previous folder was backed up and one Kiosk app was relaunched.
    EXPECT_EQ(runNext(), (PayloadCommandResult{true, deployed}));
    EXPECT_EQ(reported(deployId), std::pair(std::optional(true), std::optional(deployed)));
    EXPECT_EQ(readTree(local(kConfig)), settingsVersion(QStringLiteral("one")));
    EXPECT_EQ(apps.opened, QStringList{QStringLiteral("/Applications/Kiosk.app")});

    agent->clock.advance(Seconds(1));
    // The restore is queued a second later, so its backup name differs from the deploy's.
    const qint64 restoreId = server.queueCommand(serial, QStringLiteral("restore_payload_backup"),
                                                 QMap<QString, QString>{{QStringLiteral("target_path"), kConfig}});
    const PayloadCommandResult restored = runNext();
    EXPECT_TRUE(restored.success) << restored.message.toStdString();
    EXPECT_EQ(reported(restoreId), std::pair(std::optional(true), std::optional(restored.message)));
    EXPECT_EQ(readTree(local(kConfig)), settingsVersion(QStringLiteral("zero")));

    // A deploy queued without parameters is refused, and the server records the failure.
    const qint64 otherId = server.queueCommand(serial, QStringLiteral("deploy_payload"));
    EXPECT_EQ(runNext(), (PayloadCommandResult{false, QStringLiteral("Missing or invalid payload_id parameter")}));
    EXPECT_EQ(reported(otherId).first, std::optional(false));

    // Removes the saved secret and clears the bundle identifier set at the start.
    agent->secrets.deleteSecret(account);
    AppLog::setBundleIdentifier(QString());
}
