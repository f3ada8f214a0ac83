// bench-sidebar: the main window's sidebar over a roster of 10,000 machines in 300 locations, measured as the
// user meets it, each pass including the list's layout, and each keystroke the list's drawing of its visible
// rows as well:
//
//   build           the roster's search keys and groups, the rows, the model's first fill
//   search key      one keystroke in "Search machines" (typing "mac-07" and deleting it, a key at a time, as
//                   key presses in the field)
//   group filter    one keystroke in a group's filter field (typing "12" and deleting it)
//
// Prints the minimum, median and maximum of each in milliseconds. The goal is one frame (16 ms) per
// keystroke, never above 100 ms.
//
// Usage: bench-sidebar [--runs N] [--machines N] [--locations N]   (defaults 20, 10000, 300)

#include "console/shell/Sidebar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace vigilex;

namespace {

const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

std::vector<RosterMachine> fleet(int machines, int locations)
{
    std::vector<RosterMachine> roster;
    roster.reserve(static_cast<size_t>(machines));
    for (int i = 0; i < machines; ++i) {
        RosterMachine machine;
        const int location = i % locations;
        machine.serialNumber = QStringLiteral("C02X%1").arg(i, 6, 10, QLatin1Char('0'));
        machine.displayName = QStringLiteral("Mac-%1").arg(i, 5, 10, QLatin1Char('0'));
        machine.locationCode = QStringLiteral("LOC%1").arg(location, 3, 10, QLatin1Char('0'));
        machine.locationName = QStringLiteral("Location %1").arg(location, 3, 10, QLatin1Char('0'));
        machine.lastCheckIn = kNow.addSecs(-static_cast<qint64>(i % 97) * 1800);
        roster.push_back(std::move(machine));
    }
    // The provider's order: by display name.
    std::sort(roster.begin(), roster.end(),
              [](const RosterMachine &a, const RosterMachine &b) { return a.displayName < b.displayName; });
    return roster;
}

double elapsedMs(const std::function<void()> &pass)
{
    QElapsedTimer timer;
    timer.start();
    pass();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(QTextStream &out, const char *name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    out << QStringLiteral("%1  min %2  median %3  max %4 ms  (%5 passes)\n")
               .arg(QString::fromLatin1(name).leftJustified(14), QString::number(ms.front(), 'f', 2),
                    QString::number(ms[ms.size() / 2], 'f', 2), QString::number(ms.back(), 'f', 2),
                    QString::number(ms.size()));
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int runs = 20;
    int machines = 10000;
    int locations = 300;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--machines")) {
            machines = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--locations")) {
            locations = std::max(1, args[i + 1].toInt());
        }
    }
    const std::vector<RosterMachine> roster = fleet(machines, locations);
    const QString thisMac = roster.front().serialNumber;
    out << "sidebar over " << machines << " machines in " << locations << " locations\n";

    std::vector<double> build;
    std::unique_ptr<Sidebar> sidebar;
    for (int run = 0; run < runs; ++run) {
        sidebar.reset();
        build.push_back(elapsedMs([&] {
            sidebar = std::make_unique<Sidebar>([] { return kNow; });
            sidebar->resize(240, 800);
            sidebar->setRoster(roster, thisMac);
            sidebar->list()->layoutNow();
        }));
    }
    report(out, "build", build);

    sidebar->show();
    QApplication::processEvents();
    const QString typed = QStringLiteral("mac-07");
    QLineEdit *field = sidebar->searchField();
    field->setFocus();
    const auto press = [field](int key, const QString &text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &up);
    };
    // One frame after a keystroke: the rows laid out and the visible ones drawn.
    const auto frame = [&sidebar] {
        sidebar->list()->layoutNow();
        sidebar->list()->viewport()->repaint();
    };
    std::vector<double> search;
    // By keystroke: the field's text after it ("m", "ma", ..., "m", "").
    std::vector<std::pair<QString, std::vector<double>>> byKey;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        byKey.emplace_back(typed.left(length), std::vector<double>());
    }
    for (qsizetype length = typed.size() - 1; length >= 0; --length) {
        byKey.emplace_back(typed.left(length), std::vector<double>());
    }
    for (int run = 0; run < runs; ++run) {
        size_t key = 0;
        for (const QChar c : typed) {
            search.push_back(elapsedMs([&] {
                press(c == QLatin1Char('-') ? Qt::Key_Minus : Qt::Key_A, QString(c)); // the text is what counts
                frame();
            }));
            byKey[key++].second.push_back(search.back());
        }
        for (qsizetype left = typed.size(); left > 0; --left) {
            search.push_back(elapsedMs([&] {
                press(Qt::Key_Backspace, QString());
                frame();
            }));
            byKey[key++].second.push_back(search.back());
        }
    }
    if (!field->text().isEmpty()) {
        out << "the search field holds \"" << field->text() << "\" after the keystrokes\n";
        return 1;
    }
    report(out, "search key", search);
    for (auto &[text, ms] : byKey) {
        const QString name = QStringLiteral("  to \"%1\"").arg(text);
        report(out, name.toUtf8().constData(), std::move(ms));
    }

    const QString group = QStringLiteral("LOC150");
    sidebar->toggleGroup(group); // groups of 26 and more start collapsed: open this one
    const QString filter = QStringLiteral("12");
    std::vector<double> filtering;
    for (int run = 0; run < runs; ++run) {
        for (qsizetype length = 1; length <= filter.size(); ++length) {
            filtering.push_back(elapsedMs([&] {
                sidebar->setGroupFilter(group, filter.left(length));
                frame();
            }));
        }
        for (qsizetype length = filter.size() - 1; length >= 0; --length) {
            filtering.push_back(elapsedMs([&] {
                sidebar->setGroupFilter(group, filter.left(length));
                frame();
            }));
        }
    }
    report(out, "group filter", filtering);
    return 0;
}
