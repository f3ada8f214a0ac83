// footprint-baseline: the smallest tray application of its kind, as the yardstick of the agent's footprint.
// A Qt Widgets application with a tray icon, one network access manager and one shown window; nothing
// else. It prints "ready" once its event loop runs, followed by "tray" or "no tray" (whether the display has a
// system tray), and then idles until it is terminated.

#include <QApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // A SIGTERM ends the program at once, as it ends the agent.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });

    QPixmap image(64, 64);
    image.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(image)};
    tray.show();

    QNetworkAccessManager network;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Footprint baseline"));
    window.resize(900, 600);
    window.show();

    QTimer::singleShot(0, &app, [] {
        std::puts(QSystemTrayIcon::isSystemTrayAvailable() ? "ready tray" : "ready no tray");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
