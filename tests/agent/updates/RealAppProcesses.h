#pragma once

// Real processes of fixture app bundles. The bundles' executable is the idle helper program; the process
// table reads a private view of /proc holding only the processes started here (other tests on the machine
// may run apps with the same identifiers), and processes the agent launched itself are found by their
// executable's path, which lies in this test's own folder. Everything started or found is killed at the end.

#include "platform/linux/LinuxProcessTable.h"
#include "support/AppFixtures.h"
#include "support/Async.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <csignal>
#include <memory>
#include <vector>

namespace vigilex::test {

class RealAppProcesses
{
public:
    explicit RealAppProcesses(QString procView) : m_view(std::move(procView))
    {
        QDir().mkpath(m_view);
        QFile::link(QStringLiteral("/proc/stat"), m_view + QStringLiteral("/stat"));
        LinuxProcessTable::Options options;
        options.procRoot = m_view;
        options.launchRoute = LinuxProcessTable::LaunchRoute::Setsid;
        m_table = std::make_unique<LinuxProcessTable>(options);
    }
    ~RealAppProcesses()
    {
        for (const qint64 pid : m_found) {
            ::kill(pid_t(pid), SIGKILL);
        }
        for (auto &process : m_started) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    LinuxProcessTable &table() { return *m_table; }

    static QByteArray idleProgram()
    {
        QFile program(QStringLiteral(VIGILEX_IDLE_APP));
        return program.open(QIODevice::ReadOnly) ? program.readAll() : QByteArray();
    }
    // A bundle whose executable "Contents/MacOS/app" is the idle helper.
    static QString writeBundle(const QString &parent, const QString &folder, const QString &bundleId,
                               const QString &version)
    {
        QString name = folder;
        name.chop(4);
        return writeAppBundle(parent, folder,
                              {{QStringLiteral("CFBundleIdentifier"), bundleId},
                               {QStringLiteral("CFBundleName"), name},
                               {QStringLiteral("CFBundleShortVersionString"), version},
                               {QStringLiteral("CFBundleVersion"), QStringLiteral("100")}},
                              PlistFormat::Xml, QStringLiteral("app"), idleProgram());
    }

    // Starts the bundle's executable and shows it in the view; its pid, or 0.
    qint64 start(const QString &bundle, const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->start(bundle + QStringLiteral("/Contents/MacOS/app"), arguments);
        if (!process->waitForStarted(10000)) {
            return 0;
        }
        const qint64 pid = process->processId();
        QFile::link(QStringLiteral("/proc/%1").arg(pid), m_view + QStringLiteral("/%1").arg(pid));
        m_started.push_back(std::move(process));
        return pid;
    }

    // Alive and not a zombie.
    static bool isAlive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
    }
    bool waitUntilGone(qint64 pid)
    {
        return waitUntil([pid] { return !isAlive(pid); }, 10000);
    }

    // Running processes of the bundle's executable that were not started here (the agent's relaunches).
    QList<qint64> launchedFrom(const QString &bundle)
    {
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/app");
        QSet<qint64> ours;
        for (const auto &process : m_started) {
            ours.insert(process->processId());
        }
        QList<qint64> pids;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric || ours.contains(pid)) {
                continue;
            }
            const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            if ((target == executable || target == executable + QStringLiteral(" (deleted)")) && isAlive(pid)) {
                pids.push_back(pid);
                m_found.insert(pid);
            }
        }
        return pids;
    }
    bool waitForLaunch(const QString &bundle)
    {
        return waitUntil([&] { return !launchedFrom(bundle).isEmpty(); }, 10000);
    }

private:
    QString m_view;
    std::unique_ptr<LinuxProcessTable> m_table;
    std::vector<std::unique_ptr<QProcess>> m_started;
    QSet<qint64> m_found;
};

} // namespace vigilex::test
