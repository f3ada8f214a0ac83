// bench-machine-page: a fleet machine's page given 24 hours and 168 hours of telemetry history (one sample a
// minute: 1,440 and 10,080 samples, with a network change every few hours), measured in two halves:
//
//   worker   reading the reply, deriving its network events and building the trend lines (off the main
//            thread in the page); "series" is the trend lines' share of it
//   main     putting the history in place on the main thread: the page model's state, the page's blocks, the
//            Network Scout Log's rows, and both trend charts (steps, thinning to an 800-pixel chart, the
//            points handed over) drawn once
//
// then the page itself as the console opens it: MachineDetailView over the application's own bundle (its
// services built, not started) in a temporary home, against the development fleet server in-process with a
// demo fleet (answering without a fleet key):
//
//   open     building the page of a demo machine, showing it and drawing it once (its loads then run)
//   apply    once its own loads are in, putting the machine's 168 hours from the server in place (read on
//            a worker beforehand, as the page does) and drawing the whole page again
//
// and, for the Software tab, indexing an update list of 2,000 entries and finding the newer update of 500
// reported apps. Prints the minimum, median and maximum of each in milliseconds. The goal for "main" and
// "apply" is at most 50 ms at 168 hours.
//
// Usage: bench-machine-page [--runs N]   (default 10)
// Run it under `dbus-run-session -- scripts/with-keyring` so that the page's secret look-ups find a secret
// service.

#include "app/ConsoleContext.h"
#include "app/ProgramContext.h"
#include "app/ServiceHost.h"
#include "console/base/ActionOwner.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailTexts.h"
#include "console/machine/MachineDetailView.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/NetworkEventListModel.h"
#include "console/machine/NetworkTrendsSection.h"
#include "console/machine/ScoutTrendsSection.h"
#include "console/machine/TrendChart.h"
#include "core/KeychainStore.h"
#include "core/UserDefaults.h"
#include "fleet/FleetAPIClient.h"
#include "fleet/FleetSecretManager.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace vigilex;

namespace {

const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

// A "device_telemetry" reply of `hours` hours, newest first as the server sends it.
QByteArray historyBody(int hours)
{
    QJsonArray samples;
    const int count = hours * 60;
    for (int i = count - 1; i >= 0; --i) {
        const QDateTime at = kNow.addSecs(-qint64(count - 1 - i) * 60);
        const int epoch = i / 180; // something changes every three hours
        const QString ip = QStringLiteral("10.0.%1.%2").arg(epoch % 4).arg(20 + epoch % 7);
        QJsonArray interfaces{
            QJsonObject{{QStringLiteral("name"), QStringLiteral("en0")},
                        {QStringLiteral("type"), QStringLiteral("ethernet")},
                        {QStringLiteral("ip_address"), ip},
                        {QStringLiteral("is_active"), true}},
            QJsonObject{{QStringLiteral("name"), QStringLiteral("utun3")},
                        {QStringLiteral("type"), QStringLiteral("vpn")},
                        {QStringLiteral("ip_address"), QStringLiteral("100.64.0.9")},
                        {QStringLiteral("is_active"), epoch % 2 == 0}},
        };
        QJsonArray mounts;
        if (epoch % 3 == 0) {
            mounts.append(QStringLiteral("//nas.studio.local/Shared"));
        }
        samples.append(QJsonObject{
            {QStringLiteral("serial"), QStringLiteral("C02BENCH0001")},
            {QStringLiteral("created_at"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("cpu_usage"), 12.5 + (i % 40)},
            {QStringLiteral("ram_total_gb"), 16},
            {QStringLiteral("ram_used_gb"), 9.5},
            {QStringLiteral("disk_total_gb"), 500},
            {QStringLiteral("disk_used_gb"), 321},
            {QStringLiteral("primary_interface"), QStringLiteral("en0")},
            {QStringLiteral("local_ip"), ip},
            {QStringLiteral("wifi_ssid"), epoch % 5 == 0 ? QStringLiteral("Studio") : QString()},
            {QStringLiteral("running_apps"),
             QStringLiteral("[\"com.morvane.QUAV-Capture\",\"com.morvane.QUAV-Print\",\"com.morvane.QuavVigilex\"]")},
            {QStringLiteral("network_interfaces"),
             QString::fromUtf8(QJsonDocument(interfaces).toJson(QJsonDocument::Compact))},
            {QStringLiteral("network_mounts"), QString::fromUtf8(QJsonDocument(mounts).toJson(QJsonDocument::Compact))},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("telemetry"), samples}}).toJson(QJsonDocument::Compact);
}

double elapsedMs(const std::function<void()> &pass)
{
    QElapsedTimer timer;
    timer.start();
    pass();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(QTextStream &out, const QString &name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    out << QStringLiteral("%1  min %2  median %3  max %4 ms  (%5 passes)\n")
               .arg(name.leftJustified(30), QString::number(ms.front(), 'f', 2),
                    QString::number(ms[ms.size() / 2], 'f', 2), QString::number(ms.back(), 'f', 2),
                    QString::number(ms.size()));
    out.flush();
}

// Processes events until `done` holds or `ms` milliseconds have passed.
bool processUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The body of a GET to the server, or empty.
QByteArray fetch(QNetworkAccessManager &network, const QString &url)
{
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    processUntil([reply] { return reply->isFinished(); }, 120000);
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

// The page of a demo machine, opened as the console opens it.
void measurePage(QTextStream &out, int runs)
{
    QTemporaryDir home;
    for (const char *folder : {"system-apps", "Applications", "shared"}) {
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    }
    const auto setPath = [&home](const char *name, const char *relative) {
        qputenv(name, home.filePath(QString::fromLatin1(relative)).toLocal8Bit());
    };
    setPath("HOME", ".");
    setPath("XDG_CONFIG_HOME", ".config");
    setPath("XDG_DATA_HOME", ".local/share");
    setPath("XDG_CACHE_HOME", ".cache");
    setPath("VIGILEX_PRIVATE_TMP_DIR", ".private-tmp");
    setPath("VIGILEX_RUNTIME_DIR", ".run");
    setPath("VIGILEX_SHARED_DIR", "shared");
    setPath("VIGILEX_APPLICATIONS_DIR", "system-apps");
    setPath("VIGILEX_USER_APPLICATIONS_DIR", "Applications");
    qputenv("VIGILEX_SYSTEMCTL", "true");

    devserver::FleetDevServer server;
    server.setRequireAuth(false);
    devserver::FleetDevServer::DemoOptions demo;
    demo.machines = 20;
    demo.tick = std::chrono::milliseconds(0);
    const auto fleet = server.startDemo(demo);
    if (server.start(0) < 0) {
        out << "page: the fleet server did not start\n";
        return;
    }
    qputenv("VIGILEX_FLEET_URL", server.baseUrl().toUtf8());
    const QString serial = fleet.serials.front();

    QNetworkAccessManager network;
    const QByteArray body =
        fetch(network, server.baseUrl() + QStringLiteral("/device_telemetry?serial=%1&hours=168").arg(serial));
    const QByteArray machines = fetch(network, server.baseUrl() + QStringLiteral("/fleet_machines"));
    RosterMachine machine;
    for (const QJsonValue &entry :
         QJsonDocument::fromJson(machines).object().value(QLatin1String("machines")).toArray()) {
        const QJsonObject object = entry.toObject();
        if (object.value(QLatin1String("serial")).toString() == serial) {
            machine.serialNumber = serial;
            machine.displayName = object.value(QLatin1String("display_name")).toString();
            machine.locationCode = object.value(QLatin1String("location_code")).toString();
            machine.locationName = object.value(QLatin1String("location_name")).toString();
        }
    }
    if (body.isEmpty() || machine.serialNumber.isEmpty()) {
        out << "page: the fleet server gave no history or no roster\n";
        return;
    }

    ProgramContext program;
    ServiceHost services(program.context());
    ConsoleContext console(services);
    const ViewEnvironment environment = console.environment([](const QString &) {});

    std::vector<double> open;
    std::vector<double> apply;
    size_t samples = 0;
    int settled = 0;
    for (int run = 0; run < runs; ++run) {
        PreparedHistory prepared = MachineHistoryModel::prepareHistory(body);
        samples = prepared.samples.size();
        std::unique_ptr<MachineDetailView> page;
        open.push_back(elapsedMs([&] {
            page = std::make_unique<MachineDetailView>(environment, machine);
            page->resize(900, 760);
            page->show();
            (void)page->grab();
        }));
        // Its own loads (status, latest telemetry, 24 hours of history, notes, logs, apps, updates) land first.
        MachineDetailModel &model = page->model();
        settled +=
            processUntil(
                [&model] { return model.history().historyVersion() > 0 && model.status().fleetStatus().has_value(); },
                30000)
                ? 1
                : 0;
        processUntil([] { return false; }, 300);
        apply.push_back(elapsedMs([&] {
            model.history().applyHistory(std::move(prepared));
            (void)page->grab();
        }));
    }
    out << "page of a demo machine: " << samples << " samples of 168 h, " << body.size() / 1024 << " KiB; " << settled
        << " of " << runs << " pages had their own loads in before the apply\n";
    report(out, QStringLiteral("  open (build, show, draw)"), open);
    report(out, QStringLiteral("  apply 168 h and draw"), apply);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTextStream out(stdout);
    int runs = 10;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }

    // A fleet client that is never asked anything: the page model only needs one to exist.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Clock &clock = Clock::system();
    const QString url = QStringLiteral("http://127.0.0.1:9/api");
    FleetSecretManager secrets(
        url, clock, [] { return QStringLiteral("C02BENCH0000"); },
        KeychainStore(QStringLiteral("com.morvane.bench.machine-page")));
    FleetAPIClient fleet(FleetAPIClient::Options{url, [] { return QStringLiteral("C02BENCH0000"); },
                                                 folder.filePath(QStringLiteral("tmp"))},
                         defaults, clock, secrets);
    RosterMachine machine;
    machine.serialNumber = QStringLiteral("C02BENCH0001");
    machine.displayName = QStringLiteral("Bench");
    view::ActionOwner actions;
    MachineDetailModel model(
        machine, MachineDetailModel::Services{fleet, clock, [] { return QStringLiteral("OTHER"); }, {}, actions});
    machinepage::NetworkEventListModel eventRows([] { return kNow; });
    // The two trend charts, bound to the model as on the page, 800 pixels wide.
    QWidget charts;
    auto *chartColumn = new QVBoxLayout(&charts);
    auto *scoutTrends = new machinepage::ScoutTrendsSection(model.history(), &charts);
    auto *networkTrends = new machinepage::NetworkTrendsSection(model.history(), &charts);
    chartColumn->addWidget(scoutTrends);
    chartColumn->addWidget(networkTrends);
    charts.resize(840, 520);
    charts.show();
    QCoreApplication::processEvents();

    for (const int hours : {24, 168}) {
        const QByteArray body = historyBody(hours);
        std::vector<double> worker;
        std::vector<double> series;
        std::vector<double> main;
        std::vector<double> draw;
        std::vector<double> total;
        size_t events = 0;
        for (int run = 0; run < runs; ++run) {
            PreparedHistory prepared;
            worker.push_back(elapsedMs([&] { prepared = MachineHistoryModel::prepareHistory(body); }));
            series.push_back(elapsedMs([&] { (void)trends::buildTrendSeries(prepared.samples); }));
            events = prepared.events.size();
            main.push_back(elapsedMs([&] {
                model.history().applyHistory(std::move(prepared)); // the charts take their points here
                const auto blocks = machinepage::pageBlocks(model);
                eventRows.setEvents(model.history().networkEvents());
                for (int row = 0; row < eventRows.rowCount(); ++row) {
                    (void)eventRows.data(eventRows.index(row), Qt::DisplayRole);
                }
                Q_UNUSED(blocks)
            }));
            draw.push_back(elapsedMs([&] { (void)charts.grab(); })); // one draw of both charts
            total.push_back(main.back() + draw.back());
        }
        out << hours << " h: " << model.history().telemetryHistory().size() << " samples, " << events
            << " network events, " << body.size() / 1024 << " KiB, "
            << scoutTrends->chart()->drawnPointCount() + networkTrends->chart()->drawnPointCount()
            << " chart points drawn\n";
        report(out, QStringLiteral("  worker (read+derive+series)"), worker);
        report(out, QStringLiteral("  series (of worker)"), series);
        report(out, QStringLiteral("  main (apply, chart points)"), main);
        report(out, QStringLiteral("  main (draw both charts)"), draw);
        report(out, QStringLiteral("  main total"), total);
    }

    // The Software tab: the update list indexed by bundle id, one look-up per reported app.
    std::vector<AvailableUpdate> updates;
    for (int i = 0; i < 2000; ++i) {
        AvailableUpdate update;
        update.bundleId = QStringLiteral("com.example.app%1").arg(i % 500);
        update.version = QStringLiteral("%1.%2").arg(i / 500 + 1).arg(i % 10);
        updates.push_back(update);
    }
    std::vector<double> index;
    std::vector<double> lookups;
    for (int run = 0; run < runs; ++run) {
        index.push_back(elapsedMs([&] { model.apps().applyAvailableUpdates(updates); }));
        lookups.push_back(elapsedMs([&] {
            for (int i = 0; i < 500; ++i) {
                (void)model.apps().newerAvailableUpdate(QStringLiteral("com.example.app%1").arg(i),
                                                        QStringLiteral("2.5"), std::nullopt);
            }
        }));
    }
    out << "updates: 2000 entries, 500 reported apps\n";
    report(out, QStringLiteral("  index"), index);
    report(out, QStringLiteral("  500 look-ups"), lookups);

    measurePage(out, runs);
    return 0;
}
