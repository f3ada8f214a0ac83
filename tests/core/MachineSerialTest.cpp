/*
 * Checks that machineSerialNumber answers the DMI product serial, else the machine id, else the
 * literal "UNKNOWN". The sources can be given as a root folder, as that folder with a trailing
 * slash, as two explicit file paths, or through two environment variables. Each case is written
 * into a fresh temporary root by the fixture helpers, so the cases cannot see each other's files.
 */
#include "core/MachineSerial.h"
#include "support/MachineSerialCases.h"
#include "support/TestHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vigilex;

TEST(MachineSerial, DmiSerialElseMachineIdElseUnknown)
{
    for (const test::MachineSerialCase &c : test::machineSerialCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(test::writeMachineSerialFixture(root.path(), c));
        // A case with no identity expects "UNKNOWN", and all three call forms below must agree on
        // the same answer.
        const QString expected = c.identity.value_or(QStringLiteral("UNKNOWN"));
        EXPECT_EQ(machineSerialNumber(root.path()), expected);
        // A trailing slash on the root must not change how the source paths under it are found.
        EXPECT_EQ(machineSerialNumber(root.path() + QStringLiteral("/")), expected);
        EXPECT_EQ(machineSerialNumber(test::dmiSerialFileUnder(root.path()), test::machineIdFileUnder(root.path())),
                  expected);
    }
}

TEST(MachineSerial, TheEnvironmentPointsTheSourcesElsewhere)
{
    test::TestHome home;
    const QString root = home.path();
    // With the placeholder "Default string" as the serial, the answer falls back to the machine id
    // in its upper-case form.
    home.writeFile(QStringLiteral("sys/class/dmi/id/product_serial"), "Default string\n");
    home.writeFile(QStringLiteral("etc/machine-id"), test::kCaseMachineId);
    home.setEnv("VIGILEX_DMI_DIR", test::dmiFolderUnder(root));
    home.setEnv("VIGILEX_MACHINE_ID_FILE", test::machineIdFileUnder(root));
    EXPECT_EQ(machineSerialNumber(), test::kCaseMachineIdUpper);

    // The same environment now gives a real serial, so the sources are read again on each call and
    // the serial wins over the machine id.
    home.writeFile(QStringLiteral("sys/class/dmi/id/product_serial"), "R9-XK1\n");
    EXPECT_EQ(machineSerialNumber(), QStringLiteral("R9-XK1"));
}

TEST(MachineSerial, ThisMachineHasAStableIdentity)
{
    // Reads the running machine's real sources, whose value differs per host, so only
    // non-emptiness and repeatability are checked.
    const QString serial = machineSerialNumber();
    EXPECT_FALSE(serial.isEmpty());
    EXPECT_EQ(serial, machineSerialNumber());
}
