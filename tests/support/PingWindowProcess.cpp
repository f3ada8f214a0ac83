/*
 * Runs the ping window helper as a child process and takes its window from the first output line,
 * which must read "ready" and a number. stop and resume send SIGSTOP and SIGCONT to the child's
 * pid, so a test can silence it and let it answer again. The destructor continues a running child
 * before killing it.
 */
#include "support/PingWindowProcess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>

namespace vigilex::test {

PingWindowProcess::~PingWindowProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        resume();
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool PingWindowProcess::start(const QString &program, const QProcessEnvironment &env, const QStringList &arguments)
{
    m_process.setProcessEnvironment(env);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    QByteArray output;
    QDeadlineTimer deadline(10000);
    // Reads until a whole line has come, 10 s have passed or the helper has ended; each wait takes
    // at most 200 ms, so an exit or the deadline is seen soon.
    while (!output.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        output += m_process.readAllStandardOutput();
    }
    const QList<QByteArray> words = output.trimmed().split(' ');
    // For example "ready 4194305" gives window 4194305; no output, one word or a different first
    // word fails here.
    if (words.size() != 2 || words[0] != "ready") {
        // What a failing test needs to tell a helper that could not reach the display from a slow one.
        const QByteArray errors = m_process.readAllStandardError().trimmed();
        std::fprintf(stderr, "ping window helper did not come up: %s; output \"%s\", errors \"%s\"\n",
                     m_process.state() == QProcess::NotRunning
                         ? qPrintable(QStringLiteral("ended with status %1").arg(m_process.exitCode()))
                         : "still running after 10 s",
                     output.trimmed().constData(), errors.constData());
        return false;
    }
    bool ok = false;
    m_window = words[1].toUInt(&ok);
    return ok;
}

void PingWindowProcess::stop()
{
    // processId() is 0 when nothing runs, so no signal goes to pid 0, which would reach the whole
    // process group.
    if (m_process.processId() > 0) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
}

void PingWindowProcess::resume()
{
    if (m_process.processId() > 0) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
    }
}

} // namespace vigilex::test
