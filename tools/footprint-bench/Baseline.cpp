// footprint-baseline: the smallest tray application of its kind, as the yardstick of the agent's footprint.
// A Qt Widgets application with a tray icon, one network access manager and one shown window with a few
// lines of text in it (any application with a window draws text, so the yardstick pays for its fonts too);
// nothing else. It prints "ready" once its event loop runs, followed by "tray" or "no tray" (whether the display has a
// system tray), and then idles until it is terminated.

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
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
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("Footprint baseline"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("A bare tray application, measured beside the agent.\n"
                                                "It shows this window, a tray icon and nothing else.")));
    layout->addStretch();
    window.show();

    QTimer::singleShot(0, &app, [] {
        std::puts(QSystemTrayIcon::isSystemTrayAvailable() ? "ready tray" : "ready no tray");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
