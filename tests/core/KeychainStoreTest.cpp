#include "core/KeychainStore.h"
#include "core/AppLog.h"
#include "platform/SecretStore.h"
#include "support/ChildProbe.h"

#include <QCoreApplication>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vigilex;

namespace {

// A child's view of the store: "read:<key>" gives found/notfound/error, "save:<key>:<value>" saved/notsaved.
[[maybe_unused]] const bool probeRegistered = test::registerProbe(QStringLiteral("keychain"), [](const QString &probe) {
    AppLog::setBundleIdentifier(QString());
    if (probe.startsWith(QStringLiteral("read:"))) {
        switch (KeychainStore::readDetailed(probe.mid(5)).status) {
        case KeychainStore::ReadStatus::Found:
            return QStringLiteral("found");
        case KeychainStore::ReadStatus::NotFound:
            return QStringLiteral("notfound");
        case KeychainStore::ReadStatus::Error:
            return QStringLiteral("error");
        }
    }
    const QStringList parts = probe.mid(5).split(QLatin1Char(':'));
    if (probe.startsWith(QStringLiteral("save:")) && parts.size() == 2)
        return KeychainStore::save(parts[1], parts[0]) ? QStringLiteral("saved") : QStringLiteral("notsaved");
    return QStringLiteral("bad probe");
});

std::string probeWithoutSecretService(const QString &probe)
{
    const test::ProbeResult result =
        test::runProbe(QStringLiteral("keychain"), probe, test::environmentWithoutSessionBus());
    return result.finished ? result.output.toStdString() : "child failed";
}

class KeychainStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedIdentifier = AppLog::bundleIdentifier();
        AppLog::setBundleIdentifier(QString());
    }
    void TearDown() override
    {
        for (const QString &service : created)
            KeychainStore::deleteItem(service);
        AppLog::setBundleIdentifier(savedIdentifier);
    }

    // A key of its own for each test, so parallel runs in one keyring never meet.
    QString freshKey(const QString &stem)
    {
        const QString key = stem + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const QString &prefix : {QStringLiteral("com.morvane.vigilex"), QStringLiteral("com.example.dev")})
            created << prefix + QLatin1Char('.') + key;
        return key;
    }

    QString savedIdentifier;
    QStringList created;
};

} // namespace

TEST_F(KeychainStoreTest, SaveReadReplaceAndDeleteRoundTrip)
{
    const QString key = freshKey(QStringLiteral("applock_hash"));
    const QString service = QStringLiteral("com.morvane.vigilex.") + key;

    EXPECT_EQ(KeychainStore::readDetailed(key).status, KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(KeychainStore::read(key), std::nullopt);

    ASSERT_TRUE(KeychainStore::save(QStringLiteral("first"), key));
    EXPECT_EQ(KeychainStore::read(key), QStringLiteral("first"));

    ASSERT_TRUE(KeychainStore::save(QStringLiteral("second ünïcødé €"), key));
    const KeychainStore::ReadResult second = KeychainStore::readDetailed(key);
    EXPECT_EQ(second.status, KeychainStore::ReadStatus::Found);
    EXPECT_EQ(second.value, QStringLiteral("second ünïcødé €"));
    EXPECT_EQ(platform::secretItemCount(service), 1) << "saving twice must leave one item";

    KeychainStore::deleteItem(service);
    EXPECT_EQ(KeychainStore::readDetailed(key).status, KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(platform::secretItemCount(service), 0);
    KeychainStore::deleteItem(service); // deleting what is gone is silent
}

TEST_F(KeychainStoreTest, ASavedEmptyValueCountsAsPresent)
{
    const QString key = freshKey(QStringLiteral("empty"));
    ASSERT_TRUE(KeychainStore::save(QString(), key));
    const KeychainStore::ReadResult result = KeychainStore::readDetailed(key);
    EXPECT_EQ(result.status, KeychainStore::ReadStatus::Found);
    EXPECT_TRUE(result.value.isEmpty());
    ASSERT_TRUE(KeychainStore::read(key).has_value());
    EXPECT_EQ(*KeychainStore::read(key), QString());
}

TEST_F(KeychainStoreTest, PrefixFollowsTheBundleIdentifier)
{
    struct Case
    {
        QString bundleIdentifier;
        QString prefix;
    };
    const std::vector<Case> cases = {
        {QString(), QStringLiteral("com.morvane.vigilex")},
        {QStringLiteral("com.morvane.QUAV-Vigilex"), QStringLiteral("com.morvane.vigilex")},
        {QStringLiteral("com.morvane.quav-vigilex"), QStringLiteral("com.morvane.quav-vigilex")},
        {QStringLiteral("com.example.dev"), QStringLiteral("com.example.dev")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bundleIdentifier.toStdString());
        EXPECT_EQ(KeychainStore::servicePrefixFor(c.bundleIdentifier), c.prefix);
        AppLog::setBundleIdentifier(c.bundleIdentifier);
        EXPECT_EQ(KeychainStore::servicePrefix(), c.prefix);
    }
}

TEST_F(KeychainStoreTest, ItemsAreSharedByTheReleasedIdAndNoIdButNotByOtherIds)
{
    const QString key = freshKey(QStringLiteral("policylock_hash"));

    AppLog::setBundleIdentifier(QStringLiteral("com.morvane.QUAV-Vigilex"));
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("released"), key));
    EXPECT_EQ(platform::secretItemCount(QStringLiteral("com.morvane.vigilex.") + key), 1);

    AppLog::setBundleIdentifier(QString());
    EXPECT_EQ(KeychainStore::read(key), QStringLiteral("released"));

    AppLog::setBundleIdentifier(QStringLiteral("com.example.dev"));
    EXPECT_EQ(KeychainStore::readDetailed(key).status, KeychainStore::ReadStatus::NotFound);
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("development"), key));
    EXPECT_EQ(platform::secretItemCount(QStringLiteral("com.example.dev.") + key), 1);
    EXPECT_EQ(KeychainStore::read(key), QStringLiteral("development"));

    AppLog::setBundleIdentifier(QString());
    EXPECT_EQ(KeychainStore::read(key), QStringLiteral("released"));
}

TEST_F(KeychainStoreTest, WithoutASecretServiceReadsAreErrorsAndSavesFailKeepingTheOldValue)
{
    const QString key = freshKey(QStringLiteral("fleet-secret"));
    const QString missing = freshKey(QStringLiteral("never-saved"));
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("old"), key));

    // The same keys from a process that reaches the service, then from one that cannot.
    EXPECT_EQ(KeychainStore::readDetailed(missing).status, KeychainStore::ReadStatus::NotFound);
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("read:") + missing), "error");
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("read:") + key), "error");
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("save:%1:new").arg(key)), "notsaved");

    EXPECT_EQ(KeychainStore::read(key), QStringLiteral("old"));
}

TEST_F(KeychainStoreTest, TheProbeSeesTheServiceWhenTheBusIsReachable)
{
    // Guards the test above: the probe itself works, so its "error" really comes from the missing bus.
    const QString key = freshKey(QStringLiteral("probe"));
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("v"), key));
    const test::ProbeResult result = test::runProbe(QStringLiteral("keychain"), QStringLiteral("read:") + key);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output.toStdString(), "found");
}
