#include "platform/linux/LinuxNetworkShares.h"

#include "platform/linux/ChildProcess.h"
#include "platform/linux/MountInfo.h"
#include "platform/linux/SmallFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>

namespace vigilex {

size_t qHash(const MountEntry &entry, size_t seed) noexcept
{
    return qHashMulti(seed, entry.mountPoint, entry.source, entry.fsType);
}

namespace {

bool isKernelShareType(const QString &type)
{
    static const QSet<QString> types{QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"),
                                     QStringLiteral("nfs"), QStringLiteral("nfs4")};
    return types.contains(type);
}

// The GVfs key=value list of a folder name ("server=nas01,share=photos"), values percent-decoded.
QHash<QString, QString> gvfsKeys(const QString &list)
{
    QHash<QString, QString> keys;
    for (const QString &pair : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            continue;
        }
        keys.insert(pair.left(eq), QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    return keys;
}

// Runs a tool with its output thrown away; true when it exits with 0 within 30 seconds.
QCoro::Task<bool> runTool(QString program, QStringList arguments)
{
    // A missing tool fails at once (waiting for "started" would sit out the whole limit).
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        co_return false;
    }
    ChildRun run;
    run.program = std::move(program);
    run.arguments = std::move(arguments);
    run.timeLimit = std::chrono::seconds(30);
    auto running = runChildAsync(std::move(run));
    const ChildResult result = co_await std::move(running);
    co_return result.succeeded();
}

} // namespace

LinuxNetworkShares::LinuxNetworkShares() : LinuxNetworkShares(Environment{}) {}

LinuxNetworkShares::LinuxNetworkShares(Environment environment) : m_env(std::move(environment)) {}

QCoro::Task<bool> LinuxNetworkShares::probeHost(QString host, int port, std::chrono::milliseconds timeout)
{
    if (port < 1 || port > 65535 || host.isEmpty()) {
        co_return false;
    }
    const auto answer = std::make_shared<OneAnswer>();
    OneAnswer *a = answer.get();
    // The socket belongs to the answer, so a late connection after the time-out goes with it.
    auto *socket = new QTcpSocket(a);
    QObject::connect(socket, &QTcpSocket::connected, a, [a] { a->give(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, a, [a] { a->give(false); });
    socket->connectToHost(host, static_cast<quint16>(port));
    co_await awaitAnswer(*m_env.clock, timeout, answer);
    socket->abort();
    co_return answer->value();
}

std::vector<MountEntry> LinuxNetworkShares::readMountTable()
{
    const auto mountInfo = readSmallFile(m_env.mountInfoFile, 8 << 20);
    return mountInfo ? networkMounts(*mountInfo) : std::vector<MountEntry>{};
}

QStringList LinuxNetworkShares::folderNames(const QString &folder)
{
    // The names alone, as the folder lists them: nothing below is looked at (a status query on a share root
    // whose server is gone waits until GVfs gives up).
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names.append(name);
        }
    }
    ::closedir(dir);
    names.sort();
    return names;
}

std::vector<MountEntry> LinuxNetworkShares::networkMounts(const QByteArray &mountInfo)
{
    std::vector<MountEntry> entries;
    for (const MountInfoLine &line : parseMountInfo(mountInfo)) {
        if (!line.source) {
            continue;
        }
        if (isKernelShareType(line.fsType)) {
            entries.push_back({line.mountPoint, *line.source, line.fsType});
        } else if (line.fsType == QLatin1String("fuse.gvfsd-fuse")) {
            for (const QString &name : folderNames(line.mountPoint)) {
                if (auto entry = gvfsEntry(line.mountPoint, name)) {
                    entries.push_back(*entry);
                }
            }
        }
    }
    return entries;
}

std::optional<MountEntry> LinuxNetworkShares::gvfsEntry(const QString &gvfsRoot, const QString &name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return std::nullopt;
    }
    const QString kind = name.left(colon);
    const QHash<QString, QString> keys = gvfsKeys(name.mid(colon + 1));
    const QString mountPoint = gvfsRoot + QLatin1Char('/') + name;
    if (kind == QLatin1String("smb-share")) {
        const QString server = keys.value(QStringLiteral("server"));
        const QString share = keys.value(QStringLiteral("share"));
        if (server.isEmpty() || share.isEmpty()) {
            return std::nullopt;
        }
        const QString user = keys.value(QStringLiteral("user"));
        const QString source = QStringLiteral("//") + (user.isEmpty() ? QString() : user + QLatin1Char('@')) + server +
                               QLatin1Char('/') + share;
        return MountEntry{mountPoint, source, QStringLiteral("gvfs-smb")};
    }
    if (kind == QLatin1String("nfs")) {
        const QString host = keys.value(QStringLiteral("host"));
        QString prefix = keys.value(QStringLiteral("prefix"));
        if (host.isEmpty()) {
            return std::nullopt;
        }
        if (!prefix.startsWith(QLatin1Char('/'))) {
            prefix.prepend(QLatin1Char('/'));
        }
        return MountEntry{mountPoint, host + QLatin1Char(':') + prefix, QStringLiteral("gvfs-nfs")};
    }
    return std::nullopt;
}

bool LinuxNetworkShares::statusAnswers(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

QCoro::Task<bool> LinuxNetworkShares::pathResponds(QString path, std::chrono::milliseconds timeout)
{
    // A status query on a dead server can hang for ever: while one still hangs for this path, no second
    // one is started and the path counts as silent.
    if (m_statsInFlight->contains(path)) {
        co_return false;
    }
    m_statsInFlight->insert(path);
    const auto answer = std::make_shared<OneAnswer>();
    QPointer<OneAnswer> target(answer.get());
    // The worker reports back through the main thread; the in-flight mark is cleared only when the query
    // itself returns.
    // Each query has a thread of its own, never one of a shared pool: on a dead hard mount it may never
    // return, and it must not hold up anyone else's work.
    std::shared_ptr<QSet<QString>> inFlight = m_statsInFlight;
    StatusQuery query = m_env.statusQuery ? m_env.statusQuery : StatusQuery(&statusAnswers);
    std::thread([query, target, path, inFlight] {
        const bool ok = query(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, path, inFlight, ok] {
                inFlight->remove(path);
                if (target) {
                    target->give(ok);
                }
            },
            Qt::QueuedConnection);
    }).detach();
    co_await awaitAnswer(*m_env.clock, timeout, answer);
    co_return answer->value();
}

QCoro::Task<bool> LinuxNetworkShares::forceUnmount(QString mountPoint)
{
    // GVfs mounts (and kernel mounts it knows) go through gio; a stale kernel mount that remains is
    // detached lazily, so a dead server cannot hold the unmount.
    const QStringList gioArguments{QStringLiteral("mount"), QStringLiteral("-u"), mountPoint};
    if (co_await runTool(resolveProgram(m_env.gio), gioArguments)) {
        co_return true;
    }
    const QStringList umountArguments{QStringLiteral("-l"), mountPoint};
    co_return co_await runTool(resolveProgram(m_env.umount), umountArguments);
}

int LinuxNetworkShares::errorNumberInToolOutput(const QString &output)
{
    // GIO's own wording for a cancelled operation is not the C library's.
    if (output.contains(QLatin1String("was cancelled"), Qt::CaseInsensitive)) {
        return ECANCELED;
    }
    if (output.contains(QLatin1String("already mounted"), Qt::CaseInsensitive)) {
        return EEXIST;
    }
    for (int code = 1; code < 134; ++code) {
        const QString text = QString::fromLocal8Bit(std::strerror(code));
        if (!text.startsWith(QLatin1String("Unknown error")) && output.contains(text, Qt::CaseInsensitive)) {
            return code;
        }
    }
    return 0;
}

namespace {

// Drives one `gio mount`: answers its questions on standard input (the user name, the default domain, the
// password once) and reports its end.
class GioMount : public QObject
{
    Q_OBJECT
public:
    GioMount(QString username, std::optional<QString> password)
        : m_username(std::move(username)), m_password(std::move(password))
    {
        connect(&process, &QProcess::readyReadStandardOutput, this, &GioMount::answerPrompts);
        connect(&process, &QProcess::finished, this, [this] { finish(); });
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                finish();
            }
        });
    }

    void finish()
    {
        if (!m_finished) {
            m_finished = true;
            Q_EMIT finished();
        }
    }

    QProcess process;
    QString output;
    bool m_finished = false;

Q_SIGNALS:
    void finished();

private:
    void answerPrompts()
    {
        const QString chunk = QString::fromUtf8(process.readAllStandardOutput());
        output += chunk;
        m_pending += chunk;
        // Questions end with ": " and no newline; answer each one as it appears.
        for (;;) {
            const qsizetype end = m_pending.indexOf(QLatin1String(": "));
            if (end < 0) {
                return;
            }
            const QString question = m_pending.left(end).section(QLatin1Char('\n'), -1).trimmed();
            m_pending = m_pending.mid(end + 2);
            if (question.startsWith(QLatin1String("User"))) {
                writeLine(m_username);
            } else if (question.startsWith(QLatin1String("Domain"))) {
                writeLine(QString()); // the default the tool offers
            } else if (question.startsWith(QLatin1String("Password"))) {
                if (m_passwordSent) {
                    // Asked again: the password was refused. End the input so the tool gives up.
                    process.closeWriteChannel();
                    return;
                }
                m_passwordSent = true;
                writeLine(m_password.value_or(QString()));
            }
        }
    }

    void writeLine(const QString &text) { process.write(text.toUtf8() + '\n'); }

    QString m_username;
    std::optional<QString> m_password;
    QString m_pending;
    bool m_passwordSent = false;
};

} // namespace

QCoro::Task<MountResult> LinuxNetworkShares::mount(QUrl url, QString username, std::optional<QString> password)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("afp")) {
        // No AFP client exists on this system.
        co_return MountResult::failedWithError(EPROTONOSUPPORT);
    }
    QUrl target = url;
    if (scheme == QLatin1String("cifs")) {
        target.setScheme(QStringLiteral("smb"));
    }
    target.setUserName(QString());
    target.setPassword(QString());
    QStringList arguments{QStringLiteral("mount")};
    if (username.isEmpty()) {
        arguments << QStringLiteral("-a");
    } else {
        target.setUserName(username);
    }
    arguments << target.toString(QUrl::FullyEncoded);

    auto run = std::make_unique<GioMount>(username, password);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    run->process.setProcessEnvironment(environment);
    run->process.setStandardErrorFile(QString());
    run->process.setProcessChannelMode(QProcess::MergedChannels);

    const auto answer = std::make_shared<OneAnswer>();
    OneAnswer *a = answer.get();
    QObject::connect(run.get(), &GioMount::finished, a, [a] { a->give(true); });
    if (username.isEmpty()) {
        // A guest is asked nothing.
        run->process.setStandardInputFile(QProcess::nullDevice());
    }
    run->process.start(resolveProgram(m_env.gio), arguments);
    if (co_await awaitAnswer(*m_env.clock, m_env.mountTimeout, answer) == WaitEnd::timedOut) {
        // The tool is given up with the mount: it is killed and reaped here, so neither it nor its run
        // outlives the call. One that does not even end when killed (stuck in the kernel) is left to drop
        // its run once it has ended.
        const auto reaped = std::make_shared<OneAnswer>();
        QObject::connect(&run->process, &QProcess::finished, reaped.get(), [r = reaped.get()] { r->give(true); });
        run->process.kill();
        if (run->process.state() == QProcess::NotRunning) {
            reaped->give(true);
        }
        const bool ended = co_await awaitAnswer(*m_env.clock, std::chrono::seconds(5), reaped) == WaitEnd::answered;
        if (!ended && run->process.state() != QProcess::NotRunning) {
            GioMount *stuck = run.release();
            QObject::connect(stuck, &GioMount::finished, stuck, &QObject::deleteLater, Qt::QueuedConnection);
        }
        co_return MountResult::failed(QStringLiteral("Mount timed out"));
    }
    const bool started = run->process.error() != QProcess::FailedToStart;
    const int exitCode = started && run->process.exitStatus() == QProcess::NormalExit ? run->process.exitCode() : -1;
    const QString output = run->output + QString::fromUtf8(run->process.readAll());
    if (exitCode == 0) {
        // The mount point is looked up in the mount table by the caller.
        co_return MountResult::mounted(QString());
    }
    // The tool's own last message (after its "gio: <url>: " prefix), if any.
    QString message;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("gio:"))) {
            message = trimmed.section(QLatin1String(": "), -1).trimmed();
        }
    }
    const int code = errorNumberInToolOutput(output);
    co_return MountResult::failedWithError(code > 0 ? code : -qAbs(exitCode), message);
}

} // namespace vigilex

#include "LinuxNetworkShares.moc"
