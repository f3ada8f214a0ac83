/*
 * Derives one machine identity from two small text files. The DMI product serial is used unless it
 * is empty, all zeros or a listed firmware placeholder; otherwise a 32-digit hexadecimal machine
 * id, upper-cased; otherwise "UNKNOWN". The root-folder overload builds both paths under one
 * folder and the parameterless one takes them from two environment variables, and both end in the
 * two-file overload.
 */
#include "core/MachineSerial.h"

#include <QFile>
#include <QRegularExpression>

namespace vigilex {
namespace {

constexpr QLatin1StringView unknownSerial("UNKNOWN");

// Texts firmware writes where the vendor left the serial unset.
bool isPlaceholderSerial(const QString &trimmed)
{
    // Compared case-insensitively against the trimmed text, so "not specified" or "n/a" count as
    // placeholders too.
    static const QStringList placeholders = {
        QStringLiteral("To Be Filled By O.E.M."),
        QStringLiteral("Not Specified"),
        QStringLiteral("Default string"),
        QStringLiteral("System Serial Number"),
        QStringLiteral("Not Applicable"),
        QStringLiteral("Not Available"),
        QStringLiteral("None"),
        QStringLiteral("N/A"),
        QStringLiteral("0123456789"),
        QStringLiteral("123456789"),
    };
    if (trimmed.isEmpty())
        return true;
    // "0", "00000000" and the like.
    static const QRegularExpression allZeros(QStringLiteral("^0+$"));
    if (allZeros.match(trimmed).hasMatch())
        return true;
    for (const QString &placeholder : placeholders) {
        if (trimmed.compare(placeholder, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// At most 4096 bytes are read. A file that cannot be opened, being absent or unreadable, or that
// fails while reading gives nothing, and the caller moves on to the next source.
std::optional<QString> readSmallTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(4096);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace

QString machineSerialNumber(const QString &rootDir)
{
    QString root = rootDir;
    // Trailing slashes are dropped, so "/" becomes an empty root and "/tmp/tree/" gives
    // "/tmp/tree/sys/class/dmi/id/product_serial" with no doubled slash.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return machineSerialNumber(root + QStringLiteral("/sys/class/dmi/id/product_serial"),
                               root + QStringLiteral("/etc/machine-id"));
}

QString machineSerialNumber(const QString &dmiSerialFile, const QString &machineIdFile)
{
    if (const auto serial = readSmallTextFile(dmiSerialFile)) {
        const QString trimmed = serial->trimmed();
        // A placeholder does not end the search: the machine id is tried next.
        if (!isPlaceholderSerial(trimmed))
            return trimmed;
    }
    if (const auto machineId = readSmallTextFile(machineIdFile)) {
        // 32 hexadecimal digits; anything else ("uninitialized", empty) is no identity.
        static const QRegularExpression idForm(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        const QString trimmed = machineId->trimmed();
        // Example: a trimmed id of 32 hexadecimal digits in lower case is returned upper-cased;
        // "uninitialized" fails the pattern and leads to "UNKNOWN".
        if (idForm.match(trimmed).hasMatch())
            return trimmed.toUpper();
    }
    return QString(unknownSerial);
}

QString machineSerialNumber()
{
    // An empty variable, whether set or not, counts as no override.
    const QString dmiFolder = qEnvironmentVariable("VIGILEX_DMI_DIR");
    const QString machineIdFile = qEnvironmentVariable("VIGILEX_MACHINE_ID_FILE");
    return machineSerialNumber((dmiFolder.isEmpty() ? QStringLiteral("/sys/class/dmi/id") : dmiFolder) +
                                   QStringLiteral("/product_serial"),
                               machineIdFile.isEmpty() ? QStringLiteral("/etc/machine-id") : machineIdFile);
}

} // namespace vigilex
