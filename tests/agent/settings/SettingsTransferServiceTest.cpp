// The settings file: export, decode and import between two homes, with the real files, defaults and
// secret service of each.

#include "agent/settings/SettingsTransferService.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "agent/enforcement/PolicyEngine.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "core/LocalScheduledRestart.h"
#include "support/AgentHarness.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace vigilex {
namespace {

using TransferService = SettingsTransferService;
using Snapshot = TransferService::SettingsSnapshot;
using TransferError = TransferService::TransferError;

// One computer: an agent with its own home, defaults and secret-service prefix, and the three services.
struct Computer
{
    // Defaults are registered before any test reads them, and the engine is given the other two
    // services, which are also passed together by services().
    explicit Computer(const QString &root)
        : agent(root), engine(agent.context), retention(agent.context), shares(agent.context)
    {
        agent.settings.registerDefaults();
        engine.setFolderRetention(&retention);
        engine.setShareMonitor(&shares);
    }
    // Removes the secret-store entries this computer's tests may create: planted share passwords,
    // an entry for every lock scope, and the account secret.
    ~Computer()
    {
        for (const QUuid &id : plantedPasswords) {
            agent.keychain.remove(NetworkShareMonitor::passwordKey(id));
        }
        for (AppLock::LockScope scope : AppLock::allScopes()) {
            agent.keychain.remove(AppLock::rawValue(scope));
        }
        agent.secrets.deleteSecret(QStringLiteral("Studio Account"));
    }

    TransferService::Services services() { return {agent.context, engine, retention, shares}; }
    UserDefaults &defaults() { return agent.defaults; }
    QString support() const { return agent.context.paths.applicationSupport; }

    // The share's address is built from its name. A password is stored only when it is non-empty,
    // and only then is the id remembered for cleanup.
    MonitoredShare addShare(const QString &name, const QString &password)
    {
        MonitoredShare share;
        share.name = name;
        share.address = QStringLiteral("smb://nas.local/") + name;
        share.username = QStringLiteral("studio");
        shares.upsertShare(share);
        if (!password.isEmpty()) {
            shares.setPassword(password, share);
            plantedPasswords << share.id;
        }
        return share;
    }
    std::optional<QString> sharePassword(const QUuid &id) const
    {
        // nullopt when no password is stored for the share.
        return agent.keychain.read(NetworkShareMonitor::passwordKey(id));
    }
    // ASSERT in a void helper stops only this helper, not the calling test.
    void writePolicies(const std::vector<DevicePolicy> &policies) { ASSERT_TRUE(engine.savePolicies(policies)); }

    test::TestAgent agent;
    PolicyEngine engine;
    FolderRetentionService retention;
    NetworkShareMonitor shares;
    QList<QUuid> plantedPasswords;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so it never compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

DevicePolicy policyWithShare(const QString &name, const MonitoredShare &share)
{
    DevicePolicy policy;
    policy.name = name;
    policy.monitoredShares = {share};
    return policy;
}

class SettingsTransferTest : public ::testing::Test
{
protected:
    test::TestFolder homeA;
    test::TestFolder homeB;
    // homeA is declared before a, so its folder exists when the computer is built on it, and a is
    // destroyed before homeA.
    std::unique_ptr<Computer> a = std::make_unique<Computer>(homeA.path());
};

// Export on one computer, import on a fresh one: the same preferences and the same three lists, and
// nothing secret in between.
TEST_F(SettingsTransferTest, ExportThenImportOnAFreshHomeCarriesEverythingButSecrets)
{
    UserDefaults &defaults = a->defaults();
    defaults.set(FleetSettingsStore::lowDataModeKey, true);
    defaults.set(FleetSettingsStore::alertScopeKey, QStringLiteral("location"));
    defaults.set(FleetSettingsStore::photographerKey, QStringLiteral("Studio Account"));
    defaults.set(FleetSettingsStore::eventCodeKey, QStringLiteral("EVT-2041"));
    defaults.set(FleetSettingsStore::workflowShowUpdatesKey, false);
    defaults.set(FleetSettingsStore::hideWindowAtLaunchKey, true);
    defaults.set(FleetSettingsStore::autoRestartServicesKey, false);
    // Enabled at 4:30 on Monday to Friday.
    LocalScheduledRestart{true, 4, 30, Weekdays::mondayToFriday()}.write(defaults);
    defaults.set(FleetSettingsStore::autoLockOnLaunchKey, true);
    a->agent.settings.setPinnedVersions({{QStringLiteral("com.example.tether"), QStringLiteral("2.10")}});
    // Settings that never travel.
    defaults.set(FleetSettingsStore::agentModeKey, true);
    defaults.set(FleetSettingsStore::workflowFocusThisMacKey, true);
    defaults.set(QStringLiteral("pauseDurationsMinutes"), QStringLiteral("5,10"));

    // Secrets of every kind.
    const QString lockPassword = QStringLiteral("correct horse");
    AppLock lock(defaults, a->agent.context.serial, a->agent.keychain);
    ASSERT_TRUE(lock.setPassword(AppLock::LockScope::settings, lockPassword));
    const QString legacyHash = AppLock::hashPassword(QStringLiteral("legacy pause"));
    // The legacy value goes straight into the defaults under the pause scope's key, outside
    // AppLock's password call.
    defaults.set(AppLock::rawValue(AppLock::LockScope::pause), legacyHash);
    defaults.set(FleetSettingsStore::recoveryCodePrefixKey, QStringLiteral("PLANTED-PREFIX"));
    // The recovery code is derived from the prefix and the serial. Neither the code nor the prefix
    // may appear in the export.
    const QString recoveryCode = AppLock::recoveryCode(QStringLiteral("PLANTED-PREFIX"), a->agent.context.serial);
    const QString fleetSecret = QStringLiteral("fleet-secret-7Hq2Zr9");
    ASSERT_TRUE(
        a->agent.secrets.saveSecret(fleetSecret, 41, QStringLiteral("fs_…Zr9"), QStringLiteral("Studio Account")));
    const QString sharePassword = QStringLiteral("share-pw-Xk3");
    const MonitoredShare share = a->addShare(QStringLiteral("photos"), sharePassword);

    RetentionRule rule;
    rule.name = QStringLiteral("Exports");
    rule.folderPath = QStringLiteral("/Users/Shared/Exports");
    ASSERT_TRUE(a->retention.upsertRule(rule));
    DevicePolicy kiosk = policyWithShare(QStringLiteral("Kiosk"), share);
    kiosk.assignedSerials = {QStringLiteral("OTHER-SERIAL")};
    a->writePolicies({kiosk});

    const Snapshot exported = TransferService::snapshot(a->services());
    const QByteArray bytes = TransferService::encode(exported);
    // The hash of the lock password is checked as well as the password itself, so no form of any
    // secret may appear in the bytes.
    for (const QString &secret : {lockPassword, AppLock::hashPassword(lockPassword), legacyHash, recoveryCode,
                                  QStringLiteral("PLANTED-PREFIX"), fleetSecret, sharePassword}) {
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
    }
    // Both spellings of the focus key are checked, so neither form leaks.
    for (const char *notCarried : {"agentMode", "workflowFocusThisMac", "workflow_focusThisMac", "pauseDurations"}) {
        EXPECT_FALSE(bytes.contains(notCarried)) << notCarried;
    }
    // Sorted keys at the top level; the date in ISO form, whole seconds.
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    // QJsonObject::keys is sorted, so this pins the exact set of top-level members.
    EXPECT_EQ(top.keys(), (QStringList{"appVersion", "exportedAt", "formatVersion", "monitoredShares", "policies",
                                       "preferences", "retentionRules"}));
    // Qt::ISODate carries no milliseconds, so exportedAt matches the clock to the second.
    EXPECT_EQ(top.value(QStringLiteral("exportedAt")).toString(), a->agent.clock.now().toUTC().toString(Qt::ISODate));
    EXPECT_EQ(top.value(QStringLiteral("preferences")).toObject().size(), 22);
    // Decoding the encoded bytes gives back the same snapshot.
    EXPECT_EQ(TransferService::decode(bytes), exported);

    // The file the user chose is the owner's alone.
    const QString file = homeA.file(QStringLiteral("exported/QUAV Vigilex Settings.json"));
    TransferService::writeExportFile(file, bytes);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(TransferService::readImportFile(file), bytes);

    Computer b(homeB.path());
    const QString summary =
        TransferService::importSnapshot(TransferService::decode(TransferService::readImportFile(file)), b.services());
    EXPECT_EQ(summary, QStringLiteral("Imported 1 policies, 1 cleanup rules, 1 network shares."));
    EXPECT_EQ(TransferService::readPreferences(b.agent.context), TransferService::readPreferences(a->agent.context));
    // Each of the three lists is byte-identical on the second home.
    EXPECT_EQ(readFile(b.engine.policiesFilePath()), readFile(a->engine.policiesFilePath()));
    EXPECT_EQ(readFile(b.retention.rulesFilePath()), readFile(a->retention.rulesFilePath()));
    EXPECT_EQ(readFile(b.shares.sharesFilePath()), readFile(a->shares.sharesFilePath()));
    EXPECT_EQ(b.shares.shares(), a->shares.shares());
    EXPECT_EQ(b.retention.rules(), a->retention.rules());
    EXPECT_FALSE(b.defaults().contains(FleetSettingsStore::agentModeKey));
    // Neither the not-carried mode flag nor the legacy pause lock arrived.
    EXPECT_FALSE(b.defaults().contains(AppLock::rawValue(AppLock::LockScope::pause)));
    EXPECT_EQ(b.agent.keychain.readDetailed(NetworkShareMonitor::passwordKey(share.id)).status,
              KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(b.agent.keychain.readDetailed(AppLock::rawValue(AppLock::LockScope::settings)).status,
              KeychainStore::ReadStatus::NotFound);
    // Re-importing this computer's own export keeps its share's password.
    TransferService::importSnapshot(exported, a->services());
    EXPECT_EQ(a->sharePassword(share.id), sharePassword);
}

// A fresh home exports what every reader of it sees, the restart schedule as the settings window shows it.
TEST_F(SettingsTransferTest, AFreshHomeExportsTheValuesItsReadersSee)
{
    // The pin map holds one text value and one number. The test expects the whole map to be
    // rejected, not just the bad entry.
    a->defaults().set(
        FleetSettingsStore::pinnedVersionsKey,
        QVariantMap{{QStringLiteral("com.example.a"), QStringLiteral("1.0")}, {QStringLiteral("com.example.b"), 3}});
    const TransferService::Preferences p = TransferService::snapshot(a->services()).preferences;
    EXPECT_EQ(p.lowDataMode, false);
    EXPECT_EQ(p.alertScope, QStringLiteral("photographer"));
    EXPECT_EQ(p.photographer, std::nullopt);
    EXPECT_EQ(p.eventcode, std::nullopt);
    for (const std::optional<bool> &flag :
         {p.workflowShowSoftware, p.workflowShowUpdates, p.workflowShowInstalledApps, p.workflowShowPolicies,
          p.workflowShowPolicyManager, p.workflowShowEnforcementLog, p.workflowShowFolderCleanup,
          p.workflowShowNetworkShares, p.workflowShowFleetManagement, p.autoStartServices, p.autoRestartServices}) {
        EXPECT_EQ(flag, true);
    }
    EXPECT_EQ(p.hideWindowAtLaunch, false);
    EXPECT_EQ(p.scheduledRestartEnabled, false);
    EXPECT_EQ(p.scheduledRestartHour, 1);
    EXPECT_EQ(p.scheduledRestartMinute, 0);
    EXPECT_EQ(p.scheduledRestartDays, 127);
    EXPECT_EQ(p.autoLockOnLaunch, false);
    // A pin list holding a value that is not text is no pin list.
    EXPECT_EQ(p.pinnedVersions, (QMap<QString, QString>{}));
}

TEST(SettingsTransferDecodeTest, OnlySettingsFilesAreRead)
{
    // The top text is inserted ahead of "preferences", so every top fragment must end with a
    // comma.
    const auto file = [](const QString &top, const QString &preferences = QStringLiteral("{}")) {
        return QStringLiteral(R"({%1 "preferences": %2, "policies": [], "retentionRules": [], "monitoredShares": []})")
            .arg(top, preferences)
            .toUtf8();
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool accepted;
    };
    // Any whole-number version is accepted, including 0 and 2. Text and fractions are rejected, as
    // are wrongly typed members anywhere in the file.
    const Case cases[] = {
        {"version 1", file(R"("formatVersion": 1,)"), true},
        {"version 2", file(R"("formatVersion": 2,)"), true},
        {"version 0", file(R"("formatVersion": 0,)"), true},
        {"null and unknown members",
         file(R"("formatVersion": 1, "exportedAt": null, "extra": [1],)",
              R"({"lowDataMode": null, "somethingNew": "x"})"),
         true},
        {"every preference",
         file(R"("formatVersion": 1, "exportedAt": "2026-03-03T04:05:06Z", "appVersion": "2.1",)",
              R"({"lowDataMode": true, "alertScope": "", "photographer": "A", "eventcode": "E",
                                      "scheduledRestartHour": 4, "scheduledRestartDays": 62,
                                      "pinnedVersions": {"com.example.a": "1.0"}})"),
         true},
        {"not JSON", "this is not json", false},
        {"an array", "[]", false},
        {"empty", "", false},
        {"no version", file(QString()), false},
        {"version as text", file(R"("formatVersion": "1",)"), false},
        {"fractional version", file(R"("formatVersion": 1.5,)"), false},
        {"date that is no date", file(R"("formatVersion": 1, "exportedAt": "yesterday",)"), false},
        {"boolean as text", file(R"("formatVersion": 1,)", R"({"lowDataMode": "yes"})"), false},
        {"hour as a fraction", file(R"("formatVersion": 1,)", R"({"scheduledRestartHour": 1.5})"), false},
        {"pin that is no text", file(R"("formatVersion": 1,)", R"({"pinnedVersions": {"a": 2}})"), false},
        {"preferences as a list", file(R"("formatVersion": 1,)", QStringLiteral("[]")), false},
        {"no policies", R"({"formatVersion": 1, "preferences": {}, "retentionRules": [], "monitoredShares": []})",
         false},
        {"policy that is no object",
         R"({"formatVersion": 1, "preferences": {}, "policies": [5], "retentionRules": [], "monitoredShares": []})",
         false},
        {"share with a bad id",
         R"({"formatVersion": 1, "preferences": {}, "policies": [], "retentionRules": [],
             "monitoredShares": [{"id": "not-a-uuid"}]})",
         false},
        {"rule with a text age",
         R"({"formatVersion": 1, "preferences": {}, "policies": [], "retentionRules": [{"maxAgeHours": "72"}],
             "monitoredShares": []})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            // Unknown members and null values are ignored, not rejected.
            EXPECT_NO_THROW(TransferService::decode(c.bytes));
        } else {
            try {
                // A rejected file must throw TransferError. Any other exception type escapes the
                // catch and fails the test.
                TransferService::decode(c.bytes);
                ADD_FAILURE() << "accepted";
            } catch (const TransferError &error) {
                EXPECT_EQ(error.kind(), TransferError::Kind::notASettingsFile);
                EXPECT_EQ(error.description(), QStringLiteral("This isn't a QUAV Vigilex settings file."));
            }
        }
    }
    // A version other than 1 is kept as read.
    EXPECT_EQ(TransferService::decode(file(R"("formatVersion": 2,)")).formatVersion, 2);
}

// A policy library that exists but cannot be read is not exported as an empty one.
TEST_F(SettingsTransferTest, ACorruptPolicyLibraryFailsTheExportAndStaysAsItWas)
{
    // Malformed JSON (no closing bracket) with a number where a list belongs.
    const QByteArray corrupt("[{\"name\": \"Kiosk\", \"keepAliveRules\": 7}");
    QDir().mkpath(a->support());
    QFile file(a->engine.policiesFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(corrupt);
    file.close();
    try {
        // A library that cannot be read fails the export instead of being written out as empty.
        TransferService::exportSnapshot(a->services());
        ADD_FAILURE() << "exported";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("policies.json could not be read"));
    }
    // The failed export leaves the corrupt file byte for byte as it was.
    EXPECT_EQ(readFile(a->engine.policiesFilePath()), corrupt);
    // Without the file the library is empty, which is no error.
    ASSERT_TRUE(QFile::remove(a->engine.policiesFilePath()));
    EXPECT_TRUE(TransferService::snapshot(a->services()).policies.empty());
}

// Import writes the three lists first and all or none of them; passwords go only once the shares are saved.
TEST_F(SettingsTransferTest, AFailedWriteChangesNothingAndKeepsThePasswords)
{
    const MonitoredShare kept = a->addShare(QStringLiteral("kept"), QStringLiteral("pw-kept"));
    RetentionRule rule;
    rule.name = QStringLiteral("Exports");
    ASSERT_TRUE(a->retention.upsertRule(rule));
    a->writePolicies({policyWithShare(QStringLiteral("Old"), kept)});
    a->defaults().set(FleetSettingsStore::lowDataModeKey, false);
    Snapshot incoming;
    incoming.preferences.lowDataMode = true;
    incoming.policies = {DevicePolicy{}};
    // One policy, two rules and no shares, so a successful import would empty the shares list.
    incoming.retentionRules = {RetentionRule{}, RetentionRule{}};

    const QByteArray policiesBefore = readFile(a->engine.policiesFilePath());
    const QByteArray rulesBefore = readFile(a->retention.rulesFilePath());
    const QByteArray sharesBefore = readFile(a->shares.sharesFilePath());
    // Checks the file bytes, the services' in-memory lists, the preference and the kept password
    // all at once.
    const auto expectUnchanged = [&] {
        EXPECT_EQ(readFile(a->engine.policiesFilePath()), policiesBefore);
        EXPECT_EQ(readFile(a->retention.rulesFilePath()), rulesBefore);
        EXPECT_EQ(readFile(a->shares.sharesFilePath()), sharesBefore);
        EXPECT_EQ(a->retention.rules(), std::vector<RetentionRule>{rule});
        EXPECT_EQ(a->shares.shares(), QList<MonitoredShare>{kept});
        EXPECT_FALSE(a->defaults().boolValue(FleetSettingsStore::lowDataModeKey));
        EXPECT_EQ(a->sharePassword(kept.id), QStringLiteral("pw-kept"));
    };
    // Each failure must be of kind notWritten and carry the given description.
    const auto expectFailure = [&](const QString &text) {
        try {
            TransferService::importSnapshot(incoming, a->services());
            ADD_FAILURE() << "imported";
        } catch (const TransferError &error) {
            EXPECT_EQ(error.kind(), TransferError::Kind::notWritten);
            EXPECT_EQ(error.description(), text);
        }
    };

    // The last of the three files cannot be written (a folder holding a file stands in its place): the
    // first two are put back.
    const QString sharesPath = a->shares.sharesFilePath();
    ASSERT_TRUE(QFile::remove(sharesPath));
    // A folder with a file inside now stands at the shares file's path, so writing there fails.
    // Policies and rules are written before it.
    ASSERT_TRUE(QDir().mkpath(sharesPath + QStringLiteral("/blocker")));
    expectFailure(QStringLiteral("monitored_shares.json could not be written"));
    ASSERT_TRUE(QDir(sharesPath).removeRecursively());
    {
        QFile restore(sharesPath);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(sharesBefore);
    }
    expectUnchanged();

    // The support folder cannot be written at all: nothing is written and nothing deleted.
    const QString support = a->support();
    const QString moved = support + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(support, moved));
    {
        // A plain file now stands where the support folder was, so no list can be written.
        // policies.json, written first, is the one that fails.
        QFile blocker(support);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    expectFailure(QStringLiteral("policies.json could not be written"));
    ASSERT_TRUE(QFile::remove(support));
    ASSERT_TRUE(QDir().rename(moved, support));
    expectUnchanged();
}

// Passwords of shares that are gone are deleted; those a share may still be mounted with stay.
TEST_F(SettingsTransferTest, ImportDeletesOnlyThePasswordsNoShareUsesAnyMore)
{
    const MonitoredShare stays = a->addShare(QStringLiteral("stays"), QStringLiteral("pw-stays"));
    const MonitoredShare inImportedPolicy = a->addShare(QStringLiteral("policy"), QStringLiteral("pw-policy"));
    const MonitoredShare inActivePolicy = a->addShare(QStringLiteral("active"), QStringLiteral("pw-active"));
    const MonitoredShare gone = a->addShare(QStringLiteral("gone"), QStringLiteral("pw-gone"));
    // The policy in force here, assigned to this computer, then cached.
    DevicePolicy active = policyWithShare(QStringLiteral("Active"), inActivePolicy);
    // Assigned to this computer's serial, so loading from disk makes this policy the active one.
    active.assignedSerials = {a->agent.context.serial};
    a->writePolicies({active});
    a->engine.loadFromDisk();
    ASSERT_TRUE(a->engine.activePolicy().has_value());

    Snapshot incoming;
    // Only "stays" remains a share, and the imported policy references the "policy" share.
    incoming.monitoredShares = {stays};
    incoming.policies = {policyWithShare(QStringLiteral("Imported"), inImportedPolicy)};
    EXPECT_EQ(TransferService::importSnapshot(incoming, a->services()),
              QStringLiteral("Imported 1 policies, 0 cleanup rules, 1 network shares."));

    EXPECT_EQ(a->shares.shares(), QList<MonitoredShare>{stays});
    // The cached policy stays in force, since no imported policy names this computer.
    ASSERT_TRUE(a->engine.activePolicy().has_value());
    EXPECT_EQ(a->engine.activePolicy()->id, active.id);
    EXPECT_EQ(a->sharePassword(stays.id), QStringLiteral("pw-stays"));
    // Kept because the imported policy still names this share.
    EXPECT_EQ(a->sharePassword(inImportedPolicy.id), QStringLiteral("pw-policy"));
    // Kept because the cached active policy may still mount this share.
    EXPECT_EQ(a->sharePassword(inActivePolicy.id), QStringLiteral("pw-active"));
    // No share or policy uses "gone" any more, so its password is deleted.
    EXPECT_EQ(a->sharePassword(gone.id), std::nullopt);
}

// The pairing flags belong to the account: a file bringing another account clears them, one with the
// same account or none keeps them. Values no reader could use are left out and named.
TEST_F(SettingsTransferTest, ImportComparesTheAccountBeforeAndAfterAndLeavesOutImpossibleValues)
{
    struct Case
    {
        const char *name;
        std::optional<QString> accountInFile;
        bool flagsCleared;
    };
    const Case cases[] = {
        {"same account", QStringLiteral("Studio Account"), false},
        {"no account in the file", std::nullopt, false},
        {"other account", QStringLiteral("Other Account"), true},
        {"account removed", QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The account and both flags are set anew before each case, so the cases do not depend on
        // one another.
        a->defaults().set(FleetSettingsStore::photographerKey, QStringLiteral("Studio Account"));
        a->agent.secrets.isRevoked = true;
        a->agent.secrets.needsReentry = true;
        Snapshot incoming;
        incoming.preferences.photographer = c.accountInFile;
        TransferService::importSnapshot(incoming, a->services());
        // "Cleared" means both flags are false after the import.
        EXPECT_EQ(!a->agent.secrets.isRevoked && !a->agent.secrets.needsReentry, c.flagsCleared);
    }
    // The last case imported an empty account, which removes the key instead of storing an empty
    // value.
    EXPECT_FALSE(a->defaults().contains(FleetSettingsStore::photographerKey));

    LocalScheduledRestart{true, 3, 15, Weekdays::allDays()}.write(a->defaults());
    Snapshot incoming;
    // An hour of 25 and a day value of 200 cannot be read back; a minute of 45 can.
    incoming.preferences.scheduledRestartHour = 25;
    incoming.preferences.scheduledRestartMinute = 45;
    incoming.preferences.scheduledRestartDays = 200;
    // The values left out are named in the summary; the rest of the preferences are still
    // imported.
    EXPECT_EQ(TransferService::importSnapshot(incoming, a->services()),
              QStringLiteral("Imported 0 policies, 0 cleanup rules, 0 network shares. Not imported (impossible "
                             "values): scheduledRestartHour, scheduledRestartDays."));
    // Only the minute changed; the enabled flag, hour and days keep their old values.
    EXPECT_EQ(LocalScheduledRestart::read(a->defaults()), (LocalScheduledRestart{true, 3, 45, Weekdays::allDays()}));
}

TEST_F(SettingsTransferTest, AnImportFileLargerThanAnySettingsFileIsNotRead)
{
    const QString big = homeA.file(QStringLiteral("big.json"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is enough for the file to be refused. The file is sized by resize,
    // without writing its contents.
    ASSERT_TRUE(file.resize(TransferService::maximumFileSize + 1));
    file.close();
    try {
        TransferService::readImportFile(big);
        ADD_FAILURE() << "read";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.kind(), TransferError::Kind::fileTooLarge);
    }
    try {
        // A missing file fails with its own description, distinct from the too-large case.
        TransferService::readImportFile(homeA.file(QStringLiteral("missing.json")));
        ADD_FAILURE() << "read";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("The file could not be read."));
    }
}

} // namespace
} // namespace vigilex

namespace vigilex {
namespace {

// The lists are in place before the preferences are written: when only the preferences cannot be saved, the
// import says so and what did arrive stays.
TEST_F(SettingsTransferTest, PreferencesThatCannotBeSavedAreReportedAfterTheListsArrived)
{
    const QString defaultsPath = a->defaults().filePath();
    ASSERT_TRUE(QFile::remove(defaultsPath));
    // A folder with a file inside now stands at the defaults file's path, so only saving the
    // preferences fails.
    ASSERT_TRUE(QDir().mkpath(defaultsPath + QStringLiteral("/blocker")));
    Snapshot incoming;
    incoming.preferences.lowDataMode = true;
    // One rule and no policies, so the import leaves the policy library empty.
    incoming.retentionRules = {RetentionRule{}};
    try {
        TransferService::importSnapshot(incoming, a->services());
        ADD_FAILURE() << "imported";
    } catch (const TransferError &error) {
        // The lists were already written when the preferences failed, and the error says so.
        EXPECT_EQ(error.kind(), TransferError::Kind::preferencesNotSaved);
        EXPECT_EQ(error.description(), QStringLiteral("the preferences could not be saved (policies, cleanup rules and "
                                                      "network shares were imported)"));
    }
    EXPECT_EQ(a->retention.rules(), incoming.retentionRules);
    // The written policy library is an empty JSON array.
    EXPECT_EQ(readFile(a->engine.policiesFilePath()).trimmed(), QByteArray("[\n]"));
    // The blocking folder is removed so the defaults path is free again.
    ASSERT_TRUE(QDir(defaultsPath).removeRecursively());
}

} // namespace
} // namespace vigilex
