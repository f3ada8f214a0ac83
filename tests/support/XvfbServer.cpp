/*
 * Runs Xvfb as a child process with -displayfd, so the server picks its own free display and
 * reports its number on standard output. start() reads that number into the ":<n>" display name,
 * and environment() builds a process environment whose DISPLAY points at it, so start() must
 * succeed first. The destructor stops the process whenever it is still running.
 */
#include "support/XvfbServer.h"

#include <QDeadlineTimer>

namespace vigilex::test {

XvfbServer::~XvfbServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Xvfb is asked to stop first and is killed only if it is still running after 5 s, so
        // destruction waits at most about 10 s.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool XvfbServer::start()
{
    // Xvfb writes the display number it chose to the given descriptor (here its standard output) once
    // it accepts connections.
    m_process.setProgram(QStringLiteral("Xvfb"));
    m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    QByteArray output;
    QDeadlineTimer deadline(20000);
    // The loop polls in 200 ms slices until a whole line has arrived or 20 s have passed, and
    // fails at once if Xvfb exits meanwhile.
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            return false;
        }
        m_process.waitForReadyRead(200);
        output += m_process.readAllStandardOutput();
    }
    bool ok = false;
    // An output of "1\n" gives 1 and the display ":1"; partial or empty output fails toInt.
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        return false;
    }
    m_display = ":" + QByteArray::number(number);
    return true;
}

QProcessEnvironment XvfbServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    return env;
}

} // namespace vigilex::test
