// footprint-baseline: the smallest tray application of its kind, as the yardstick of the agent's footprint.
// A Qt Widgets application with a tray icon, one network access manager and one shown window with a few
// lines of text in it (any application with a window draws text, so the yardstick pays for its fonts too);
// nothing else. It prints "ready" once its event loop runs, followed by "tray" or "no tray" (whether the display has a
// system tray), and then idles until it is terminated.
//
//   footprint-baseline --requests < key, serial and account, one per line
//
// makes it the request floor instead: the same application also sends, through its network manager, the requests
// the agent sends while idle, at the agent's rates, to the fleet server of VIGILEX_FLEET_URL, signed as the agent
// signs them (the device policy every 10 s, the fleet's alerts every 15 s, the command poll every 30 s, a
// telemetry report every 60 s), and reads and drops the replies. What it costs is what any program pays that
// keeps that schedule with Qt's HTTP stack; the agent's own work comes on top. The telemetry report carries
// the serial only, so the floor is a little lower than the agent's requests cost. Each request's query ends
// with "from=floor", so that the server's log tells them from the agent's.

#include <QApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Sends one request every `every` for as long as the program runs; the reply is read and dropped.
void keepSending(QNetworkAccessManager &network, std::chrono::seconds every, QNetworkRequest request,
                 QByteArray body = {})
{
    auto *timer = new QTimer(&network);
    QObject::connect(timer, &QTimer::timeout, &network, [&network, request, body] {
        QNetworkReply *reply = body.isNull() ? network.get(request) : network.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            reply->readAll();
            reply->deleteLater();
        });
    });
    timer->start(every);
}

void sendTheAgentsRequests(QNetworkAccessManager &network)
{
    QTextStream input(stdin);
    const QByteArray key = input.readLine().trimmed().toUtf8();
    const QString serial = input.readLine().trimmed();
    const QString account = input.readLine().trimmed();
    const QString base = qEnvironmentVariable("VIGILEX_FLEET_URL");
    const auto request = [&](const QString &path, const QList<std::pair<QString, QString>> &query) {
        QUrl url(base + QLatin1Char('/') + path);
        QUrlQuery items;
        items.setQueryItems(query);
        items.addQueryItem(QStringLiteral("from"), QStringLiteral("floor"));
        url.setQuery(items);
        QNetworkRequest made(url);
        made.setRawHeader("Accept-Encoding", "identity");
        made.setRawHeader("X-Fleet-Key", key);
        made.setRawHeader("X-Device-Serial", serial.toUtf8());
        made.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return made;
    };
    const QByteArray serialBody =
        QJsonDocument(QJsonObject{{QStringLiteral("serial"), serial}}).toJson(QJsonDocument::Compact);
    using std::chrono::seconds;
    keepSending(network, seconds(10), request(QStringLiteral("device_policy"), {{QStringLiteral("serial"), serial}}));
    keepSending(network, seconds(15),
                request(QStringLiteral("fleet_alerts"),
                        {{QStringLiteral("limit"), QStringLiteral("50")}, {QStringLiteral("photographer"), account}}));
    keepSending(network, seconds(30), request(QStringLiteral("device_commands"), {}), serialBody);
    keepSending(network, seconds(60), request(QStringLiteral("device_telemetry"), {}), serialBody);
}

} // namespace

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
    if (argc > 1 && std::strcmp(argv[1], "--requests") == 0) {
        sendTheAgentsRequests(network);
    }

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
