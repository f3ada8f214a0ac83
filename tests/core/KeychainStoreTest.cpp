#include "core/AppLog.h"
#include "core/KeychainStore.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vigilex;

namespace {

// Started with VIGILEX_KEYCHAIN_PROBE set, this test binary performs one Keychain call and exits with its
// outcome before any test runs. The tests use it to see the store from a process whose session bus is
// unreachable. Forms: "read:<key>" (exit 10 found, 11 not found, 12 error) and "save:<key>:<value>"
// (exit 0 stored, 1 not stored).
int runKeychainProbe(const QString &probe)
{
    AppLog::setBundleIdentifier(QString());
    if (probe.startsWith(QStringLiteral("read:"))) {
        switch (KeychainStore::readDetailed(probe.mid(5)).status) {
        case KeychainStore::ReadStatus::Found:
            return 10;
        case KeychainStore::ReadStatus::NotFound:
            return 11;
        case KeychainStore::ReadStatus::Error:
            return 12;
        }
    }
    if (probe.startsWith(QStringLiteral("save:"))) {
        const QStringList parts = probe.mid(5).split(QLatin1Char(':'));
        if (parts.size() == 2)
            return KeychainStore::save(parts[1], parts[0]) ? 0 : 1;
    }
    return 99;
}

[[maybe_unused]] const bool probeHandled = [] {
    const QByteArray probe = qgetenv("VIGILEX_KEYCHAIN_PROBE");
    if (!probe.isEmpty())
        std::_Exit(runKeychainProbe(QString::fromUtf8(probe)));
    return false;
}();

// Runs the probe in a child whose session bus address leads nowhere.
int probeWithoutSecretService(const QString &probe)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIGILEX_KEYCHAIN_PROBE"), probe);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vigilex-no-bus"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000))
        return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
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
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("read:") + missing), 12);
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("read:") + key), 12);
    EXPECT_EQ(probeWithoutSecretService(QStringLiteral("save:%1:new").arg(key)), 1);

    EXPECT_EQ(KeychainStore::read(key), QStringLiteral("old"));
}

TEST_F(KeychainStoreTest, TheProbeSeesTheServiceWhenTheBusIsReachable)
{
    // Guards the test above: the probe itself works, so its "error" really comes from the missing bus.
    const QString key = freshKey(QStringLiteral("probe"));
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("v"), key));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIGILEX_KEYCHAIN_PROBE"), QStringLiteral("read:") + key);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 10);
}
