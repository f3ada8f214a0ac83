/*
 * Tests KeychainStore against the session's secret service and against a SecretServiceMock. Covers
 * round trips, empty values, the prefix chosen from a bundle identifier, which identifiers share
 * items, and failures from a process with no session bus. It also covers the prompts shown for a
 * missing or locked keyring. The "keychain" probe registered below runs inside a child process
 * started by runProbe, so a test can compare its own view of a key with that child's view. The
 * fixture records each key it hands out and deletes it under both prefixes after the test.
 */
#include "core/KeychainStore.h"
#include "core/AppLog.h"
#include "platform/SecretStore.h"
#include "support/ChildProbe.h"
#include "support/QtPrinters.h"
#include "support/SecretServiceMock.h"

#include <QCoreApplication>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vigilex;

namespace {

// A child's view of the store: "read:<key>" gives found/notfound/error, "save:<key>:<value>" saved/notsaved.
[[maybe_unused]] const bool keychainProbeRegistered =
    test::registerProbe(QStringLiteral("keychain"), [](const QString &probe) {
        // Inside the child, the store that a program with no bundle identifier would use.
        const KeychainStore keychain = KeychainStore::forBundle(QString());
        if (probe.startsWith(QStringLiteral("read:"))) {
            // mid(5) drops the five characters of "read:", e.g. "read:probe-1" reads the key
            // "probe-1".
            switch (keychain.readDetailed(probe.mid(5)).status) {
            case KeychainStore::ReadStatus::Found:
                return QStringLiteral("found");
            case KeychainStore::ReadStatus::NotFound:
                return QStringLiteral("notfound");
            case KeychainStore::ReadStatus::Error:
                return QStringLiteral("error");
            }
        }
        // For "save:k-1:new", mid(5) gives "k-1:new", which splits into the key and the value.
        // save takes the value first, hence parts[1] before parts[0]. Keys from freshKey hold
        // dashes but no colon, so the split always gives two parts for them.
        const QStringList parts = probe.mid(5).split(QLatin1Char(':'));
        if (probe.startsWith(QStringLiteral("save:")) && parts.size() == 2)
            return keychain.save(parts[1], parts[0]) ? QStringLiteral("saved") : QStringLiteral("notsaved");
        // Returned for any probe that matches neither form.
        return QStringLiteral("bad probe");
    });

// Runs the probe in a child whose environment has no session bus; "child failed" marks a child
// that never finished, as opposed to one that answered.
std::string probeWithoutSecretService(const QString &probe)
{
    const test::ProbeResult result =
        test::runProbe(QStringLiteral("keychain"), probe, test::environmentWithoutSessionBus());
    return result.finished ? result.output.toStdString() : "child failed";
}

class KeychainStoreTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Each key is removed under both prefixes these tests save with, because some tests also
        // save under the development prefix.
        for (const QString &key : created) {
            for (const QString &prefix : {QStringLiteral("com.morvane.vigilex"), QStringLiteral("com.example.dev")})
                KeychainStore(prefix).remove(key);
        }
    }

    // A key of its own for each test, so parallel runs in one keyring never meet.
    QString freshKey(const QString &stem)
    {
        // E.g. stem "empty" gives "empty-" followed by a UUID without braces.
        const QString key = stem + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        created << key;
        return key;
    }

    // The store of a program without a bundle identifier.
    const KeychainStore keychain = KeychainStore::forBundle(QString());
    QStringList created;
};

} // namespace

TEST_F(KeychainStoreTest, SaveReadReplaceAndDeleteRoundTrip)
{
    const QString key = freshKey(QStringLiteral("applock_hash"));
    // The service name is the store's prefix, a dot, then the key.
    const QString service = QStringLiteral("com.morvane.vigilex.") + key;

    EXPECT_EQ(keychain.readDetailed(key).status, KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(keychain.read(key), std::nullopt);

    ASSERT_TRUE(keychain.save(QStringLiteral("first"), key));
    EXPECT_EQ(keychain.read(key), QStringLiteral("first"));

    ASSERT_TRUE(keychain.save(QStringLiteral("second ünïcødé €"), key));
    const KeychainStore::ReadResult second = keychain.readDetailed(key);
    EXPECT_EQ(second.status, KeychainStore::ReadStatus::Found);
    EXPECT_EQ(second.value, QStringLiteral("second ünïcødé €"));
    // The second save replaced the first item instead of adding a second one.
    EXPECT_EQ(platform::secretItemCount(service), 1) << "saving twice must leave one item";

    keychain.remove(key);
    EXPECT_EQ(keychain.readDetailed(key).status, KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(platform::secretItemCount(service), 0);
    keychain.remove(key); // deleting what is gone is silent
}

TEST_F(KeychainStoreTest, ASavedEmptyValueCountsAsPresent)
{
    const QString key = freshKey(QStringLiteral("empty"));
    // Saves an empty string, which must not be confused with a missing item.
    ASSERT_TRUE(keychain.save(QString(), key));
    const KeychainStore::ReadResult result = keychain.readDetailed(key);
    EXPECT_EQ(result.status, KeychainStore::ReadStatus::Found);
    EXPECT_TRUE(result.value.isEmpty());
    ASSERT_TRUE(keychain.read(key).has_value());
    // read returns an engaged optional holding an empty string, not nullopt.
    EXPECT_EQ(*keychain.read(key), QString());
}

TEST_F(KeychainStoreTest, PrefixFollowsTheBundleIdentifier)
{
    struct Case
    {
        QString bundleIdentifier;
        QString prefix;
    };
    // Only the released identifier, with its exact capitals, maps to the shared default prefix;
    // the lowercase variant and any other identifier are used as the prefix unchanged.
    const std::vector<Case> cases = {
        {QString(), QStringLiteral("com.morvane.vigilex")},
        {QStringLiteral("com.morvane.QUAV-Vigilex"), QStringLiteral("com.morvane.vigilex")},
        {QStringLiteral("com.morvane.quav-vigilex"), QStringLiteral("com.morvane.quav-vigilex")},
        {QStringLiteral("com.example.dev"), QStringLiteral("com.example.dev")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bundleIdentifier.toStdString());
        EXPECT_EQ(KeychainStore::servicePrefixFor(c.bundleIdentifier), c.prefix);
        const KeychainStore store = KeychainStore::forBundle(c.bundleIdentifier);
        EXPECT_EQ(store.prefix(), c.prefix);
        EXPECT_EQ(store.serviceName(QStringLiteral("k")), c.prefix + QStringLiteral(".k"));
    }
}

TEST_F(KeychainStoreTest, ItemsAreSharedByTheReleasedIdAndNoIdButNotByOtherIds)
{
    const QString key = freshKey(QStringLiteral("policylock_hash"));

    const KeychainStore released = KeychainStore::forBundle(QStringLiteral("com.morvane.QUAV-Vigilex"));
    // Saving under the released identifier puts the item under the default prefix, as the count on
    // that service name shows.
    ASSERT_TRUE(released.save(QStringLiteral("released"), key));
    EXPECT_EQ(platform::secretItemCount(QStringLiteral("com.morvane.vigilex.") + key), 1);

    // A store with no bundle identifier uses the same prefix, so it reads the released item.
    EXPECT_EQ(KeychainStore::forBundle(QString()).read(key), QStringLiteral("released"));

    const KeychainStore development = KeychainStore::forBundle(QStringLiteral("com.example.dev"));
    EXPECT_EQ(development.readDetailed(key).status, KeychainStore::ReadStatus::NotFound);
    ASSERT_TRUE(development.save(QStringLiteral("development"), key));
    EXPECT_EQ(platform::secretItemCount(QStringLiteral("com.example.dev.") + key), 1);
    EXPECT_EQ(development.read(key), QStringLiteral("development"));

    EXPECT_EQ(KeychainStore::forBundle(QString()).read(key), QStringLiteral("released"));
}

TEST_F(KeychainStoreTest, WithoutASecretServiceReadsAreErrorsAndSavesFailKeepingTheOldValue)
{
    const QString key = freshKey(QStringLiteral("fleet-secret"));
    const QString missing = freshKey(QStringLiteral("never-saved"));
    // Saved from this process, which reaches the service, so the child sees a key that really
    // exists.
    ASSERT_TRUE(keychain.save(QStringLiteral("old"), key));

    // The same keys from a process that reaches the service, then from one that cannot.
    EXPECT_EQ(keychain.readDetailed(missing).status, KeychainStore::ReadStatus::NotFound);
    // Without a bus even a key that was never saved reads as an error, so an unreachable service
    // is never reported as NotFound.
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("read:") + missing), "error");
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("read:") + key), "error");
    // The save from the child fails, and the read that follows confirms the old value stayed.
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("save:%1:new").arg(key)), "notsaved");

    EXPECT_EQ(keychain.read(key), QStringLiteral("old"));
}

TEST_F(KeychainStoreTest, TheProbeSeesTheServiceWhenTheBusIsReachable)
{
    // Guards the test above: the probe itself works, so its "error" really comes from the missing bus.
    const QString key = freshKey(QStringLiteral("probe"));
    ASSERT_TRUE(keychain.save(QStringLiteral("v"), key));
    const test::ProbeResult result = test::runProbe(QStringLiteral("keychain"), QStringLiteral("read:") + key);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output.toStdString(), "found");
}

// A keyring that does not exist yet: one prompt per save, and what becomes of the save with each answer.
TEST(KeychainStoreKeyringPromptTest, ASaveAsksOnceForAMissingKeyringAndTellsARefusal)
{
    struct Case
    {
        test::SecretServiceMock::PromptAnswer answer;
        // When set, the mock refuses the first item stored after the keyring is created.
        bool refuseFirstItemAfterCreation;
        KeychainStore::SaveStatus expected;
    };
    using Answer = test::SecretServiceMock::PromptAnswer;
    const Case cases[] = {
        {Answer::Dismiss, false, KeychainStore::SaveStatus::KeyringNotOpened},
        {Answer::Complete, false, KeychainStore::SaveStatus::Saved},
        {Answer::Complete, true, KeychainStore::SaveStatus::Saved},
    };
    // Built directly from a prefix rather than from a bundle identifier.
    const KeychainStore keychain(QStringLiteral("com.morvane.test.prompt"));
    for (const Case &c : cases) {
        // Folds the answer and the flag into one number so each case can be told apart in a
        // failure.
        SCOPED_TRACE(static_cast<int>(c.answer) * 10 + int(c.refuseFirstItemAfterCreation));
        // Each case gets its own mock, so the prompt count below counts only this case's prompts.
        test::SecretServiceMock keyring;
        ASSERT_TRUE(keyring.isRunning());
        keyring.setPromptAnswer(c.answer);
        keyring.setRefuseFirstItemAfterCreation(c.refuseFirstItemAfterCreation);
        // The missing keyring causes exactly one prompt: a dismissed prompt gives
        // KeyringNotOpened, and a completed one gives Saved even when the mock refuses the first
        // item after creation.
        EXPECT_EQ(keychain.saveDetailed(QStringLiteral("v1"), QStringLiteral("k")), c.expected);
        EXPECT_EQ(keyring.promptCount(), 1);
        const bool saved = c.expected == KeychainStore::SaveStatus::Saved;
        // The value is readable only when the save was reported as Saved.
        EXPECT_EQ(keychain.read(QStringLiteral("k")), saved ? std::optional(QStringLiteral("v1")) : std::nullopt);

        // Once the keyring exists, saves go without a prompt; a refused one keeps the value it would replace.
        keyring.createDefaultCollection();
        ASSERT_TRUE(keychain.save(QStringLiteral("v2"), QStringLiteral("k")));
        // Refuses every item whose service name ends in ".k", which is the name this store gives
        // key "k".
        keyring.setRefuseItemsEndingWith(QStringLiteral(".k"));
        EXPECT_EQ(keychain.saveDetailed(QStringLiteral("v3"), QStringLiteral("k")), KeychainStore::SaveStatus::Failed);
        EXPECT_EQ(keychain.read(QStringLiteral("k")), QStringLiteral("v2"));
        // The saves made after the keyring was created added no prompt.
        EXPECT_EQ(keyring.promptCount(), 1);
    }
}

// A locked keyring: one prompt per unlock, and what the unlock tells of the way it ended.
TEST(KeychainStoreKeyringPromptTest, AnUnlockTellsHowItsPromptEnded)
{
    using Answer = test::SecretServiceMock::PromptAnswer;
    struct Case
    {
        Answer answer;
        bool unlocked;
        QString message;
    };
    // Each answer pairs with whether the keyring ends unlocked and the exact message unlock
    // reports, which is empty on success.
    const Case cases[] = {
        {Answer::Complete, true, {}},
        {Answer::Dismiss, false, QStringLiteral("the keyring was not unlocked")},
        {Answer::Fail, false, QLatin1String(test::SecretServiceMock::kPromptFailure)},
        // The session ends while the prompt is shown: nothing can complete it any more.
        {Answer::CloseClientBus, false,
         QStringLiteral("the bus connection closed while the keyring's prompt was shown")},
    };
    const KeychainStore keychain(QStringLiteral("com.morvane.test.prompt"));
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        test::SecretServiceMock keyring;
        ASSERT_TRUE(keyring.isRunning());
        keyring.createDefaultCollection();
        keyring.lockDefaultCollection();
        keyring.setPromptAnswer(c.answer);
        QString message;
        // unlock fills the message and returns whether the keyring opened.
        EXPECT_EQ(keychain.unlock(&message), c.unlocked);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(keyring.promptCount(), 1);
        // The collection stays locked unless the prompt was completed.
        EXPECT_EQ(keyring.isDefaultCollectionLocked(), !c.unlocked);
    }
}
