/*
 * Tests AppLock, which keeps a lock flag per scope (app, policy, settings, pause) built from
 * password hashes kept in the Keychain, with the app flag also depending on the auto-lock default.
 * Each test builds an AppLock over its own defaults file and a KeychainStore under a fresh bundle
 * prefix, stores hashes with the helper, then checks launch state, unlocking, the recovery code,
 * removing and replacing passwords, and the move of legacy hashes out of the defaults. Two tests
 * run the same probe in a child process, once with the session bus cut and once with it, so the
 * only difference between them is whether the Keychain can be read.
 */
#include "core/AppLock.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/MachineSerial.h"
#include "support/ChildProbe.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vigilex;
using Scope = AppLock::LockScope;
using Removal = AppLock::PasswordRemoval;

namespace {

// The serial every lock here is made with; defaultCode is only valid for this value.
const QString serial = QStringLiteral("C02XK1ABJGH5");
// SHA-256 of "VGX-Rcv-7Q2M4K" + serial, first four bytes, upper case: worked out independently of the code.
const QString defaultCode = QStringLiteral("DA3AECB4");
// Equals hashPassword("secret"), as the hash test checks; it is also tried as a wrong entry, to
// show that typing the stored hash does not open a scope.
const QString secretHash = QStringLiteral("2bb1b87d13acad6621975845e70f331de99e587ba9d7a8235e210fccde5a0411");

// Every test keeps its items under a Keychain prefix of its own, so parallel runs in one keyring never
// meet and nothing of the real program is touched.
class AppLockTest : public test::HomeTest
{
protected:
    // Removes every scope's item under this fixture's bundle; the defaults file lives in the test
    // home and needs no cleanup here.
    void TearDown() override
    {
        for (Scope scope : AppLock::allScopes())
            keychain.remove(AppLock::rawValue(scope));
    }

    // Stores the hash exactly as AppLock reads it, so a lock constructed afterwards starts with
    // that scope holding a password.
    void setPassword(Scope scope, const QString &password)
    {
        ASSERT_TRUE(keychain.save(AppLock::hashPassword(password), AppLock::rawValue(scope)));
    }
    // Reads the Keychain directly rather than through AppLock, so a test can tell Found from
    // NotFound on its own.
    KeychainStore::ReadResult stored(Scope scope) { return keychain.readDetailed(AppLock::rawValue(scope)); }

    // Member initialisers run in declaration order: keychain needs bundle and defaults needs path,
    // so these four lines must keep their order.
    QString bundle = QStringLiteral("com.example.applock-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainStore keychain{bundle};
    QString path = home.file(QStringLiteral("defaults.json"));
    UserDefaults defaults{path};
};

// A lock made in a child whose session bus leads nowhere: its flags and answers, one word each.
[[maybe_unused]] const bool appLockProbeRegistered =
    test::registerProbe(QStringLiteral("applock"), [](const QString &argument) {
        // Four newline-separated fields: defaults path, bundle, serial and recovery code, in the
        // order the two probe tests join them.
        const QStringList parts = argument.split(QLatin1Char('\n'));
        if (parts.size() != 4)
            return QStringLiteral("bad probe");
        UserDefaults defaults(parts[0]);
        AppLock lock(defaults, parts[2], KeychainStore(parts[1]));
        QStringList answers;
        const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
        // Ten flags in a fixed order that the expected strings depend on. Example with the
        // Keychain readable and only a settings password: 0 0 1, then "secret" opens (1),
        // "anything" is refused (0), pause has no password so it accepts (1), removal succeeds
        // (1), settings is open (0), the code is accepted since no password is left (1), still
        // open (0).
        answers << flag(lock.isLocked()) << flag(lock.policyLocked()) << flag(lock.settingsLocked());
        answers << flag(lock.unlock(Scope::settings, QStringLiteral("secret")));
        answers << flag(lock.unlock(Scope::settings, QStringLiteral("anything")));
        answers << flag(lock.accepts(Scope::pause, QStringLiteral("anything")));
        answers << flag(lock.removePassword(Scope::settings, QStringLiteral("secret")) == Removal::removed);
        answers << flag(lock.settingsLocked());
        // The fourth field is the recovery code; with an unreadable Keychain it is the only entry
        // that opens settings, so the last flag drops from 1 to 0.
        answers << flag(lock.unlock(Scope::settings, parts[3]));
        answers << flag(lock.settingsLocked());
        return answers.join(QLatin1Char(' '));
    });

} // namespace

// Each raw value is both the Keychain account name and the legacy defaults key; the table must
// list scopes in the same order as allScopes.
TEST_F(AppLockTest, ScopesAndTheirKeys)
{
    const std::vector<std::pair<Scope, QString>> table = {
        {Scope::app, QStringLiteral("applock_hash")},
        {Scope::policy, QStringLiteral("policylock_hash")},
        {Scope::settings, QStringLiteral("settingslock_hash")},
        {Scope::pause, QStringLiteral("pauselock_hash")},
    };
    std::vector<Scope> order;
    for (const auto &[scope, raw] : table) {
        EXPECT_EQ(AppLock::rawValue(scope), raw);
        EXPECT_EQ(AppLock::scopeFromRawValue(raw), scope);
        order.push_back(scope);
    }
    EXPECT_EQ(AppLock::allScopes(), order);
    // The lookup is case-sensitive, and an empty string maps to no scope.
    EXPECT_EQ(AppLock::scopeFromRawValue(QStringLiteral("APPLOCK_HASH")), std::nullopt);
    EXPECT_EQ(AppLock::scopeFromRawValue(QString()), std::nullopt);
}

// The text is hashed exactly as entered: a trailing space gives a different hash, so nothing is
// trimmed or case-folded before hashing.
TEST_F(AppLockTest, HashIsPlainSha256InLowerCaseHexOfTheTextAsEntered)
{
    const std::vector<std::pair<QString, QString>> vectors = {
        {QStringLiteral("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
        {QString(), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
        {QStringLiteral("pässwörd"),
         QStringLiteral("46970bef70aced8123f0d5d094717e2a5cd412041e03b26376049fe65b2834a4")},
        {QStringLiteral("secret"), secretHash},
        {QStringLiteral("secret "), QStringLiteral("c34732285195b4cb251e7794e02100b241e1267dbf15fc642cf8a2931835d110")},
    };
    for (const auto &[text, hash] : vectors)
        EXPECT_EQ(AppLock::hashPassword(text), hash) << text.toStdString();
}

TEST_F(AppLockTest, LaunchStateFollowsStoredHashesAndAutoLock)
{
    struct Case
    {
        const char *name;
        std::vector<Scope> withPassword;
        QVariant autoLockOnLaunch;
        bool app, policy, settings;
    };
    // Only the app flag depends on auto-lock, and it needs an app password as well; policy and
    // settings lock whenever their hash exists, and a pause password alone sets no flag.
    const std::vector<Case> cases = {
        {"nothing stored", {}, QVariant(), false, false, false},
        {"app password, auto-lock absent", {Scope::app}, QVariant(), false, false, false},
        {"app password, auto-lock off", {Scope::app}, false, false, false, false},
        {"app password, auto-lock on", {Scope::app}, true, true, false, false},
        {"auto-lock on without app password", {}, true, false, false, false},
        {"policy password", {Scope::policy}, QVariant(), false, true, false},
        {"settings password", {Scope::settings}, QVariant(), false, false, true},
        {"pause password only", {Scope::pause}, true, false, false, false},
        {"all", {Scope::app, Scope::policy, Scope::settings, Scope::pause}, true, true, true, true},
    };
    // The cases share one fixture, so each run clears every Keychain item first and overwrites the
    // auto-lock key, so that nothing carries over from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (Scope scope : AppLock::allScopes())
            keychain.remove(AppLock::rawValue(scope));
        for (Scope scope : c.withPassword)
            setPassword(scope, QStringLiteral("secret"));
        defaults.set(FleetSettingsStore::autoLockOnLaunchKey, c.autoLockOnLaunch);
        AppLock lock(defaults, serial, keychain);
        EXPECT_EQ(lock.isLocked(), c.app);
        EXPECT_EQ(lock.policyLocked(), c.policy);
        EXPECT_EQ(lock.settingsLocked(), c.settings);
    }
}

TEST_F(AppLockTest, AnEmptyStoredHashCountsAsAPassword)
{
    ASSERT_TRUE(keychain.save(QString(), AppLock::rawValue(Scope::settings)));
    AppLock lock(defaults, serial, keychain);
    EXPECT_TRUE(lock.settingsLocked());
    // An empty entry hashes to the e3b0… value from the hash test, not to an empty string, so it
    // cannot match the empty stored hash and the scope stays locked.
    EXPECT_FALSE(lock.unlock(Scope::settings, QString()));
    EXPECT_TRUE(lock.settingsLocked());
}

TEST_F(AppLockTest, UnlockOpensOnlyWithTheExactPassword)
{
    setPassword(Scope::settings, QStringLiteral("secret"));
    setPassword(Scope::app, QStringLiteral("secret"));
    defaults.set(FleetSettingsStore::autoLockOnLaunchKey, true);
    AppLock lock(defaults, serial, keychain);
    QSignalSpy settingsChanges(&lock, &AppLock::settingsLockedChanged);
    ASSERT_TRUE(lock.settingsLocked());

    // The list includes secretHash itself: the entry is hashed before it is compared, so typing
    // the stored value fails too.
    for (const QString &wrong :
         {QStringLiteral("secret "), QStringLiteral(" secret"), QStringLiteral("Secret"), QString(), secretHash}) {
        EXPECT_FALSE(lock.unlockSettings(wrong)) << wrong.toStdString();
        EXPECT_TRUE(lock.settingsLocked());
    }
    // A failed unlock emits no change signal.
    EXPECT_EQ(settingsChanges.count(), 0);

    EXPECT_TRUE(lock.unlockSettings(QStringLiteral("secret")));
    EXPECT_FALSE(lock.settingsLocked());
    EXPECT_EQ(settingsChanges.count(), 1);
    EXPECT_TRUE(lock.isLocked()) << "other scopes are untouched";
    EXPECT_TRUE(lock.unlockApp(QStringLiteral("secret")));
    EXPECT_FALSE(lock.isLocked());
}

// With no password stored, unlock reports success but leaves a flag set by setLocked unchanged.
TEST_F(AppLockTest, AScopeWithoutPasswordAcceptsAnyEntryAndChangesNothing)
{
    AppLock lock(defaults, serial, keychain);
    lock.setLocked(Scope::app, true);
    EXPECT_TRUE(lock.unlock(Scope::app, QStringLiteral("whatever")));
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(lock.accepts(Scope::pause, QStringLiteral("whatever")));
}

// Traced: the pause call emits nothing, the repeated app lock emits once, policy on and then off
// emits twice, and the settingsLocked property write goes through the same path, emitting once.
TEST_F(AppLockTest, SetLockedNotifiesOnRealChangesAndIgnoresPause)
{
    AppLock lock(defaults, serial, keychain);
    QSignalSpy app(&lock, &AppLock::isLockedChanged);
    QSignalSpy policy(&lock, &AppLock::policyLockedChanged);
    QSignalSpy settings(&lock, &AppLock::settingsLockedChanged);

    lock.setLocked(Scope::pause, true);
    lock.setLocked(Scope::app, true);
    lock.setLocked(Scope::app, true);
    lock.setLocked(Scope::policy, true);
    lock.setLocked(Scope::policy, false);
    lock.setProperty("settingsLocked", true);
    EXPECT_EQ(app.count(), 1);
    EXPECT_EQ(policy.count(), 2);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_TRUE(lock.isLocked());
    EXPECT_FALSE(lock.policyLocked());
    EXPECT_TRUE(lock.settingsLocked());
}

// The code has to match exactly: lower case, a trailing space or seven characters are all refused.
// It clears a flag but never the stored hash, and removePassword refuses it.
TEST_F(AppLockTest, RecoveryCodeOpensAnyScopeButIsExactAndNeverRemovesAPassword)
{
    setPassword(Scope::policy, QStringLiteral("secret"));
    setPassword(Scope::pause, QStringLiteral("secret"));
    AppLock lock(defaults, serial, keychain);
    EXPECT_EQ(AppLock::defaultRecoveryCodePrefix.size(), 14);
    EXPECT_EQ(AppLock::recoveryCode(AppLock::defaultRecoveryCodePrefix, serial), defaultCode);

    for (const QString &near : {defaultCode.toLower(), defaultCode + QLatin1Char(' '), defaultCode.left(7)})
        EXPECT_FALSE(lock.unlock(Scope::policy, near)) << near.toStdString();
    EXPECT_TRUE(lock.policyLocked());

    EXPECT_EQ(lock.removePassword(Scope::policy, defaultCode), Removal::refused);
    EXPECT_EQ(stored(Scope::policy).status, KeychainStore::ReadStatus::Found);

    EXPECT_TRUE(lock.accepts(Scope::pause, defaultCode));
    EXPECT_TRUE(lock.unlock(Scope::policy, defaultCode));
    EXPECT_FALSE(lock.policyLocked());
    EXPECT_EQ(stored(Scope::policy).status, KeychainStore::ReadStatus::Found);
}

// The lock is built before the prefix is set, so the prefix is read from the defaults on each
// check, not at construction.
TEST_F(AppLockTest, TheRecoveryPrefixIsADeploymentSetting)
{
    AppLock lock(defaults, serial, keychain);
    const QString custom = QStringLiteral("Site-Prefix-42");
    defaults.set(FleetSettingsStore::recoveryCodePrefixKey, custom);
    EXPECT_FALSE(lock.matchesRecoveryCode(defaultCode));
    EXPECT_TRUE(lock.matchesRecoveryCode(AppLock::recoveryCode(custom, serial)));
    EXPECT_FALSE(lock.matchesRecoveryCode(AppLock::recoveryCode(custom, QStringLiteral("OTHERMACHINE"))));

    defaults.set(FleetSettingsStore::recoveryCodePrefixKey, QString());
    EXPECT_TRUE(lock.matchesRecoveryCode(defaultCode)) << "an empty setting falls back to the default";

    // The type-level check reads the prefix from the defaults it is given, for the serial it is given.
    defaults.set(FleetSettingsStore::recoveryCodePrefixKey, custom);
    // The static check takes both defaults and serial as arguments, so a code made for another
    // serial fails.
    EXPECT_TRUE(AppLock::isRecoveryCode(AppLock::recoveryCode(custom, serial), defaults, serial));
    EXPECT_FALSE(
        AppLock::isRecoveryCode(AppLock::recoveryCode(AppLock::defaultRecoveryCodePrefix, serial), defaults, serial));
    EXPECT_FALSE(AppLock::isRecoveryCode(AppLock::recoveryCode(custom, serial), defaults, QStringLiteral("OTHER")));
}

// Removal needs an existing password and the right entry; only success emits passwordChanged with
// the scope, and a freshly built lock then starts open.
TEST_F(AppLockTest, RemovePasswordNeedsTheCurrentPassword)
{
    setPassword(Scope::settings, QStringLiteral("secret"));
    AppLock lock(defaults, serial, keychain);
    QSignalSpy changed(&lock, &AppLock::passwordChanged);
    EXPECT_EQ(lock.removePassword(Scope::settings, QStringLiteral("wrong")), Removal::refused);
    EXPECT_EQ(lock.removePassword(Scope::app, QStringLiteral("secret")), Removal::refused) << "no password to remove";
    EXPECT_TRUE(lock.settingsLocked());
    EXPECT_EQ(changed.count(), 0);

    EXPECT_EQ(lock.removePassword(Scope::settings, QStringLiteral("secret")), Removal::removed);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Scope>(), Scope::settings);
    EXPECT_EQ(stored(Scope::settings).status, KeychainStore::ReadStatus::NotFound);
    EXPECT_FALSE(lock.settingsLocked());
    EXPECT_FALSE(AppLock(defaults, serial, keychain).settingsLocked());
}

// At construction each legacy default moves to the Keychain and is removed from the defaults; for
// policy the Keychain value is kept and the legacy "old" is dropped, so it no longer opens that
// scope.
TEST_F(AppLockTest, LegacyHashesMoveToTheKeychainOnce)
{
    const QString legacyHash = AppLock::hashPassword(QStringLiteral("old"));
    for (Scope scope : AppLock::allScopes())
        defaults.set(AppLock::rawValue(scope), legacyHash);
    setPassword(Scope::policy, QStringLiteral("newer")); // the Keychain's value wins for this one

    AppLock lock(defaults, serial, keychain);
    for (Scope scope : AppLock::allScopes()) {
        SCOPED_TRACE(AppLock::rawValue(scope).toStdString());
        EXPECT_FALSE(defaults.contains(AppLock::rawValue(scope)));
        EXPECT_EQ(stored(scope).value,
                  scope == Scope::policy ? AppLock::hashPassword(QStringLiteral("newer")) : legacyHash);
    }
    // Reopening the file checks that the removal reached the disk, not just the in-memory
    // defaults.
    EXPECT_FALSE(UserDefaults(path).contains(QStringLiteral("settingslock_hash")));
    EXPECT_TRUE(lock.settingsLocked());
    EXPECT_TRUE(lock.policyLocked());
    EXPECT_FALSE(lock.unlock(Scope::policy, QStringLiteral("old")));
    EXPECT_TRUE(lock.unlock(Scope::settings, QStringLiteral("old")));
}

// With the Keychain unreadable, every scope counts as locked, even pause with no password, and
// removal fails; the legacy value stays in the defaults so that a later start with the Keychain
// reachable can move it.
TEST_F(AppLockTest, AnUnreadableKeychainKeepsEveryScopeLockedButTheRecoveryCodeOpens)
{
    setPassword(Scope::policy, QStringLiteral("secret"));
    defaults.set(QStringLiteral("settingslock_hash"), secretHash); // legacy value waiting to move
    defaults.set(FleetSettingsStore::autoLockOnLaunchKey, true);

    const test::ProbeResult result = test::runProbe(
        QStringLiteral("applock"), QStringList{path, bundle, serial, defaultCode}.join(QLatin1Char('\n')),
        test::environmentWithoutSessionBus());
    ASSERT_TRUE(result.finished);
    // isLocked policyLocked settingsLocked | unlock(secret) unlock(anything) accepts(pause) removePassword
    // settingsLocked | unlock(recovery code) settingsLocked
    EXPECT_EQ(result.output.toStdString(), "1 1 1 0 0 0 0 1 1 0");

    // The legacy value was not removed, since it could not be moved.
    EXPECT_EQ(UserDefaults(path).stringValue(QStringLiteral("settingslock_hash")), secretHash);
    // With the Keychain back, the next start moves it.
    AppLock lock(defaults, serial, keychain);
    EXPECT_FALSE(defaults.contains(QStringLiteral("settingslock_hash")));
    EXPECT_EQ(stored(Scope::settings).value, secretHash);
}

TEST_F(AppLockTest, TheSameProbeWithTheKeychainReachableOpensWithThePassword)
{
    // Guards the test above: what differs there is only the unreachable secret service.
    setPassword(Scope::settings, QStringLiteral("secret"));
    const test::ProbeResult result = test::runProbe(
        QStringLiteral("applock"), QStringList{path, bundle, serial, defaultCode}.join(QLatin1Char('\n')));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output.toStdString(), "0 0 1 1 0 1 1 0 1 0");
}

// setPassword replaces the stored hash, emits once, opens only its own scope, and deletes any
// legacy defaults copy so that the old value no longer opens it.
TEST_F(AppLockTest, SetPasswordStoresTheHashReplacesALegacyCopyAndUnlocksOnlyItsScope)
{
    setPassword(Scope::settings, QStringLiteral("old"));
    setPassword(Scope::policy, QStringLiteral("policy"));
    AppLock lock(defaults, serial, keychain);
    ASSERT_TRUE(lock.settingsLocked());
    ASSERT_TRUE(lock.policyLocked());
    EXPECT_EQ(lock.passwordStatus(Scope::app), KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(lock.passwordStatus(Scope::settings), KeychainStore::ReadStatus::Found);

    QSignalSpy changed(&lock, &AppLock::passwordChanged);
    ASSERT_TRUE(lock.setPassword(Scope::settings, QStringLiteral("secret")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Scope>(), Scope::settings);
    EXPECT_EQ(stored(Scope::settings).value, secretHash);
    EXPECT_FALSE(lock.settingsLocked());
    EXPECT_TRUE(lock.policyLocked());
    EXPECT_FALSE(lock.accepts(Scope::settings, QStringLiteral("old")));
    EXPECT_TRUE(lock.accepts(Scope::settings, QStringLiteral("secret")));

    // A legacy copy in the defaults is not left behind to be read as the password.
    defaults.set(AppLock::rawValue(Scope::pause), AppLock::hashPassword(QStringLiteral("legacy")));
    ASSERT_TRUE(lock.setPassword(Scope::pause, QStringLiteral("pause")));
    EXPECT_FALSE(defaults.contains(AppLock::rawValue(Scope::pause)));
    EXPECT_TRUE(lock.accepts(Scope::pause, QStringLiteral("pause")));
    EXPECT_FALSE(lock.accepts(Scope::pause, QStringLiteral("legacy")));
}
