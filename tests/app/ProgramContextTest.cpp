#include "app/ProgramContext.h"
#include "core/AppLog.h"
#include "core/AppPaths.h"
#include "core/FleetSettingsStore.h"
#include "core/KeychainStore.h"
#include "core/MachineSerial.h"
#include "core/UserDefaults.h"
#include "credentials/Clock.h"
#include "credentials/CredentialStorage.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "support/MachineSerialCases.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

// The program's bundle, built once from the surroundings of a temporary home.
class ProgramContextTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        savedIdentifier = AppLog::bundleIdentifier();
        AppLog::setBundleIdentifier(QStringLiteral("com.example.program-context"));
        home.setEnv("VIGILEX_FLEET_URL", QStringLiteral("http://127.0.0.1:5555/api"));
        home.writeFile(QStringLiteral("id/etc/machine-id"), test::kCaseMachineId);
        home.setEnv("VIGILEX_DMI_DIR", home.file(QStringLiteral("id/no-dmi")));
        home.setEnv("VIGILEX_MACHINE_ID_FILE", home.file(QStringLiteral("id/etc/machine-id")));
    }
    void TearDown() override { AppLog::setBundleIdentifier(savedIdentifier); }

    QString savedIdentifier;
};

TEST_F(ProgramContextTest, EveryPieceIsBuiltOnceAndHandedOnTogether)
{
    ProgramContext program;
    const AgentContext &context = program.context();
    ASSERT_NE(context.clock, nullptr);
    ASSERT_NE(context.settings, nullptr);
    ASSERT_NE(context.fleet, nullptr);
    ASSERT_NE(context.secrets, nullptr);
    ASSERT_NE(context.keychain, nullptr);

    // One user defaults: the settings store's, in the configuration folder.
    EXPECT_EQ(&context.defaults(), &context.settings->defaults());
    EXPECT_EQ(context.defaults().filePath(), AppPaths::configFolder() + QStringLiteral("/defaults.json"));
    EXPECT_EQ(&context.settings->clock(), context.clock);
    context.settings->set(FleetSettingsStore::autoStartServicesKey, false);
    EXPECT_FALSE(context.settings->autoStartServices());
    EXPECT_TRUE(UserDefaults(context.defaults().filePath()).contains(FleetSettingsStore::autoStartServicesKey));
    EXPECT_TRUE(context.defaults().filePath().startsWith(home.path()));
    EXPECT_TRUE(QFile::exists(context.defaults().filePath()));

    // The credential sets live in the same defaults; the credentials package has its clock.
    ASSERT_NE(context.credentialStorage, nullptr);
    ASSERT_NE(context.credentialClock, nullptr);
    ASSERT_TRUE(context.credentialStorage->setString(QStringLiteral("morvane_credentials_selectedPipeline"),
                                                     QStringLiteral("kx5-2")));
    EXPECT_EQ(context.defaults().stringValue(QStringLiteral("morvane_credentials_selectedPipeline")),
              QStringLiteral("kx5-2"));
    EXPECT_TRUE(context.credentialClock->now().isValid());

    // The client and the secret manager talk to the configured server; the account is read from the same
    // defaults, and the serial is the one read for the context.
    EXPECT_EQ(context.fleet->baseURL(), QStringLiteral("http://127.0.0.1:5555/api"));
    EXPECT_EQ(context.secrets->baseURL(), QStringLiteral("http://127.0.0.1:5555/api"));
    context.defaults().set(FleetSettingsStore::photographerKey, QStringLiteral("anna"));
    EXPECT_EQ(context.fleet->account(), QStringLiteral("anna"));
    EXPECT_EQ(context.serial, test::kCaseMachineIdUpper);
    EXPECT_EQ(context.serial, machineSerialNumber());

    // The Keychain of the running program's identifier; the private folder of AppPaths.
    EXPECT_EQ(context.keychain->prefix(), QStringLiteral("com.example.program-context"));
    EXPECT_EQ(context.paths.privateTemp, AppPaths::privateTempFolder());
}

} // namespace
} // namespace vigilex
