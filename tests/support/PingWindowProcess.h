#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vigilex::test {

// The test helper program with one X11 window that answers _NET_WM_PING (tests/helpers/PingWindow.cpp),
// run as a child process on a given display. It is killed with the object.
class PingWindowProcess
{
public:
    ~PingWindowProcess();

    // Starts `program` (the helper, or a copy of it) with `arguments` and waits for its window; false
    // when it did not come up.
    bool start(const QString &program, const QProcessEnvironment &env, const QStringList &arguments = {});
    qint64 pid() const { return m_process.processId(); }
    quint32 window() const { return m_window; }
    // Stops / continues the process (SIGSTOP / SIGCONT): a stopped one answers nothing.
    void stop();
    void resume();

private:
    QProcess m_process;
    quint32 m_window = 0;
};

} // namespace vigilex::test
