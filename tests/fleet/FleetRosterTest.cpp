/*
 * Checks that the fleet client's roster call returns every machine the dev server holds, with the
 * fields each was registered under. It also checks that a 200 reply the client cannot decode
 * surfaces as a server error. SetUp sets a fresh account in the defaults and pairs it, so the
 * client's requests carry a stored secret.
 */
#include "FleetTestSupport.h"

namespace vigilex {
namespace {

using test::FleetTest;
using test::runTask;

class FleetRosterTest : public FleetTest
{
protected:
    void SetUp() override
    {
        FleetTest::SetUp();
        setAccount(account);
        pairWithServer(account);
    }

    // The UUID suffix keeps this account name, and so its Keychain items, apart from any other
    // run.
    const QString account = QStringLiteral("roster-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(FleetRosterTest, TheRosterListsEveryMachineWithItsLastContact)
{
    server.registerMachine({"C02OTHER", {}, "Back office", "EV2", "Annex", "10.0.0.9"});
    // Gives one second of margin for the lastCheckIn comparison below.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // The request itself is this machine's contact.
    std::vector<RosterMachine> machines = runTask(client->fetchFleetMachines());
    ASSERT_EQ(machines.size(), 2u);
    // The test does not rely on roster order; sorted by serial, C02OTHER comes before
    // C02TESTSERIAL because O sorts before T.
    std::sort(machines.begin(), machines.end(),
              [](const RosterMachine &a, const RosterMachine &b) { return a.serialNumber < b.serialNumber; });

    EXPECT_EQ(machines[0].serialNumber, QStringLiteral("C02OTHER"));
    EXPECT_EQ(machines[0].displayName, QStringLiteral("Back office"));
    EXPECT_FALSE(machines[0].lastCheckIn); // never in contact
    EXPECT_EQ(machines[0].ipAddress, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(machines[0].locationCode, QStringLiteral("EV2"));
    EXPECT_EQ(machines[0].locationName, QStringLiteral("Annex"));

    EXPECT_EQ(machines[1].serialNumber, kSerial);
    EXPECT_EQ(machines[1].displayName, QString()); // never named on the server, so it comes without a name
    ASSERT_TRUE(machines[1].lastCheckIn);
    EXPECT_GE(*machines[1].lastCheckIn, before);
    EXPECT_FALSE(machines[1].locationCode);
}

TEST_F(FleetRosterTest, AnUnreadableRosterIsAServerError)
{
    // The machine in this reply lacks a serial.
    server.scriptResponse("GET", "fleet_machines", 200, R"({"machines":[{"display_name":"no serial"}]})");
    const APIError error = expectAPIError(client->fetchFleetMachines());
    EXPECT_EQ(error.kind(), APIError::Kind::ServerError);
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("Fleet machines decode failed: ")));
}

} // namespace
} // namespace vigilex
