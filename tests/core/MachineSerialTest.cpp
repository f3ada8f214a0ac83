#include "core/MachineSerial.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace vigilex;

namespace {

const QByteArray machineId = "0123456789abcdef0123456789abcdef\n";
const QString machineIdUpper = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

struct SerialCase
{
    const char *name;
    std::optional<QByteArray> dmiSerial; // none: file absent
    std::optional<QByteArray> machineIdFile;
    QString expected;
};

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(MachineSerial, DmiSerialElseMachineIdElseUnknown)
{
    const std::vector<SerialCase> cases = {
        {"readable serial, newline stripped", QByteArray("C02XK1ABJGH5\n"), machineId, QStringLiteral("C02XK1ABJGH5")},
        {"serial without newline", QByteArray("PF3ABCDE"), std::nullopt, QStringLiteral("PF3ABCDE")},
        {"OEM placeholder", QByteArray("To Be Filled By O.E.M.\n"), machineId, machineIdUpper},
        {"placeholder in other case", QByteArray("to be filled by o.e.m.\n"), machineId, machineIdUpper},
        {"not specified", QByteArray("Not Specified\n"), machineId, machineIdUpper},
        {"default string", QByteArray("Default string\n"), machineId, machineIdUpper},
        {"zero", QByteArray("0\n"), machineId, machineIdUpper},
        {"padded placeholder", QByteArray("  Default String  \n"), machineId, machineIdUpper},
        {"empty", QByteArray(""), machineId, machineIdUpper},
        {"only a newline", QByteArray("\n"), machineId, machineIdUpper},
        {"no DMI file (absent or unreadable)", std::nullopt, machineId, machineIdUpper},
        {"placeholder and no machine id", QByteArray("Not Specified\n"), std::nullopt, QStringLiteral("UNKNOWN")},
        {"neither", std::nullopt, std::nullopt, QStringLiteral("UNKNOWN")},
        {"empty machine id", std::nullopt, QByteArray("\n"), QStringLiteral("UNKNOWN")},
        {"uninitialised machine id", std::nullopt, QByteArray("uninitialized\n"), QStringLiteral("UNKNOWN")},
    };
    for (const SerialCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        if (c.dmiSerial)
            writeFile(root.filePath(QStringLiteral("sys/class/dmi/id/product_serial")), *c.dmiSerial);
        if (c.machineIdFile)
            writeFile(root.filePath(QStringLiteral("etc/machine-id")), *c.machineIdFile);
        EXPECT_EQ(machineSerialNumber(root.path()), c.expected);
        EXPECT_EQ(machineSerialNumber(root.path() + QStringLiteral("/")), c.expected);
    }
}

TEST(MachineSerial, ThisMachineHasAStableIdentity)
{
    const QString serial = machineSerialNumber();
    EXPECT_FALSE(serial.isEmpty());
    EXPECT_EQ(serial, machineSerialNumber());
}
