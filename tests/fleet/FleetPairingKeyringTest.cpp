// Pairing on a desktop whose keyring does not exist yet or refuses an item: the secret service's prompt, what
// is stored and what the user reads. The keyring is a small secret service of the test's own.
#include "FleetTestSupport.h"

#include "support/FakeClock.h"
#include "support/SecretServiceMock.h"

#include <QSignalSpy>
#include <QTimer>

using namespace vigilex;
using namespace vigilex::test;

namespace {

const QString kPairedText = QStringLiteral("Paired. This Computer can now receive fleet commands and policies.");
const QString kKeyringNotOpened = QStringLiteral("The secret wasn't saved: the keyring was not unlocked or created. "
                                                 "Try again and unlock or create the keyring when asked.");
const QString kNotSaved = QStringLiteral("Couldn't save the secret to the keyring. Try again.");
const QString kIncomplete = QStringLiteral("The pairing is incomplete and must be made again: the keyring took the "
                                           "secret but not its id, and the earlier pairing couldn't be put back. "
                                           "Paste the secret again.");
const QString kEarlierUnreadable = QStringLiteral("The secret wasn't saved: the pairing it would replace couldn't be "
                                                  "read from the keyring, so it couldn't be kept safe. Try again.");

class FleetPairingKeyringTest : public FleetTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keyring.isRunning());
        FleetTest::SetUp();
        manager = makeSecretManager(server.baseUrl(), clock);
        remember(account);
        server.registerMachine({kSerial, account, {}, {}, {}, {}});
        issued = server.issueSecret(account);
    }
    void TearDown() override
    {
        manager.reset();
        FleetTest::TearDown();
    }

    FleetSecretManager::PairResult pair()
    {
        return runTask(
            manager->pair(issued.secret, account, QStringLiteral("com.morvane.QuavVigilex"), QStringLiteral("2.4.1")));
    }
    QString key(const char *stem) const { return keychain.serviceName(QLatin1String(stem) + QStringLiteral("::ann")); }

    // Before the fixture, so that its keychain talks to it from the start.
    SecretServiceMock keyring;
    FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0), QTimeZone::utc())};
    std::unique_ptr<FleetSecretManager> manager;
    const QString account = QStringLiteral("ann");
    devserver::FleetDevServer::IssuedSecret issued;
};

} // namespace

TEST_F(FleetPairingKeyringTest, ACancelledKeyringPromptAsksOnceStoresNothingAndSaysWhy)
{
    keyring.setPromptAnswer(SecretServiceMock::PromptAnswer::Dismiss);
    const auto refused = pair();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, kKeyringNotOpened);
    EXPECT_EQ(keyring.promptCount(), 1);
    EXPECT_FALSE(keyring.hasDefaultCollection());
    EXPECT_TRUE(keyring.secretsByService().isEmpty());
    EXPECT_FALSE(manager->loadSecret(account));

    // The next "Pair" asks again, once, and this time the keyring is created and the secret stored.
    keyring.setPromptAnswer(SecretServiceMock::PromptAnswer::Complete);
    const auto paired = pair();
    EXPECT_TRUE(paired.success) << paired.message.toStdString();
    EXPECT_EQ(keyring.promptCount(), 2);
    const FleetSecretManager::StoredSecret expected{issued.secret, issued.id};
    EXPECT_EQ(manager->loadSecret(account), expected);
}

TEST_F(FleetPairingKeyringTest, TheFirstPairCompletesWhenTheKeyringIsCreatedInItsPrompt)
{
    // With and without the daemon refusing the first item right after creating the keyring.
    for (const bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst);
        SecretServiceMock fresh;
        ASSERT_TRUE(fresh.isRunning());
        fresh.setRefuseFirstItemAfterCreation(refuseFirst);
        manager->forgetCachedSecret();
        const auto result = pair();
        EXPECT_TRUE(result.success) << result.message.toStdString();
        EXPECT_EQ(result.message, kPairedText);
        EXPECT_EQ(fresh.promptCount(), 1);
        const auto stored = fresh.secretsByService();
        EXPECT_EQ(stored.value(key("fleet-secret")), issued.secret.toUtf8());
        EXPECT_EQ(stored.value(key("fleet-secret-id")), QByteArray::number(issued.id));
        EXPECT_EQ(stored.value(key("fleet-secret-preview")), issued.preview.toUtf8());
        EXPECT_EQ(stored.value(key("fleet-secret-issued-at")), QByteArrayLiteral("2026-03-01T09:30:00Z"));
    }
}

TEST_F(FleetPairingKeyringTest, AFailedSaveKeepsTheOldSecretWhole)
{
    keyring.createDefaultCollection();
    const FleetSecretManager::StoredSecret old{QString(64, QLatin1Char('e')), 7};
    ASSERT_TRUE(manager->saveSecret(old.secret, old.id, QStringLiteral("eeeeeeee"), account));

    // The secret's item is written, the id's is refused: the new secret must not stay with the old id.
    keyring.setRefuseItemsEndingWith(QStringLiteral("fleet-secret-id::ann"));
    const auto result = pair();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, kNotSaved);
    EXPECT_EQ(keyring.promptCount(), 0);
    EXPECT_EQ(manager->loadSecret(account), old);
    EXPECT_EQ(keychain.read(QStringLiteral("fleet-secret-preview::ann")), QStringLiteral("eeeeeeee"));

    // Without an old secret, nothing of the pairing stays behind.
    manager->deleteSecret(account);
    ASSERT_TRUE(keyring.secretsByService().isEmpty());
    EXPECT_FALSE(pair().success);
    EXPECT_TRUE(keyring.secretsByService().isEmpty());
}

TEST_F(FleetPairingKeyringTest, AnIdRefusedWhoseEarlierSecretCannotBePutBackLeavesNoPairingAndSaysSo)
{
    keyring.createDefaultCollection();
    const QString oldSecret(64, QLatin1Char('e'));
    ASSERT_TRUE(manager->saveSecret(oldSecret, 7, QStringLiteral("eeeeeeee"), account));
    QSignalSpy paired(manager.get(), &FleetSecretManager::paired);

    // The new secret is taken; the id and the earlier secret put back after it are refused.
    keyring.setStoresLeft(1);
    const auto result = pair();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, kIncomplete);
    EXPECT_EQ(paired.count(), 0);
    EXPECT_EQ(manager->status(account),
              FleetSecretManager::PairingStatus::of(FleetSecretManager::PairingStatus::Kind::NotPaired));
    EXPECT_FALSE(manager->loadSecret(account));
    EXPECT_TRUE(keyring.secretsByService().isEmpty()) << "the new secret is kept beside an id not its own";
    EXPECT_EQ(countLog(QStringLiteral("FleetSecretManager: pairing incomplete: the id was not saved and the secret "
                                      "saved before it could not be taken back; removing the account's items")),
              1);
    for (const auto &line : logLines()) {
        EXPECT_FALSE(line.message.contains(issued.secret) || line.message.contains(oldSecret)) << "a secret was logged";
    }
}

TEST_F(FleetPairingKeyringTest, PairingOverALockedKeyringAsksOnceToUnlockItAndKeepsTheOldPairingWhole)
{
    using Answer = SecretServiceMock::PromptAnswer;
    const FleetSecretManager::StoredSecret old{QString(64, QLatin1Char('e')), 7};
    const QString oldPreview = QStringLiteral("eeeeeeee");
    const FleetSecretManager::StoredSecret fresh{issued.secret, issued.id};
    struct Case
    {
        const char *what;
        Answer answer;
        QString refused; // the end of the service names the keyring refuses to store
        QString message;
        bool replaced;  // the new pairing stands; otherwise the old one, whole
        QString logged; // why the keyring stayed locked, as the log tells
    };
    const Case cases[] = {
        {"unlocked in the prompt", Answer::Complete, {}, kPairedText, true, {}},
        {"unlocked, then the id refused",
         Answer::Complete,
         QStringLiteral("fleet-secret-id::ann"),
         kNotSaved,
         false,
         {}},
        {"the prompt cancelled",
         Answer::Dismiss,
         {},
         kKeyringNotOpened,
         false,
         QStringLiteral("FleetSecretManager: not saved: the keyring was not unlocked")},
        {"the prompt not shown",
         Answer::Fail,
         {},
         kKeyringNotOpened,
         false,
         QStringLiteral("FleetSecretManager: not saved: ") + QLatin1String(SecretServiceMock::kPromptFailure)},
    };
    keyring.createDefaultCollection();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyring.setRefuseItemsEndingWith({});
        keyring.setPromptAnswer(Answer::Complete);
        ASSERT_TRUE(manager->saveSecret(old.secret, old.id, oldPreview, account));
        keyring.lockDefaultCollection();
        keyring.setPromptAnswer(c.answer);
        keyring.setRefuseItemsEndingWith(c.refused);
        const int promptsBefore = keyring.promptCount();

        const auto result = pair();
        EXPECT_EQ(result.success, c.replaced);
        EXPECT_EQ(result.message, c.message);
        if (!c.logged.isEmpty()) {
            EXPECT_EQ(countLog(c.logged), 1);
        }
        EXPECT_EQ(keyring.promptCount(), promptsBefore + 1);
        const bool unlocked = c.answer == Answer::Complete;
        EXPECT_EQ(keyring.isDefaultCollectionLocked(), !unlocked);

        // The secret stays with its own id and preview.
        const auto stored = keyring.secretsByService();
        EXPECT_EQ(stored.value(key("fleet-secret")), (c.replaced ? fresh : old).secret.toUtf8());
        EXPECT_EQ(stored.value(key("fleet-secret-id")), QByteArray::number((c.replaced ? fresh : old).id));
        EXPECT_EQ(stored.value(key("fleet-secret-preview")), (c.replaced ? issued.preview : oldPreview).toUtf8());
        if (unlocked) {
            EXPECT_EQ(manager->loadSecret(account), c.replaced ? fresh : old);
        }
    }
}

TEST_F(FleetPairingKeyringTest, AServiceLeavingTheBusWhileItsUnlockPromptIsShownCountsAsACancelledPrompt)
{
    keyring.createDefaultCollection();
    ASSERT_TRUE(manager->saveSecret(QString(64, QLatin1Char('e')), 7, QStringLiteral("eeeeeeee"), account));
    const auto before = keyring.secretsByService();
    keyring.lockDefaultCollection();
    keyring.setPromptAnswer(SecretServiceMock::PromptAnswer::LeaveBus);
    // A timer of the program's, running from before the pairing: it goes on firing once the pairing is over.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);

    const auto result = pair();
    EXPECT_FALSE(keyring.cameBackForAPrompt()) << "the pairing waited on the prompt until the service came back";
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, kKeyringNotOpened);
    EXPECT_EQ(keyring.promptCount(), 1);
    EXPECT_EQ(keyring.secretsByService(), before);
    const int ticksAtTheEnd = ticks;
    EXPECT_TRUE(waitUntil([&] { return ticks > ticksAtTheEnd; }));
}

TEST_F(FleetPairingKeyringTest, APairingThatCannotReadWhatItWouldReplaceSavesNothing)
{
    keyring.createDefaultCollection();
    ASSERT_TRUE(manager->saveSecret(QString(64, QLatin1Char('e')), 7, QStringLiteral("eeeeeeee"), account));
    const auto before = keyring.secretsByService();
    struct Case
    {
        const char *unreadable; // the end of the service name whose secret cannot be read
        const char *refused;    // the end of the service names the keyring refuses to store
    };
    // The unreadable secret could not be put back after the id's save failed; the unreadable id would be
    // overwritten without any way back.
    const Case cases[] = {{"fleet-secret::ann", "fleet-secret-id::ann"}, {"fleet-secret-id::ann", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unreadable);
        keyring.setUnreadableItemsEndingWith(QLatin1String(c.unreadable));
        keyring.setRefuseItemsEndingWith(QLatin1String(c.refused));
        const auto result = pair();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, kEarlierUnreadable);
        EXPECT_EQ(keyring.secretsByService(), before);
        EXPECT_EQ(countLog(QStringLiteral("FleetSecretManager: not saved: the %1 it would replace could not be read")
                               .arg(QLatin1String(c.unreadable).chopped(5))),
                  1);
    }
    EXPECT_EQ(keyring.promptCount(), 0);
}
