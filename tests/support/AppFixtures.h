#pragma once

// Fixture app bundles and /proc trees on disk, for the real readers.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace vigilex::test {

// Bundle identifiers of the photo apps the agent watches, as the fixtures install them.
inline const QString kTether = QStringLiteral("com.morvane.QUAV-Tether");
inline const QString kKiosk = QStringLiteral("com.morvane.QUAV-Kiosk");
inline const QString kViewer = QStringLiteral("com.morvane.QUAV-Viewer");

enum class PlistFormat { Xml, Binary };

// Writes "<parent>/<name>/Contents/Info.plist" with `values` (QString, bool, qint64/int, double) and,
// when `executable` is given, "Contents/MacOS/<executable>" (mode 0755, `executableContents`) with
// "CFBundleExecutable" set to it. Returns the bundle path.
QString writeAppBundle(const QString &parent, const QString &name, const QVariantMap &values,
                       PlistFormat format = PlistFormat::Xml, const QString &executable = QStringLiteral("app"),
                       const QByteArray &executableContents = QByteArrayLiteral("#!/bin/sh\nexit 0\n"));

// The usual bundle: identifier, name, version and build (each left out when empty).
QString writeApp(const QString &parent, const QString &name, const QString &bundleId, const QString &bundleName,
                 const QString &version, const QString &build, PlistFormat format = PlistFormat::Xml);

// Writes raw bytes as "<bundle>/Contents/Info.plist".
void writeInfoPlistBytes(const QString &bundlePath, const QByteArray &bytes);

// A fixture /proc: "<root>/stat" with "btime" and `cpus` "cpuN" lines, and per process "<pid>/stat",
// "<pid>/statm" and the link "<pid>/exe".
class FixtureProc
{
public:
    FixtureProc(QString root, qint64 bootTime, int cpus = 4);

    const QString &root() const { return m_root; }
    // Writes (or rewrites) one process of this test's user: `exe` its executable's path; CPU ticks;
    // resident pages; start ticks since boot; state character.
    void writeProcess(qint64 pid, const QString &exe, quint64 utimeTicks, quint64 stimeTicks, quint64 residentPages,
                      quint64 startTicks, char state = 'S', const QString &comm = QStringLiteral("app"));
    void removeProcess(qint64 pid);
    // Makes the process another user's: its real user id becomes `uid`.
    void setRealUserId(qint64 pid, qint64 uid);
    // Writes any other file of the tree ("2/task/2/children").
    void writeProcFile(const QString &relative, const QByteArray &contents);

private:
    QString m_root;
};

} // namespace vigilex::test
