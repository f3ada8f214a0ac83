/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread. The handler only writes
 * the signal number as one byte into one end of a socket pair; a QSocketNotifier on the other end
 * reads it in the event loop and emits terminationRequested. The writing end is non-blocking, so a
 * full buffer drops the byte instead of blocking inside the handler. The destructor restores the
 * default actions for the three signals.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vigilex {

namespace {

// Index 0 is written by the handler and index 1 is read by the notifier; both are -1 until
// socketpair succeeds.
int gSignalSockets[2] = {-1, -1};

extern "C" void forwardSignal(int signalNumber)
{
    // The number is narrowed to one byte; SIGTERM, SIGINT and SIGHUP all fit.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(gSignalSockets[0], &byte, 1);
    (void)written;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // If socketpair fails, no notifier or handler is installed and isInstalled reports false.
    if (gSignalSockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSockets) != 0) {
        gSignalSockets[0] = gSignalSockets[1] = -1;
        return;
    }
    ::fcntl(gSignalSockets[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(gSignalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(gSignalSockets[1], &byte, 1) == 1) {
            Q_EMIT terminationRequested(byte);
        }
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts elsewhere resume instead of
    // failing.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    // Without a notifier no handlers were installed, so there is nothing to reset.
    if (!m_notifier) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace vigilex
