// bench-alerts: three figures of the alerts and software pages, measured on this machine.
//
//   alerts apply     10,000 active alerts (one offline alert per silent machine) handed to the alerts page's
//                    list model: the first fill, a new evaluation with the same alerts (fresh ids), and one
//                    with one alert gone and one new; the goal is 50 ms or less
//   location sheet   the locations of a roster of 10,000 machines in 300 locations, derived as the location
//                    rules sheet derives them when it is drawn; the goal is 100 ms or less
//   picker keystroke one keystroke in the app picker over 5,000 apps (typing "tool 12" and deleting it, a key at
//                    a time); the goal is 5 ms or less
//
// Prints the minimum, median and maximum of each in milliseconds.
//
// Usage: bench-alerts [--runs N]   (default 20)

#include "console/alerts/AlertListModel.h"
#include "console/alerts/LocationRulesModel.h"
#include "console/roster/AppSearchModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vigilex;

namespace {

const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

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
               .arg(name.leftJustified(26), QString::number(ms.front(), 'f', 2),
                    QString::number(ms[ms.size() / 2], 'f', 2), QString::number(ms.back(), 'f', 2),
                    QString::number(ms.size()));
    out.flush();
}

QList<VigilexAlert> offlineAlerts(int count, int first)
{
    QList<VigilexAlert> alerts;
    alerts.reserve(count);
    for (int i = first; i < first + count; ++i) {
        VigilexAlert alert;
        alert.timestamp = kNow.addSecs(-i);
        alert.severity = VigilexAlert::Severity::warning;
        alert.category = VigilexAlert::Category::offline;
        alert.serial = QStringLiteral("C02X%1").arg(i, 6, 10, QLatin1Char('0'));
        alert.title = QStringLiteral("Mac-%1 — No Recent Data").arg(i, 5, 10, QLatin1Char('0'));
        alert.message = QStringLiteral("Last seen 3 hours ago");
        alerts.append(alert);
    }
    return alerts;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int runs = 20;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs")) {
            runs = qMax(1, args[i + 1].toInt());
        }
    }

    // 1. The alert list.
    std::vector<double> fill;
    std::vector<double> same;
    std::vector<double> changed;
    for (int run = 0; run < runs; ++run) {
        alerts::AlertListModel model([] { return kNow; });
        const QList<VigilexAlert> first = offlineAlerts(10000, 0);
        fill.push_back(elapsedMs([&] { model.setAlerts(first, {}); }));
        const QList<VigilexAlert> again = offlineAlerts(10000, 0); // fresh ids
        same.push_back(elapsedMs([&] { model.setAlerts(again, {}); }));
        const QList<VigilexAlert> next = offlineAlerts(10000, 1); // one gone, one new
        changed.push_back(elapsedMs([&] { model.setAlerts(next, {}); }));
    }
    report(out, QStringLiteral("alerts apply: first fill"), fill);
    report(out, QStringLiteral("alerts apply: unchanged"), same);
    report(out, QStringLiteral("alerts apply: one out, one in"), changed);

    // 2. The locations of the sheet.
    std::vector<RosterMachine> roster;
    for (int i = 0; i < 10000; ++i) {
        RosterMachine machine;
        machine.serialNumber = QStringLiteral("C02X%1").arg(i, 6, 10, QLatin1Char('0'));
        machine.displayName = QStringLiteral("Mac-%1").arg(i, 5, 10, QLatin1Char('0'));
        if (i % 50 != 0) {
            machine.locationCode = QStringLiteral("LOC%1").arg(i % 300, 3, 10, QLatin1Char('0'));
            machine.locationName = QStringLiteral("Location %1").arg(i % 300, 3, 10, QLatin1Char('0'));
        }
        roster.push_back(std::move(machine));
    }
    std::vector<double> sheet;
    for (int run = 0; run < runs; ++run) {
        sheet.push_back(elapsedMs([&] { (void)alerts::deriveLocations(roster); }));
    }
    report(out, QStringLiteral("location sheet: locations"), sheet);

    // 3. The picker.
    std::vector<AppRef> apps;
    for (int i = 0; i < 5000; ++i) {
        apps.push_back({QStringLiteral("com.vendor%1.tool%2").arg(i % 40).arg(i), QStringLiteral("Tool %1 Pro").arg(i),
                        i % 7 == 0});
    }
    software::AppSearchModel picker;
    picker.setAvailableApps(apps);
    const QString typed = QStringLiteral("tool 12");
    std::vector<double> keys;
    for (int run = 0; run < runs; ++run) {
        for (int length = 1; length <= typed.size(); ++length) {
            keys.push_back(elapsedMs([&] { (void)picker.search(typed.left(length)); }));
        }
        for (int length = typed.size() - 1; length >= 0; --length) {
            keys.push_back(elapsedMs([&] { (void)picker.search(typed.left(length)); }));
        }
    }
    report(out, QStringLiteral("picker keystroke"), keys);
    return 0;
}
