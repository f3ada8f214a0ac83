/*
 * Keeps one running process per user and lets a later launch bring that process forward. acquire
 * takes a QLockFile in the folder; when it wins, it replaces any leftover socket file and listens
 * on a user-only local socket beside the lock. A process that loses the lock calls
 * notifyRunningInstance, which sends the show line and waits for the acknowledgement. The server
 * reads one line per connection, answers and emits activationRequested only for the exact request,
 * then disconnects.
 */
#include "app/SingleInstance.h"

#include "core/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace vigilex {

namespace {
// Both sides compare the whole read line, newline included, against these exact bytes.
const QByteArray kShowRequest = "show\n";
const QByteArray kAcknowledgement = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
    }
}

QString SingleInstance::defaultFolder()
{
    return AppPaths::runtimeFolder();
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/instance.lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance.sock");
}

bool SingleInstance::acquire()
{
    // A repeated call after success returns true without relocking or starting a second server.
    if (m_lock && m_lock->isLocked()) {
        return true;
    }
    if (m_folder.isEmpty() || !ensurePrivateFolder(m_folder)) {
        // Without a private folder there is no way to tell; run rather than refuse to start.
        return true;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock whose owner is gone is removed by tryLock; a live owner's lock never goes stale.
    m_lock->setStaleLockTime(0);
    // With a timeout of 0, tryLock returns at once. False means a live process holds the lock, so
    // no server is started here.
    if (!m_lock->tryLock(0)) {
        return false;
    }
    // Clears a socket file left by a process that died; listening on an existing path would
    // otherwise fail.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal can stand for several connections, so the loop drains every
        // pending one.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A partial line stays buffered until a later readyRead completes it.
                if (!socket->canReadLine()) {
                    return;
                }
                // The read is capped at 64 bytes. A longer line is cut and cannot match; any line
                // other than the request gets no reply and is simply disconnected.
                const QByteArray line = socket->readLine(64);
                if (line == kShowRequest) {
                    socket->write(kAcknowledgement);
                    socket->flush();
                    Q_EMIT activationRequested();
                }
                // Each connection serves exactly one line; the disconnected connection above then
                // deletes the socket later.
                socket->disconnectFromServer();
            });
        }
    });
    m_server->listen(socketPath());
    return true;
}

bool SingleInstance::notifyRunningInstance(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // Each wait gets the full timeout afresh, so connect, write and read can together take up to
    // three times timeoutMs.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    return socket.readLine(64) == kAcknowledgement;
}

} // namespace vigilex
