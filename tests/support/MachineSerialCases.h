#pragma once

// One table of machine-identity cases, shared by the tests of the machine serial (core) and of the
// heartbeat package's serial, so both chains are pinned to the same answers. Qt only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex::test {

struct MachineSerialCase
{
    enum class Dmi { Absent, Unreadable, Text };

    const char *name;
    Dmi dmi;
    QByteArray dmiText;                  // with Dmi::Text
    std::optional<QByteArray> machineId; // none: no machine-id file
    // The identity both chains give; none when neither source gives one (the machine serial is then
    // "UNKNOWN", the heartbeat's serial the computer name or "unknown").
    std::optional<QString> identity;
};

inline const QByteArray kCaseMachineId = "0123456789abcdef0123456789abcdef\n";
inline const QString kCaseMachineIdUpper = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

inline const std::vector<MachineSerialCase> &machineSerialCases()
{
    using Dmi = MachineSerialCase::Dmi;
    static const std::vector<MachineSerialCase> cases = {
        {"readable serial, newline stripped", Dmi::Text, "C02XK1ABJGH5\n", kCaseMachineId,
         QStringLiteral("C02XK1ABJGH5")},
        {"serial without newline and no machine id", Dmi::Text, "PF3ABCDE", std::nullopt, QStringLiteral("PF3ABCDE")},
        {"serial with inner blanks", Dmi::Text, "  SN 42 X \n", kCaseMachineId, QStringLiteral("SN 42 X")},
        {"OEM placeholder", Dmi::Text, "To Be Filled By O.E.M.\n", kCaseMachineId, kCaseMachineIdUpper},
        {"placeholder in other case", Dmi::Text, "to be filled by o.e.m.\n", kCaseMachineId, kCaseMachineIdUpper},
        {"not specified", Dmi::Text, "Not Specified\n", kCaseMachineId, kCaseMachineIdUpper},
        {"default string, padded", Dmi::Text, "  Default String  \n", kCaseMachineId, kCaseMachineIdUpper},
        {"system serial number", Dmi::Text, "System Serial Number\n", kCaseMachineId, kCaseMachineIdUpper},
        {"not applicable", Dmi::Text, "Not Applicable\n", kCaseMachineId, kCaseMachineIdUpper},
        {"not available", Dmi::Text, "Not Available\n", kCaseMachineId, kCaseMachineIdUpper},
        {"none", Dmi::Text, "None\n", kCaseMachineId, kCaseMachineIdUpper},
        {"N/A", Dmi::Text, "N/A\n", kCaseMachineId, kCaseMachineIdUpper},
        {"counting digits", Dmi::Text, "0123456789\n", kCaseMachineId, kCaseMachineIdUpper},
        {"zero", Dmi::Text, "0\n", kCaseMachineId, kCaseMachineIdUpper},
        {"only zeros", Dmi::Text, "00000000\n", kCaseMachineId, kCaseMachineIdUpper},
        {"empty", Dmi::Text, "", kCaseMachineId, kCaseMachineIdUpper},
        {"only a newline", Dmi::Text, "\n", kCaseMachineId, kCaseMachineIdUpper},
        {"DMI serial unreadable", Dmi::Unreadable, {}, kCaseMachineId, kCaseMachineIdUpper},
        {"no DMI serial", Dmi::Absent, {}, kCaseMachineId, kCaseMachineIdUpper},
        {"machine id already upper-case, padded",
         Dmi::Absent,
         {},
         "  0123456789ABCDEF0123456789ABCDEF  \n",
         kCaseMachineIdUpper},
        {"placeholder and no machine id", Dmi::Text, "Not Specified\n", std::nullopt, std::nullopt},
        {"unreadable and no machine id", Dmi::Unreadable, {}, std::nullopt, std::nullopt},
        {"neither", Dmi::Absent, {}, std::nullopt, std::nullopt},
        {"empty machine id", Dmi::Absent, {}, QByteArray("\n"), std::nullopt},
        {"uninitialised machine id", Dmi::Absent, {}, QByteArray("uninitialized\n"), std::nullopt},
        {"machine id too short", Dmi::Absent, {}, QByteArray("0123456789abcdef\n"), std::nullopt},
        {"machine id not hexadecimal", Dmi::Absent, {}, QByteArray("0123456789abcdef0123456789abcdeg\n"), std::nullopt},
    };
    return cases;
}

// Where a fixture tree below `root` keeps the two sources (the layout of the real machine).
inline QString dmiFolderUnder(const QString &root)
{
    return root + QStringLiteral("/sys/class/dmi/id");
}
inline QString dmiSerialFileUnder(const QString &root)
{
    return dmiFolderUnder(root) + QStringLiteral("/product_serial");
}
inline QString machineIdFileUnder(const QString &root)
{
    return root + QStringLiteral("/etc/machine-id");
}

// A file that exists but cannot be read, also for root: without permissions, and where that does not
// stop the reader, a folder in its place.
inline bool makeUnreadableFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write("REAL-SERIAL-HIDDEN\n");
    }
    QFile::setPermissions(path, QFileDevice::Permissions());
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly)) {
        probe.close();
        QFile::remove(path);
        return QDir().mkpath(path);
    }
    return true;
}

// Writes the case's sources below `root`; false when a file could not be made.
inline bool writeMachineSerialFixture(const QString &root, const MachineSerialCase &c)
{
    const auto write = [](const QString &path, const QByteArray &contents) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    bool ok = true;
    switch (c.dmi) {
    case MachineSerialCase::Dmi::Absent:
        break;
    case MachineSerialCase::Dmi::Unreadable:
        ok = makeUnreadableFile(dmiSerialFileUnder(root)) && ok;
        break;
    case MachineSerialCase::Dmi::Text:
        ok = write(dmiSerialFileUnder(root), c.dmiText) && ok;
        break;
    }
    if (c.machineId) {
        ok = write(machineIdFileUnder(root), *c.machineId) && ok;
    }
    return ok;
}

} // namespace vigilex::test
