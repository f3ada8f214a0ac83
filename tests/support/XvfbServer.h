#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

namespace vigilex::test {

// A private X server (Xvfb) on a display number it picks itself (-displayfd), for tests of X11 code. It
// stops with the object.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts the server and waits until it accepts clients; false when Xvfb is missing or fails.
    bool start();
    // ":<n>" once started.
    const QByteArray &display() const { return m_display; }
    // The system environment with DISPLAY pointing at this server.
    QProcessEnvironment environment() const;

private:
    QProcess m_process;
    QByteArray m_display;
};

} // namespace vigilex::test
