/*
 * Tests LinuxNetworkShares through its Environment, which lets each test point the tool paths,
 * status query and mount timeout at small shell scripts or lambdas. networkMounts parses mountinfo
 * text and keeps network file systems, with each gvfs share listed from its folder name.
 * pathResponds and probeHost answer asynchronously within a time limit, and hung status queries
 * must not tie up the shared work pool. mount must pass the user in the URL and the password only
 * on the tool's standard input, and must map the tool's error text to an errno. forceUnmount tries
 * gio first and falls back to a lazy umount.
 */
#include "platform/linux/LinuxNetworkShares.h"
#include "platform/WorkPool.h"

#include "support/Async.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <future>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// Writes a sh script that only its owner may run. Tests point the Environment's gio or umount path
// at it, so the code under test runs it as that tool.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A record the script never wrote reads as empty, so a comparison fails instead of the test
    // stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LinuxNetworkShares, MountInfoKeepsNetworkSharesAndListsGvfsShares)
{
    QTemporaryDir gvfs;
    ASSERT_TRUE(QDir(gvfs.path()).mkpath(QStringLiteral("smb-share:server=nas02,share=raw%20files,user=anna")));
    ASSERT_TRUE(QDir(gvfs.path()).mkpath(QStringLiteral("nfs:host=archive,prefix=%2Fexport%2Fphotos")));
    // The sftp folder is expected not to appear in the result, which lists only the smb and nfs
    // shares.
    ASSERT_TRUE(QDir(gvfs.path()).mkpath(QStringLiteral("sftp:host=box")));
    QByteArray gvfsPath = gvfs.path().toUtf8();
    // mountinfo writes a space in a path as the octal escape \040, so the gvfs mount point is
    // written the same way here.
    gvfsPath.replace(" ", "\\040");
    const QByteArray info =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "40 28 0:35 / /mnt/studio\\040photos rw,relatime shared:5 - cifs //NAS01/Photos rw,vers=3.1.1\n"
        "41 28 0:36 / /mnt/archive rw - nfs4 archive:/export/2026 rw,vers=4.2\n"
        "42 28 0:37 / " +
        gvfsPath +
        " rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
        "43 28 0:38 / /home/x rw - ext4 /dev/sda1 rw\n"
        "malformed line\n";
    // The proc, ext4 and malformed lines are dropped. The cifs, nfs4 and the two gvfs shares
    // remain, in the order checked below.
    const std::vector<MountEntry> entries = LinuxNetworkShares::networkMounts(info);
    ASSERT_EQ(entries.size(), 4u);
    // The \040 in the mount point comes back as a space.
    EXPECT_EQ(entries[0], (MountEntry{QStringLiteral("/mnt/studio photos"), QStringLiteral("//NAS01/Photos"),
                                      QStringLiteral("cifs")}));
    EXPECT_EQ(entries[1], (MountEntry{QStringLiteral("/mnt/archive"), QStringLiteral("archive:/export/2026"),
                                      QStringLiteral("nfs4")}));
    // host and the percent-decoded prefix combine into "archive:/export/photos", and the type
    // becomes "gvfs-nfs".
    EXPECT_EQ(entries[2].source, QStringLiteral("archive:/export/photos"));
    EXPECT_EQ(entries[2].fsType, QStringLiteral("gvfs-nfs"));
    // server, user and the decoded share name become "//anna@nas02/raw files", while the mount
    // point keeps the folder name as written.
    EXPECT_EQ(entries[3].source, QStringLiteral("//anna@nas02/raw files"));
    EXPECT_EQ(entries[3].mountPoint,
              gvfs.path() + QStringLiteral("/smb-share:server=nas02,share=raw%20files,user=anna"));
}

TEST(LinuxNetworkShares, GvfsSharesAreListedByNameWithoutLookingAtTheirRoots)
{
    // A share root that cannot answer a status query (here: it leads nowhere) is still a mounted share.
    QTemporaryDir gvfs;
    // The share folder is a link to nothing; it is still expected in the result, because listing
    // reads only the folder name.
    ASSERT_TRUE(QFile::link(gvfs.filePath(QStringLiteral("nowhere")),
                            gvfs.filePath(QStringLiteral("smb-share:server=dead,share=gone"))));
    const QByteArray info =
        "42 28 0:37 / " + gvfs.path().toUtf8() + " rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n";
    const std::vector<MountEntry> entries = LinuxNetworkShares::networkMounts(info);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, QStringLiteral("//dead/gone"));
}

TEST(LinuxNetworkShares, StatusQueriesThatNeverReturnHoldUpNoSharedWorker)
{
    // Stalled hard mounts, more of them than the shared pool has workers.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    LinuxNetworkShares::Environment env;
    // The query blocks until released and then reports no answer. The shared future is captured by
    // value, so every blocked call keeps it alive.
    env.statusQuery = [released](const QString &) {
        released.wait();
        return false;
    };
    LinuxNetworkShares shares(env);
    // One more stalled query than the pool has threads: if each took a pool worker, nothing else
    // could run.
    const int stalled = vigilex::workPool().maxThreadCount() + 1;
    for (int i = 0; i < stalled; ++i) {
        // Each call gives up after 20 ms and reports false while its query is still blocked.
        EXPECT_FALSE(test::runTask(shares.pathResponds(QStringLiteral("/stale/%1").arg(i), 20ms)));
    }
    // The same path again while its query still hangs: silent at once, no second query.
    EXPECT_FALSE(test::runTask(shares.pathResponds(QStringLiteral("/stale/0"), 8s)));
    std::atomic<bool> ran{false};
    vigilex::workPool().start([&ran] { ran = true; });
    // A job on the shared pool must still run within the wait, showing that the blocked queries
    // hold no pool worker.
    EXPECT_TRUE(test::waitUntil([&ran] { return ran.load(); }, 10000));
    // Releasing the blocked queries lets them finish, so that waitForDone can return.
    release->set_value();
    vigilex::workPool().waitForDone();
}

TEST(LinuxNetworkShares, TheProbeAgainstARealLoopbackListener)
{
    LinuxNetworkShares shares;
    QTcpServer open;
    // Listens on a free loopback port, so the probe's connection succeeds.
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(test::runTask(shares.probeHost(QStringLiteral("127.0.0.1"), open.serverPort(), 5s)));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    // The port is freed again, so a connection to it is refused and the probe reports false.
    closed.close();
    EXPECT_FALSE(test::runTask(shares.probeHost(QStringLiteral("127.0.0.1"), closedPort, 5s)));
    EXPECT_FALSE(test::runTask(shares.probeHost(QStringLiteral("127.0.0.1"), 0, 5s)));
    // Port 0 and a value beyond the 16-bit port range must both give false.
    EXPECT_FALSE(test::runTask(shares.probeHost(QStringLiteral("127.0.0.1"), 70000, 5s)));

    // A listener whose queue is full drops new connection requests: the probe ends at its time limit.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Binding to port 0 lets the kernel pick a port, which getsockname reads back. The backlog of
    // 0 keeps the accept queue as short as possible.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::vector<int> fillers;
    // Non-blocking connects that are never accepted fill the queue, so the probe's own connection
    // request gets no reply.
    for (int i = 0; i < 4; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fillers.push_back(client);
    }
    // With no reply, only the 700 ms limit can end the probe, and it must report false.
    EXPECT_FALSE(test::runTask(shares.probeHost(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), 700ms)));
    for (int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

TEST(LinuxNetworkShares, StatusQueries)
{
    QTemporaryDir dir;
    LinuxNetworkShares shares;
    // An existing folder answers its status query; a path that does not exist does not.
    EXPECT_TRUE(test::runTask(shares.pathResponds(dir.path(), 8s)));
    EXPECT_FALSE(test::runTask(shares.pathResponds(dir.filePath(QStringLiteral("gone")), 8s)));
}

TEST(LinuxNetworkShares, ThePasswordReachesGioOnlyOnItsStandardInput)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    // A stand-in for gio that asks what the real one asks and records what it was given.
    const QString gio = writeScript(dir, QStringLiteral("gio"),
                                    "echo \"$@\" > '" + record.toUtf8() +
                                        ".argv'\n"
                                        "env > '" +
                                        record.toUtf8() +
                                        ".env'\n"
                                        "printf 'User [anna]: '; read user\n"
                                        "printf 'Domain [WORKGROUP]: '; read domain\n"
                                        "printf 'Password: '; read password\n"
                                        "printf '%s|%s|%s' \"$user\" \"$domain\" \"$password\" > '" +
                                        record.toUtf8() +
                                        ".stdin'\n"
                                        "exit 0\n");
    LinuxNetworkShares::Environment env;
    env.gio = gio;
    LinuxNetworkShares shares(env);
    const MountResult result = test::runTask(
        shares.mount(QUrl(QStringLiteral("smb://nas01/photos")), QStringLiteral("anna"), QStringLiteral("pa$$ word")));
    EXPECT_TRUE(result.success);
    // The user goes into the URL as "anna@nas01", and the password appears nowhere in the
    // arguments.
    EXPECT_EQ(readAll(record + QStringLiteral(".argv")).trimmed(), QByteArray("mount smb://anna@nas01/photos"));
    EXPECT_FALSE(readAll(record + QStringLiteral(".env")).contains("pa$$ word"));
    // The three answers are the user, an empty domain answer and the password, joined by "|" by
    // the script.
    EXPECT_EQ(readAll(record + QStringLiteral(".stdin")), QByteArray("anna||pa$$ word"));

    // A guest asks anonymously.
    test::runTask(shares.mount(QUrl(QStringLiteral("smb://nas01/photos")), QString(), std::nullopt));
    // With no user and no password, the tool is asked for an anonymous mount with "-a", and the
    // URL carries no user.
    EXPECT_EQ(readAll(record + QStringLiteral(".argv")).trimmed(), QByteArray("mount -a smb://nas01/photos"));
}

TEST(LinuxNetworkShares, FailuresCarryTheSystemErrorTheToolNamed)
{
    QTemporaryDir dir;
    LinuxNetworkShares::Environment env;
    env.gio = writeScript(dir, QStringLiteral("gio"),
                          "echo 'gio: smb://nas01/photos/: Failed to mount Windows share: Permission denied' >&2\n"
                          "exit 2\n");
    // The tool's "Permission denied" text is turned into EACCES.
    EXPECT_EQ(test::runTask(
                  LinuxNetworkShares(env).mount(QUrl(QStringLiteral("smb://nas01/photos")), QString(), std::nullopt))
                  .errorNumber,
              EACCES);
    env.gio = writeScript(dir, QStringLiteral("gio2"), "echo 'gio: smb://x/y/: Something odd' >&2\nexit 3\n");
    const MountResult odd =
        test::runTask(LinuxNetworkShares(env).mount(QUrl(QStringLiteral("smb://x/y")), QString(), std::nullopt));
    EXPECT_FALSE(odd.success);
    // Unrecognized text from this script, which exits with 3, is expected to give -3 and the
    // message after the URL prefix.
    EXPECT_EQ(odd.errorNumber, -3);
    EXPECT_EQ(odd.text, QStringLiteral("Something odd"));

    // A refused password is not tried again: the tool's second question finds the input closed.
    env.gio = writeScript(dir, QStringLiteral("gio3"),
                          "printf 'Password: '; read p\nprintf 'Password: '; if read q; then exit 0; fi\n"
                          "echo 'gio: smb://x/y/: Permission denied' >&2; exit 2\n");
    EXPECT_EQ(test::runTask(LinuxNetworkShares(env).mount(QUrl(QStringLiteral("smb://x/y")), QStringLiteral("u"),
                                                          QStringLiteral("wrong")))
                  .errorNumber,
              EACCES);
    // An afp URL ends with EPROTONOSUPPORT.
    EXPECT_EQ(test::runTask(LinuxNetworkShares(env).mount(QUrl(QStringLiteral("afp://x/y")), QString(), std::nullopt))
                  .errorNumber,
              EPROTONOSUPPORT);

    // A tool that never ends is given up at the time limit.
    env.gio = writeScript(dir, QStringLiteral("gio4"), "exec sleep 30\n");
    // A 300 ms limit against a script that sleeps for 30 s.
    env.mountTimeout = 300ms;
    const MountResult slow =
        test::runTask(LinuxNetworkShares(env).mount(QUrl(QStringLiteral("smb://x/y")), QString(), std::nullopt));
    // A timeout is reported as exactly this failed result, with its fixed message.
    EXPECT_EQ(slow, MountResult::failed(QStringLiteral("Mount timed out")));
}

TEST(LinuxNetworkShares, UnmountTriesGioThenALazyUnmount)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("calls"));
    LinuxNetworkShares::Environment env;
    env.umount = writeScript(dir, QStringLiteral("umount"), "echo \"umount $@\" >> '" + log.toUtf8() + "'\nexit 0\n");
    env.gio = writeScript(dir, QStringLiteral("gio"), "echo \"gio $@\" >> '" + log.toUtf8() + "'\nexit 0\n");
    EXPECT_TRUE(test::runTask(LinuxNetworkShares(env).forceUnmount(QStringLiteral("/mnt/a b"))));
    // When gio succeeds, umount is never run, and a path with a space arrives as one argument.
    EXPECT_EQ(readAll(log), QByteArray("gio mount -u /mnt/a b\n"));

    QFile::remove(log);
    env.gio = writeScript(dir, QStringLiteral("gio-fails"), "echo \"gio $@\" >> '" + log.toUtf8() + "'\nexit 1\n");
    EXPECT_TRUE(test::runTask(LinuxNetworkShares(env).forceUnmount(QStringLiteral("/mnt/a"))));
    // When gio fails, a lazy "umount -l" of the same path follows, and its success makes the whole
    // call succeed.
    EXPECT_EQ(readAll(log), QByteArray("gio mount -u /mnt/a\numount -l /mnt/a\n"));

    env.umount = writeScript(dir, QStringLiteral("umount-fails"), "exit 32\n");
    // With both tools failing, or with umount missing entirely, forceUnmount reports false.
    EXPECT_FALSE(test::runTask(LinuxNetworkShares(env).forceUnmount(QStringLiteral("/mnt/a"))));
    env.umount = dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(test::runTask(LinuxNetworkShares(env).forceUnmount(QStringLiteral("/mnt/a"))));
}

} // namespace
} // namespace vigilex
