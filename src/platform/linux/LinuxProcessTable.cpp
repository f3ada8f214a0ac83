#include "platform/linux/LinuxProcessTable.h"

#include "platform/linux/SmallFile.h"

#include "platform/AppBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace vigilex {

namespace {

constexpr qsizetype maxSmallFile = 64 * 1024;

QByteArray readProcFile(const QString &path)
{
    return readSmallFile(path, maxSmallFile).value_or(QByteArray());
}

// The fields of "<pid>/stat" after the command name: [0] is the state, [6] the flags, [11] utime, [12] stime,
// [19] starttime (field numbers 3, 9, 14, 15 and 22 of proc(5)). The command may hold spaces and parentheses,
// so the fields begin after its last ")".
struct StatFields
{
    char state = '?';
    quint64 flags = 0;
    quint64 utime = 0;
    quint64 stime = 0;
    quint64 startTicks = 0;
};

std::optional<StatFields> parseStat(const QByteArray &stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20 || fields[0].size() != 1) {
        return std::nullopt;
    }
    bool okU = false, okS = false, okT = false;
    StatFields parsed;
    parsed.state = fields[0][0];
    parsed.flags = fields[6].toULongLong();
    parsed.utime = fields[11].toULongLong(&okU);
    parsed.stime = fields[12].toULongLong(&okS);
    parsed.startTicks = fields[19].toULongLong(&okT);
    if (!okU || !okS || !okT) {
        return std::nullopt;
    }
    return parsed;
}

// The real user id of "<pid>/status" ("Uid:" real, effective, saved, file system); nothing when unreadable.
std::optional<qint64> realUserId(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const qint64 uid = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? std::optional<qint64>(uid) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool isExited(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

// The process exists with this start time and has not exited.
bool aliveIn(const QString &procRoot, const ProcessRef &process)
{
    if (process.pid <= 0) {
        return false;
    }
    const auto stat =
        parseStat(readProcFile(procRoot + QLatin1Char('/') + QString::number(process.pid) + QStringLiteral("/stat")));
    return stat && stat->startTicks == process.startTicks && !isExited(stat->state);
}

int pidfdOpen(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
}

int pidfdSendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

// Owns a file descriptor.
struct Fd
{
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

LinuxProcessTable::LinuxProcessTable() : LinuxProcessTable(Options{}) {}

LinuxProcessTable::LinuxProcessTable(Options options) : m_options(std::move(options))
{
    if (m_options.processorCount <= 0) {
        m_options.processorCount = int(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF)));
    }
    if (m_options.clockTicksPerSecond <= 0) {
        m_options.clockTicksPerSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    }
    if (m_options.pageSize <= 0) {
        m_options.pageSize = std::max(1L, ::sysconf(_SC_PAGESIZE));
    }
    if (m_options.userId < 0) {
        m_options.userId = qint64(::getuid());
    }
}

namespace {

// The executable a process runs, when it can lie inside an application bundle: the target of "<pid>/exe"
// read relative to the open process folder, absolute and clean. Every other process is passed over
// before any text is built for it, so a walk over a few hundred processes stays cheap.
QString bundleExecutableOf(int procFolder, const char *pid, const QString &procRoot)
{
    char link[NAME_MAX + sizeof "/exe"];
    std::snprintf(link, sizeof link, "%s/exe", pid);
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(procFolder, link, target, sizeof target);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) {
        return {};
    }
    static constexpr std::string_view marker = ".app/Contents/MacOS/";
    if (std::string_view(target, static_cast<size_t>(length)).find(marker) == std::string_view::npos) {
        return {};
    }
    QString exe = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
    if (QDir::isRelativePath(exe)) {
        exe = procRoot + QLatin1Char('/') + QLatin1String(pid) + QLatin1Char('/') + exe;
    }
    return QDir::cleanPath(exe);
}

// The kernel's own threads, in ascending order: kthreadd (pid 2) and its children, when pid 2 is that kernel
// thread (in a pid namespace of its own, pid 2 is an ordinary process). They run no program, so their "exe"
// is not worth a lookup, and on a desktop they are a third of the processes or more. Empty when they cannot
// be told apart (a kernel without the children file).
std::vector<long long> kernelThreads(const QString &procRoot)
{
    const QByteArray stat = readProcFile(procRoot + QStringLiteral("/2/stat"));
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open || stat.mid(open + 1, close - open - 1) != "kthreadd") {
        return {};
    }
    constexpr quint64 kernelThreadFlag = 0x00200000; // PF_KTHREAD
    const std::optional<StatFields> fields = parseStat(stat);
    if (!fields || !(fields->flags & kernelThreadFlag)) {
        return {};
    }
    std::vector<long long> pids{2};
    for (const QByteArray &child : readProcFile(procRoot + QStringLiteral("/2/task/2/children")).split(' ')) {
        bool ok = false;
        const long long pid = child.trimmed().toLongLong(&ok);
        if (ok && pid > 0) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace

std::vector<RunningApp> LinuxProcessTable::runningApps()
{
    std::vector<std::pair<qint64, QString>> candidates; // pid and executable
    const std::vector<long long> kernel = kernelThreads(m_options.procRoot);
    if (DIR *folder = ::opendir(QFile::encodeName(m_options.procRoot).constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            char *end = nullptr;
            const long long pid = std::strtoll(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || entry->d_name[0] < '0' || entry->d_name[0] > '9' ||
                std::binary_search(kernel.begin(), kernel.end(), pid)) {
                continue;
            }
            QString exe = bundleExecutableOf(::dirfd(folder), entry->d_name, m_options.procRoot);
            if (!exe.isEmpty()) {
                candidates.emplace_back(pid, std::move(exe));
            }
        }
        ::closedir(folder);
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QHash<QString, std::optional<QMap<QString, QString>>> plists; // per bundle, read once per call
    std::vector<RunningApp> apps;
    for (auto &[pid, exe] : candidates) {
        const QString dir = m_options.procRoot + QLatin1Char('/') + QString::number(pid);
        if (exe.endsWith(QLatin1String(" (deleted)"))) {
            exe.chop(10);
        }
        const QString bundle = AppBundle::bundlePathOfExecutable(exe);
        if (bundle.isEmpty()) {
            continue;
        }
        if (realUserId(readProcFile(dir + QStringLiteral("/status"))) != m_options.userId) {
            continue; // another user's process (or one gone meanwhile)
        }
        const auto stat = parseStat(readProcFile(dir + QStringLiteral("/stat")));
        if (!stat) {
            continue;
        }
        auto plist = plists.find(bundle);
        if (plist == plists.end()) {
            plist = plists.insert(bundle, AppBundle::readInfoStrings(bundle));
        }
        RunningApp app;
        app.process = {pid, stat->startTicks};
        app.bundlePath = bundle;
        app.executablePath = exe;
        if (plist.value()) {
            app.bundleId = plist.value()->value(QStringLiteral("CFBundleIdentifier"));
            app.name = AppBundle::displayName(*plist.value());
        }
        app.isTerminated = isExited(stat->state);
        app.isFinishedLaunching = true;
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<ProcessRef> LinuxProcessTable::processRef(qint64 pid) const
{
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto stat =
        parseStat(readProcFile(m_options.procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat")));
    if (!stat) {
        return std::nullopt;
    }
    return ProcessRef{pid, stat->startTicks};
}

std::optional<ProcessUsage> LinuxProcessTable::usage(const ProcessRef &process)
{
    if (process.pid <= 0) {
        return std::nullopt;
    }
    const QString dir = m_options.procRoot + QLatin1Char('/') + QString::number(process.pid);
    const auto stat = parseStat(readProcFile(dir + QStringLiteral("/stat")));
    if (!stat || stat->startTicks != process.startTicks) {
        return std::nullopt;
    }
    const QList<QByteArray> statm = readProcFile(dir + QStringLiteral("/statm")).simplified().split(' ');
    bool ok = false;
    const quint64 residentPages = statm.size() >= 2 ? statm[1].toULongLong(&ok) : 0;
    if (!ok) {
        return std::nullopt;
    }
    ProcessUsage usage;
    usage.totalCPUSeconds = double(stat->utime + stat->stime) / double(m_options.clockTicksPerSecond);
    usage.residentBytes = residentPages * quint64(m_options.pageSize);
    return usage;
}

std::optional<QDateTime> LinuxProcessTable::launchDate(const ProcessRef &process)
{
    if (process.pid <= 0) {
        return std::nullopt;
    }
    const auto stat = parseStat(
        readProcFile(m_options.procRoot + QLatin1Char('/') + QString::number(process.pid) + QStringLiteral("/stat")));
    if (!stat || stat->startTicks != process.startTicks) {
        return std::nullopt;
    }
    // The boot time stays what it was until the next boot; the system-wide stat file it is read from is long
    // (a line per processor and one counting every interrupt), so it is read once.
    if (!m_bootTime) {
        const QList<QByteArray> lines = readProcFile(m_options.procRoot + QStringLiteral("/stat")).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("btime ")) {
                bool ok = false;
                const qint64 value = line.mid(6).trimmed().toLongLong(&ok);
                if (ok) {
                    m_bootTime = value;
                }
                break;
            }
        }
    }
    const std::optional<qint64> &bootTime = m_bootTime;
    if (!bootTime) {
        return std::nullopt;
    }
    const qint64 ticks = qint64(stat->startTicks);
    const qint64 perSecond = m_options.clockTicksPerSecond;
    const qint64 ms = *bootTime * 1000 + (ticks / perSecond) * 1000 + (ticks % perSecond) * 1000 / perSecond;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

int LinuxProcessTable::processorCount()
{
    return m_options.processorCount;
}

bool LinuxProcessTable::isAlive(const ProcessRef &process)
{
    return aliveIn(m_options.procRoot, process);
}

bool LinuxProcessTable::sendSignal(const ProcessRef &process, int signal)
{
    if (process.pid <= 0) {
        return false;
    }
    Fd pidfd(pidfdOpen(process.pid));
    if (pidfd.fd < 0) {
        return false;
    }
    // The pidfd now pins whatever process has this pid; it is ours only when its start time matches.
    // Were ours already gone, the pid would be free or belong to a process with another start time.
    // One that has exited (not yet reaped) is gone as well.
    if (!aliveIn(m_options.procRoot, process)) {
        return false;
    }
    return pidfdSendSignal(pidfd.fd, signal) == 0;
}

bool LinuxProcessTable::terminate(const ProcessRef &process)
{
    return sendSignal(process, SIGTERM);
}

bool LinuxProcessTable::forceTerminate(const ProcessRef &process)
{
    return sendSignal(process, SIGKILL);
}

QCoro::Task<bool> LinuxProcessTable::waitForExit(ProcessRef process, std::chrono::milliseconds limit)
{
    if (!isAlive(process)) {
        co_return true;
    }
    const Fd pidfd(pidfdOpen(process.pid));
    if (pidfd.fd < 0) {
        co_return true; // no such process any more
    }
    const QString procRoot = m_options.procRoot; // nothing of `this` is used after the wait
    if (!aliveIn(procRoot, process)) {
        co_return true; // ours has gone (the pidfd may pin another process that reuses the pid)
    }
    // The pidfd becomes readable once the process has exited: that answers the wait, unless the limit
    // passes first on the clock.
    Clock &clock = *m_options.clock;
    const auto exited = std::make_shared<OneAnswer>();
    QSocketNotifier notifier(pidfd.fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, exited.get(), [&notifier, e = exited.get()] {
        notifier.setEnabled(false);
        e->give(true);
    });
    co_await awaitAnswer(clock, limit, exited);
    co_return !aliveIn(procRoot, process);
}

namespace {

// The program an Exec (or TryExec) line starts: its first word, unquoted, past "env" and its assignments.
QString programOfExec(const QString &exec)
{
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString word = words.at(i);
        if (word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"')) && word.size() >= 2) {
            word = word.mid(1, word.size() - 2);
        }
        if (i == 0 && QFileInfo(word).fileName() == QLatin1String("env")) {
            continue;
        }
        if (i > 0 && QFileInfo(words.at(0)).fileName() == QLatin1String("env") && word.contains(QLatin1Char('='))) {
            continue;
        }
        return QFileInfo(word).fileName();
    }
    return {};
}

// The unlocalised Name of the first desktop entry in `folders` that starts `program`; empty when none.
QString desktopEntryName(const QStringList &folders, const QString &program)
{
    for (const QString &folder : folders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            QFile entry(folder + QLatin1Char('/') + file);
            if (entry.size() > 256 * 1024 || !entry.open(QIODevice::ReadOnly)) {
                continue;
            }
            bool inMain = false;
            QString name;
            bool starts = false;
            for (const QByteArray &raw : entry.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    inMain = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                if (!inMain) {
                    continue;
                }
                const qsizetype equals = line.indexOf(QLatin1Char('='));
                if (equals <= 0) {
                    continue;
                }
                const QString key = line.left(equals).trimmed();
                const QString value = line.mid(equals + 1).trimmed();
                if (key == QLatin1String("Name")) {
                    name = value;
                } else if ((key == QLatin1String("Exec") || key == QLatin1String("TryExec")) &&
                           programOfExec(value) == program) {
                    starts = true;
                }
            }
            if (starts && !name.isEmpty()) {
                return name;
            }
        }
    }
    return {};
}

} // namespace

QString LinuxProcessTable::programName(qint64 pid)
{
    QString executable =
        QFile::symLinkTarget(m_options.procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/exe"));
    if (executable.isEmpty()) {
        return {};
    }
    if (executable.endsWith(QLatin1String(" (deleted)"))) {
        executable.chop(10);
    }
    const QString program = QFileInfo(executable).fileName();
    QStringList folders = m_options.applicationFolders;
    if (folders.isEmpty()) {
        const QString dataHome =
            qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
        folders << dataHome + QStringLiteral("/applications");
        const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
        for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            folders << dir + QStringLiteral("/applications");
        }
    }
    const QString name = desktopEntryName(folders, program);
    return name.isEmpty() ? program : name;
}

bool LinuxProcessTable::launchApplication(const QString &bundlePath, const QStringList &arguments)
{
    const QString executable = AppBundle::executablePath(bundlePath);
    if (executable.isEmpty()) {
        return false;
    }
    const QFileInfo info(executable);
    if (!info.isFile() || !info.isExecutable()) {
        return false;
    }
    LaunchRoute route = m_options.launchRoute;
    if (route == LaunchRoute::Automatic) {
        route = userManagerRuns() ? LaunchRoute::SystemdRun : LaunchRoute::Setsid;
    }
    QStringList command = launchCommand(route, info.absoluteFilePath(), arguments);
    const QString program = command.takeFirst();
    QProcess process;
    process.setProgram(program);
    process.setArguments(command);
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QStringList LinuxProcessTable::launchCommand(LaunchRoute route, const QString &executable, const QStringList &arguments)
{
    QStringList command;
    if (route == LaunchRoute::SystemdRun) {
        command = {QStringLiteral("systemd-run"), QStringLiteral("--user"),    QStringLiteral("--scope"),
                   QStringLiteral("--quiet"),     QStringLiteral("--collect"), QStringLiteral("--")};
    } else {
        command = {QStringLiteral("setsid"), QStringLiteral("--")};
    }
    command << executable << arguments;
    return command;
}

bool LinuxProcessTable::userManagerRuns()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    }
    return QFileInfo(runtime + QStringLiteral("/systemd/private")).exists();
}

} // namespace vigilex
