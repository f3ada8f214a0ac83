/*
 * Turns a telemetry history into network change events by ordering the snapshots by their time
 * texts and comparing each one with the next. The comparison covers the address, the Wi-Fi name,
 * the primary interface, the active interfaces and the mounts. Each event is stamped with the
 * later snapshot's time and carries a symbol name and a colour name, which eventColor maps to a
 * palette colour for the views. The networklog helpers give the count and overflow texts around
 * the list, and telemetryRelativeTimeText gives the age shown on each row.
 */
#include "console/machine/NetworkEvents.h"

#include "console/kit/Formatters.h"
#include "console/kit/Palette.h"
#include "records/ServerTime.h"

#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace vigilex {

namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

NetworkEvent event(const QString &timestamp, const char *icon, const char *color, QString title, QString detail)
{
    // Each event gets a fresh random id, so two events with equal texts still differ.
    return NetworkEvent{QUuid::createUuid(),        timestamp,        QString::fromLatin1(icon),
                        QString::fromLatin1(color), std::move(title), std::move(detail)};
}

QSet<QString> activeNames(const DeviceTelemetrySnapshot &snapshot)
{
    QSet<QString> names;
    for (const DecodedNetworkInterface &interface : snapshot.decodedNetworkInterfaces) {
        if (interface.is_active) {
            names.insert(interface.name);
        }
    }
    return names;
}

// The first interface of that name in the whole list (active or not).
const DecodedNetworkInterface *firstNamed(const DeviceTelemetrySnapshot &snapshot, const QString &name)
{
    for (const DecodedNetworkInterface &interface : snapshot.decodedNetworkInterfaces) {
        if (interface.name == name) {
            return &interface;
        }
    }
    return nullptr;
}

// Sorted, so that the events of one group come in a fixed order (by name).
QStringList sortedList(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

void comparePair(const DeviceTelemetrySnapshot &a, const DeviceTelemetrySnapshot &b, std::vector<NetworkEvent> &events)
{
    // The later sample's time, so each event is dated when the change was first seen.
    const QString &at = b.createdAt;
    // The machine's address.
    if (!a.localIP.isEmpty() && !b.localIP.isEmpty() && a.localIP != b.localIP) {
        events.push_back(
            event(at, "arrow.triangle.swap", "blue", QStringLiteral("IP Changed"), a.localIP + kArrow + b.localIP));
    }
    // Wi-Fi: an absent name counts as empty.
    const QString ssidA = a.wifiSSID.value_or(QString());
    const QString ssidB = b.wifiSSID.value_or(QString());
    // Example: "Office" then "" gives Wi-Fi Disconnected with "Was Office"; "Office" then "Home"
    // gives SSID Changed; "" then "Home" gives Wi-Fi Connected; two empty names give nothing.
    if (!ssidA.isEmpty() && ssidB.isEmpty()) {
        events.push_back(
            event(at, "wifi.slash", "red", QStringLiteral("Wi-Fi Disconnected"), QStringLiteral("Was ") + ssidA));
    } else if (!ssidA.isEmpty() && !ssidB.isEmpty() && ssidA != ssidB) {
        events.push_back(
            event(at, "wifi.exclamationmark", "orange", QStringLiteral("SSID Changed"), ssidA + kArrow + ssidB));
    } else if (ssidA.isEmpty() && !ssidB.isEmpty()) {
        events.push_back(event(at, "wifi", "green", QStringLiteral("Wi-Fi Connected"), ssidB));
    }
    // The primary interface.
    if (!a.primaryInterface.isEmpty() && !b.primaryInterface.isEmpty() && a.primaryInterface != b.primaryInterface) {
        events.push_back(event(at, "network", "orange", QStringLiteral("Interface Switched"),
                               a.connectionLabel() + kArrow + b.connectionLabel()));
    }
    // Interfaces.
    const QSet<QString> activeA = activeNames(a);
    const QSet<QString> activeB = activeNames(b);
    if (activeA != activeB || !activeA.isEmpty()) {
        for (const QString &name : sortedList(activeB - activeA)) {
            const DecodedNetworkInterface *up = firstNamed(b, name);
            events.push_back(
                event(at, "plus.circle", "green", QStringLiteral("Interface Up"),
                      name + QStringLiteral(" (") + up->type + QStringLiteral(") \u2014 ") + up->ip_address));
        }
        for (const QString &name : sortedList(activeA - activeB)) {
            const DecodedNetworkInterface *down = firstNamed(a, name);
            events.push_back(event(at, "minus.circle", "red", QStringLiteral("Interface Down"),
                                   name + QStringLiteral(" (") + down->type + QLatin1Char(')')));
        }
        // An interface active on both sides reports an address change only when both of its
        // addresses are known.
        for (const QString &name : sortedList(activeA & activeB)) {
            const QString &addressA = firstNamed(a, name)->ip_address;
            const QString &addressB = firstNamed(b, name)->ip_address;
            if (!addressA.isEmpty() && !addressB.isEmpty() && addressA != addressB) {
                events.push_back(event(at, "arrow.triangle.swap", "blue", name + QStringLiteral(" IP Changed"),
                                       addressA + kArrow + addressB));
            }
        }
    }
    // Mounts: a text listed twice counts once.
    if (a.decodedNetworkMounts != b.decodedNetworkMounts) {
        const QSet<QString> mountsA(a.decodedNetworkMounts.cbegin(), a.decodedNetworkMounts.cend());
        const QSet<QString> mountsB(b.decodedNetworkMounts.cbegin(), b.decodedNetworkMounts.cend());
        for (const QString &mount : sortedList(mountsB - mountsA)) {
            events.push_back(event(at, "externaldrive.badge.plus", "green", QStringLiteral("Mount Added"), mount));
        }
        for (const QString &mount : sortedList(mountsA - mountsB)) {
            events.push_back(event(at, "externaldrive.badge.minus", "red", QStringLiteral("Mount Removed"), mount));
        }
    }
}

} // namespace

std::vector<NetworkEvent> deriveNetworkEvents(const std::vector<DeviceTelemetrySnapshot> &history)
{
    std::vector<NetworkEvent> events;
    // One snapshot or none leaves nothing to compare.
    if (history.size() < 2) {
        return events;
    }
    // Order by the time texts (code-point order), keeping the input order of equal texts.
    std::vector<const DeviceTelemetrySnapshot *> ordered;
    ordered.reserve(history.size());
    for (const DeviceTelemetrySnapshot &snapshot : history) {
        ordered.push_back(&snapshot);
    }
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const DeviceTelemetrySnapshot *x, const DeviceTelemetrySnapshot *y) { return x->createdAt < y->createdAt; });
    for (size_t i = 1; i < ordered.size(); ++i) {
        comparePair(*ordered[i - 1], *ordered[i], events);
    }
    // Newest first. The pairs were walked oldest first, so a stable sort by descending time keeps the
    // events of one pair in their order and, among pairs of the same time, the earlier pair first.
    std::stable_sort(events.begin(), events.end(),
                     [](const NetworkEvent &x, const NetworkEvent &y) { return x.timestamp > y.timestamp; });
    return events;
}

QColor eventColor(const QString &colorName)
{
    if (colorName == QLatin1String("green")) {
        return kit::color(kit::SystemColor::green);
    }
    if (colorName == QLatin1String("orange")) {
        return kit::color(kit::SystemColor::orange);
    }
    if (colorName == QLatin1String("red")) {
        return kit::color(kit::SystemColor::red);
    }
    if (colorName == QLatin1String("blue")) {
        return kit::color(kit::SystemColor::blue);
    }
    // Any other name, including an empty one, falls back to the secondary text colour.
    return kit::color(kit::Foreground::secondary);
}

namespace networklog {

QString countText(qsizetype count)
{
    // 1 gives "1 event", while 0 and every other count take the plural.
    return QString::number(count) + (count == 1 ? QStringLiteral(" event") : QStringLiteral(" events"));
}

QString moreText(qsizetype count)
{
    // Example: if kShownEvents is 20, a count of 25 gives "5 more events not shown", and a count
    // that fits gives an empty text.
    if (count <= kShownEvents) {
        return QString();
    }
    return QString::number(count - kShownEvents) + QStringLiteral(" more events not shown");
}

QString emptyText()
{
    return QStringLiteral("No network changes in this period.");
}

} // namespace networklog

QString telemetryRelativeTimeText(const QString &timestamp, const QDateTime &now)
{
    const std::optional<QDateTime> time = parseServerFormTime(timestamp);
    // A time that does not read is shown as its raw text rather than dropped.
    if (!time) {
        return timestamp;
    }
    return kit::relativeTimeText(*time, now, kit::RelativeUnits::abbreviated);
}

} // namespace vigilex
