#pragma once

// Fixtures of the self-update tests: agent bundles on disk, release archives, the update service's side
// (downloads, version check, backups) as a stand-in over real files, and the processes a test starts.

#include "agent/updates/SelfUpdateSupport.h"
#include "core/SecureZip.h"
#include "records/VersionRules.h"
#include "support/AppFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/types.h>

#include <functional>
#include <vector>

namespace vigilex::test {

inline const QString agentBundleId = QStringLiteral("com.morvane.QUAV-Vigilex");
inline const QString agentExecutable = QStringLiteral("quav-vigilex");

// The idle stand-in application (runs for a minute at most).
inline QString idleAppProgram()
{
    return QStringLiteral(VIGILEX_IDLE_APP);
}

// Writes "<parent>/<name>" as an agent bundle at `version` (and `build`), whose executable is a copy of
// `program` (the idle app by default). Returns the bundle's real path.
inline QString writeAgentBundle(const QString &parent, const QString &name, const QString &version,
                                const QString &build = QStringLiteral("100"), const QString &program = idleAppProgram(),
                                const QString &bundleId = agentBundleId)
{
    QVariantMap values{{QStringLiteral("CFBundleIdentifier"), bundleId},
                       {QStringLiteral("CFBundleName"), QStringLiteral("QUAV Vigilex")},
                       {QStringLiteral("CFBundleShortVersionString"), version}};
    if (!build.isEmpty()) {
        values.insert(QStringLiteral("CFBundleVersion"), build);
    }
    QFile source(program);
    source.open(QIODevice::ReadOnly);
    const QString bundle = writeAppBundle(parent, name, values, PlistFormat::Xml, agentExecutable, source.readAll());
    return QFileInfo(bundle).canonicalFilePath();
}

inline QString bundleVersion(const QString &bundle)
{
    QFile plist(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!plist.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = plist.readAll();
    const qsizetype key = text.indexOf("<key>CFBundleShortVersionString</key>");
    const qsizetype start = text.indexOf("<string>", key) + 8;
    return QString::fromUtf8(text.mid(start, text.indexOf("</string>", start) - start));
}

// A release archive holding one agent bundle "QUAV Vigilex.app" at `version`; returns its path.
inline QString writeReleaseZip(const QString &folder, const QString &version, const QString &bundleId = agentBundleId)
{
    const QString content = folder + QStringLiteral("/zip-content-") + version;
    writeAgentBundle(content, QStringLiteral("QUAV Vigilex.app"), version, QStringLiteral("200"), idleAppProgram(),
                     bundleId);
    const QString zip = folder + QStringLiteral("/release-") + version + QStringLiteral(".zip");
    SecureZip::create(content, zip);
    return zip;
}

// A copy of a whole folder tree, as the system's copy tool makes it.
inline bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"),
                             {QStringLiteral("-a"), QStringLiteral("-T"), QStringLiteral("--"), from, to}) == 0;
}

// Opens when the test says so.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The update service's side, over real files.
class FakeSelfUpdateSupport final : public SelfUpdateSupport
{
public:
    explicit FakeSelfUpdateSupport(QString root) : m_root(std::move(root)) { QDir().mkpath(backupsFolder()); }

    QString backupsFolder() const { return m_root + QStringLiteral("/Backups"); }

    std::optional<std::vector<AvailableUpdate>> latestServerUpdates() const override { return releases; }

    QCoro::Task<ReleaseDownload> downloadRelease(QUrl url) override
    {
        downloads.push_back(url);
        if (gate) {
            co_await qCoro(gate, &Gate::opened);
        }
        ReleaseDownload result = answer;
        if (result.outcome == ReleaseDownload::Outcome::Saved) {
            result.filePath = m_root + QStringLiteral("/download-%1").arg(downloads.size());
            QFile::remove(result.filePath);
            QFile::copy(payload, result.filePath);
        }
        co_return result;
    }

    std::optional<QString> verifyInstalledVersion(const std::optional<QString> &found,
                                                  const QString &expected) const override
    {
        const QString e = numericVersion(expected);
        if (!found || found->trimmed().isEmpty()) {
            return QStringLiteral("Install finished, but the installed app shows no version, so it can't be "
                                  "confirmed as ") +
                   e;
        }
        const QString i = numericVersion(*found);
        if (i == e) {
            return std::nullopt;
        }
        return QStringLiteral("Install finished, but the app on disk is %1, not %2. The update archive may hold a "
                              "different version")
            .arg(i, e);
    }

    QCoro::Task<BackupResult> archiveRunningBundle(QString bundlePath, RunningBundleBackup backup) override
    {
        backups.push_back(backup);
        if (!backupError.isEmpty()) {
            co_return BackupResult{std::nullopt, backupError};
        }
        const QString destination = backupsFolder() + QLatin1Char('/') + backup.backupFileName;
        QDir(destination).removeRecursively();
        if (!copyTree(bundlePath, destination)) {
            co_return BackupResult{std::nullopt, QStringLiteral("copy failed")};
        }
        co_return BackupResult{destination, {}};
    }

    std::optional<std::vector<AvailableUpdate>> releases;
    // What a download answers; a saved download is a copy of `payload`.
    ReleaseDownload answer{ReleaseDownload::Outcome::Saved, {}, {}, 200};
    QString payload;
    // When set, downloads wait for it to open.
    Gate *gate = nullptr;
    // When set, the backup fails with this reason.
    QString backupError;

    std::vector<QUrl> downloads;
    std::vector<RunningBundleBackup> backups;

private:
    QString m_root;
};

// The pids of the processes whose executable lies below `folder` (read from /proc).
inline std::vector<qint64> processesRunningFrom(const QString &folder)
{
    std::vector<qint64> pids;
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) {
            continue;
        }
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"));
        if (exe.startsWith(prefix)) {
            pids.push_back(pid);
        }
    }
    return pids;
}

// Ends every process that runs from below `folder` (what a test started, directly or through a script).
inline void killProcessesRunningFrom(const QString &folder)
{
    for (const qint64 pid : processesRunningFrom(folder)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

} // namespace vigilex::test
