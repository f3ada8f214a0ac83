// Fleet secret storage in the real secret service: per-account items, the id rule, the legacy slot.
#include "FleetTestSupport.h"

#include "support/FakeClock.h"

using namespace vigilex;
using namespace vigilex::test;

namespace {

// Runs a FleetSecretManager on a fake clock against the dev server, and inspects the Keychain
// items it writes by reading them directly by key.
class FleetSecretStorageTest : public FleetTest
{
protected:
    void SetUp() override
    {
        FleetTest::SetUp();
        // A second manager beside the fixture's secrets: it shares the fixture's Keychain but
        // reads the fake clock, so the tests can step the cache time and the issued-at stamps.
        manager = makeSecretManager(server.baseUrl(), clock);
    }
    void TearDown() override
    {
        // The manager is destroyed before the base TearDown stops the server and deletes the
        // remembered accounts' items.
        manager.reset();
        FleetTest::TearDown();
    }

    // Reads the raw item, going round the manager and its cache; the optional is empty when the
    // key is absent.
    std::optional<QString> item(const QString &key) const { return keychain.read(key); }

    // Writes the single, unsuffixed set of items the manager migrates from. The owner item names
    // the one account the slot belongs to. Leaving out the preview exercises the fallback preview.
    void writeLegacySlot(const QString &owner, const QString &secret, const QString &id, std::optional<QString> preview)
    {
        ASSERT_TRUE(keychain.save(secret, QStringLiteral("fleet-secret")));
        ASSERT_TRUE(keychain.save(id, QStringLiteral("fleet-secret-id")));
        if (preview) {
            ASSERT_TRUE(keychain.save(*preview, QStringLiteral("fleet-secret-preview")));
        }
        ASSERT_TRUE(keychain.save(owner, QStringLiteral("fleet-secret-photographer")));
        ASSERT_TRUE(keychain.save(QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("fleet-secret-issued-at")));
    }

    // The quarter second in this start time never shows in issued-at items, which the tests expect
    // in whole seconds.
    FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 250), QTimeZone::utc())};
    std::unique_ptr<FleetSecretManager> manager;
    const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // The exact line counted with countLog to show the migration happens once.
    const QString migrated = QStringLiteral("FleetSecretManager: migrated legacy secret slot to per-tenant storage");
};

} // namespace

TEST_F(FleetSecretStorageTest, SavesFourItemsPerAccountSharedAcrossLetterCase)
{
    // Remembered so TearDown deletes this account's items.
    remember(QStringLiteral("Ann"));
    ASSERT_TRUE(manager->saveSecret(secret, 42, QStringLiteral("01234567"), QStringLiteral("Ann")));
    // Each item key is the stem, a double colon and the account in lower case, so Ann and ANN
    // share one set.
    EXPECT_EQ(item(QStringLiteral("fleet-secret::ann")), secret);
    EXPECT_EQ(item(QStringLiteral("fleet-secret-id::ann")), QStringLiteral("42"));
    EXPECT_EQ(item(QStringLiteral("fleet-secret-preview::ann")), QStringLiteral("01234567"));
    // Issued-at is the manager's clock at save time, not a value passed to saveSecret.
    EXPECT_EQ(item(QStringLiteral("fleet-secret-issued-at::ann")), QStringLiteral("2026-03-01T09:30:00Z"));

    const FleetSecretManager::StoredSecret expected{secret, 42};
    EXPECT_EQ(manager->loadSecret(QStringLiteral("Ann")), expected);
    EXPECT_EQ(manager->loadSecret(QStringLiteral("ANN")), expected);
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("bob")));
    // An empty account never matches stored items.
    EXPECT_FALSE(manager->loadSecret(QString()));

    // A second account's items never overwrite the first's.
    remember(QStringLiteral("bob"));
    ASSERT_TRUE(
        manager->saveSecret(QString(64, QLatin1Char('f')), 43, QStringLiteral("ffffffff"), QStringLiteral("bob")));
    // Saving bob leaves ann's items as they were.
    EXPECT_EQ(manager->loadSecret(QStringLiteral("ann")), expected);

    // Deleting in any letter case removes all four lower-case items of that account and leaves
    // bob's alone.
    manager->deleteSecret(QStringLiteral("aNN"));
    for (const char *stem : {"fleet-secret", "fleet-secret-id", "fleet-secret-preview", "fleet-secret-issued-at"}) {
        EXPECT_FALSE(item(QLatin1String(stem) + QStringLiteral("::ann"))) << stem;
    }
    EXPECT_TRUE(manager->loadSecret(QStringLiteral("bob")));
    // Deleting what is not there is silent.
    manager->deleteSecret(QStringLiteral("nobody"));
}

TEST_F(FleetSecretStorageTest, TheIdItemMustBeAStrictDecimalInteger)
{
    remember(QStringLiteral("ann"));
    // Accepted: an optional sign followed by digits, up to the qint64 maximum. Rejected: one past
    // the maximum, surrounding spaces, an empty or sign-only string, trailing letters and a hex
    // prefix.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"7", 7},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"7a", std::nullopt},
        {"0x7", std::nullopt},
    };
    for (const auto &[text, id] : cases) {
        SCOPED_TRACE(text);
        // Each case first saves a valid set with id 1, then overwrites only the id item behind the
        // manager's back. The expected values show that loadSecret parses that item, not the 1
        // just saved.
        ASSERT_TRUE(manager->saveSecret(secret, 1, QStringLiteral("p"), QStringLiteral("ann")));
        ASSERT_TRUE(keychain.save(QString::fromLatin1(text), QStringLiteral("fleet-secret-id::ann")));
        const auto loaded = manager->loadSecret(QStringLiteral("ann"));
        // A rejected id makes the whole secret absent, so comparing only the id covers both
        // outcomes.
        EXPECT_EQ(loaded ? std::optional(loaded->id) : std::nullopt, id);
    }
}

TEST_F(FleetSecretStorageTest, AFoundSecretIsKeptForTheCacheTimeAndForgottenWhenThisManagerChangesIt)
{
    remember(QStringLiteral("ann"));
    const FleetSecretManager::StoredSecret first{secret, 42};
    ASSERT_TRUE(manager->saveSecret(secret, 42, QStringLiteral("01234567"), QStringLiteral("ann")));
    EXPECT_EQ(manager->loadSecret(QStringLiteral("Ann")), first);

    // Another program deletes the items: within the cache time the secret read before still answers, in any
    // letter case of the account; after it the Keychain is read again.
    for (const char *stem : {"fleet-secret", "fleet-secret-id", "fleet-secret-preview", "fleet-secret-issued-at"}) {
        keychain.remove(QLatin1String(stem) + QStringLiteral("::ann"));
    }
    // At cache time minus one second the deleted items go unnoticed, and the cached entry answers
    // for ANN as well as ann.
    clock.advance(FleetSecretManager::kSecretCacheTime - std::chrono::seconds(1));
    EXPECT_EQ(manager->loadSecret(QStringLiteral("ANN")), first);
    // The cache holds only the account that was read.
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("bob")));
    // Reaching exactly kSecretCacheTime makes the manager read the Keychain again.
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("ann")));

    // Saved and deleted through this manager: seen at once.
    ASSERT_TRUE(manager->saveSecret(secret, 42, QStringLiteral("01234567"), QStringLiteral("ann")));
    EXPECT_EQ(manager->loadSecret(QStringLiteral("ann")), first);
    const QString rotated(64, QLatin1Char('e'));
    // A save through this manager replaces the cached value at once, id included.
    ASSERT_TRUE(manager->saveSecret(rotated, 43, QStringLiteral("eeeeeeee"), QStringLiteral("ann")));
    EXPECT_EQ(manager->loadSecret(QStringLiteral("ann")), (FleetSecretManager::StoredSecret{rotated, 43}));
    manager->deleteSecret(QStringLiteral("ann"));
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("ann")));
    // After the delete, the status no longer reports a pairing.
    EXPECT_FALSE(manager->status(QStringLiteral("ann")).kind == FleetSecretManager::PairingStatus::Kind::Paired);
}

TEST_F(FleetSecretStorageTest, ASecretWithoutItsIdCountsAsAbsent)
{
    remember(QStringLiteral("ann"));
    ASSERT_TRUE(keychain.save(secret, QStringLiteral("fleet-secret::ann")));
    // Only the secret item exists, so the load answers nothing.
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("ann")));
    // An empty secret does not count either.
    ASSERT_TRUE(keychain.save(QString(), QStringLiteral("fleet-secret::ann")));
    ASSERT_TRUE(keychain.save(QStringLiteral("4"), QStringLiteral("fleet-secret-id::ann")));
    // Both items are present here, but the secret is empty.
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("ann")));
}

TEST_F(FleetSecretStorageTest, TheLegacySlotMovesOnceIntoItsAccount)
{
    remember(QStringLiteral("Ann"));
    // The owner item holds Ann with its capital letter; the id and the preview are written as
    // text.
    writeLegacySlot(QStringLiteral("Ann"), secret, QStringLiteral("9"), QStringLiteral("0123"));

    // Another account, or the same name in another letter case, leaves the slot alone.
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("bob")));
    // The owner must match in exact letter case for a migration, even though the per-account items
    // are keyed in lower case.
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("ann")));
    EXPECT_EQ(item(QStringLiteral("fleet-secret")), secret);
    EXPECT_EQ(countLog(migrated), 0);

    const FleetSecretManager::StoredSecret expected{secret, 9};
    // The matching account triggers the move, and the per-account items appear with the slot's id
    // and preview.
    EXPECT_EQ(manager->loadSecret(QStringLiteral("Ann")), expected);
    EXPECT_EQ(item(QStringLiteral("fleet-secret::ann")), secret);
    EXPECT_EQ(item(QStringLiteral("fleet-secret-id::ann")), QStringLiteral("9"));
    EXPECT_EQ(item(QStringLiteral("fleet-secret-preview::ann")), QStringLiteral("0123"));
    // The migrated issued-at is the manager's clock time, not the slot's older stamp.
    EXPECT_EQ(item(QStringLiteral("fleet-secret-issued-at::ann")), QStringLiteral("2026-03-01T09:30:00Z"));
    // All five slot keys are removed, the owner item included.
    for (const char *key : {"fleet-secret", "fleet-secret-id", "fleet-secret-preview", "fleet-secret-photographer",
                            "fleet-secret-issued-at"}) {
        EXPECT_FALSE(item(QLatin1String(key))) << key;
    }
    EXPECT_EQ(countLog(migrated), 1);

    // Later loads find the per-account items directly.
    EXPECT_EQ(manager->loadSecret(QStringLiteral("Ann")), expected);
    EXPECT_EQ(manager->status(QStringLiteral("Ann")),
              FleetSecretManager::PairingStatus::paired(QStringLiteral("0123")));
    // The second load reads the per-account items, so the migration line is still logged only
    // once.
    EXPECT_EQ(countLog(migrated), 1);
    for (const auto &line : logLines()) {
        // No captured log line may carry the secret text.
        EXPECT_FALSE(line.message.contains(secret)) << "a secret was logged";
    }
}

TEST_F(FleetSecretStorageTest, ALegacySlotWithoutPreviewOrWithABadId)
{
    remember(QStringLiteral("ann"));
    writeLegacySlot(QStringLiteral("ann"), secret, QStringLiteral("12"), std::nullopt);
    ASSERT_TRUE(manager->loadSecret(QStringLiteral("ann")));
    // Without a preview item, the migration stores the first eight characters of the secret as the
    // preview.
    EXPECT_EQ(item(QStringLiteral("fleet-secret-preview::ann")), secret.left(8));

    // A slot whose id does not parse is not migrated and stays where it is.
    manager->deleteSecret(QStringLiteral("ann"));
    writeLegacySlot(QStringLiteral("ann"), secret, QStringLiteral("12x"), std::nullopt);
    // The id 12x fails the strict id rule, so the load answers nothing, the slot keeps its id and
    // no per-account secret is written.
    EXPECT_FALSE(manager->loadSecret(QStringLiteral("ann")));
    EXPECT_EQ(item(QStringLiteral("fleet-secret-id")), QStringLiteral("12x"));
    EXPECT_FALSE(item(QStringLiteral("fleet-secret::ann")));
}

TEST_F(FleetSecretStorageTest, StatusPrefersTheStoredSecretThenTheFlagsInOrder)
{
    using Kind = FleetSecretManager::PairingStatus::Kind;
    using Status = FleetSecretManager::PairingStatus;
    remember(QStringLiteral("ann"));
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::of(Kind::NotPaired));
    {
        // The manager's flags are guarded by stateLock, so they are set under it here.
        std::lock_guard lock(manager->stateLock);
        manager->tenantHasNoSecret = true;
    }
    // Flags are added one at a time and each new one wins. This gives the order Revoked over
    // NeedsReentry over SerialUnknown over TenantHasNoSecret.
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::of(Kind::TenantHasNoSecret));
    {
        std::lock_guard lock(manager->stateLock);
        manager->serialUnknown = true;
    }
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::of(Kind::SerialUnknown));
    {
        std::lock_guard lock(manager->stateLock);
        manager->needsReentry = true;
    }
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::of(Kind::NeedsReentry));
    {
        std::lock_guard lock(manager->stateLock);
        manager->isRevoked = true;
    }
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::of(Kind::Revoked));

    // A stored secret is "paired" whatever the flags say; the preview item counts even when empty.
    ASSERT_TRUE(manager->saveSecret(secret, 1, QString(), QStringLiteral("ann")));
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::paired(QString()));
    keychain.remove(QStringLiteral("fleet-secret-preview::ann"));
    // With the preview item removed, the status falls back to the first eight characters of the
    // secret.
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::paired(secret.left(8)));
    // Paired statuses compare by preview as well as by kind.
    EXPECT_NE(Status::paired(QStringLiteral("a")), Status::paired(QStringLiteral("b")));

    manager->clearFlags();
    manager->deleteSecret(QStringLiteral("ann"));
    // With the flags cleared and the secret deleted, the status is back to NotPaired.
    EXPECT_EQ(manager->status(QStringLiteral("ann")), Status::of(Kind::NotPaired));
}
