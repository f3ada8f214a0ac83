#pragma once

#include "records/DeviceStatusRecords.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <vector>

namespace vigilex {

// One network change of a fleet machine, derived on the console from two consecutive telemetry samples.
struct NetworkEvent
{
    QUuid id;          // new for every derivation
    QString timestamp; // the later sample's `createdAt`, unchanged
    QString icon;      // a symbol name
    QString color;     // "green", "orange", "red" or "blue"
    QString title;
    QString detail;
};

// The network changes of a machine's telemetry history (in any order), newest first. Samples are put in
// order by their `createdAt` texts (stable for equal texts) and compared pair by pair: address, Wi-Fi,
// primary interface, interfaces up / down / readdressed, mounts added / removed. Fewer than two samples give
// no event. One pass over the pairs, with hashed sets for the interface and mount comparisons.
std::vector<NetworkEvent> deriveNetworkEvents(const std::vector<DeviceTelemetrySnapshot> &history);

// The colour of an event's colour name; the secondary foreground for any other name.
QColor eventColor(const QString &colorName);

// The Network Scout Log's texts.
namespace networklog {
// At most this many events are listed.
inline constexpr int kShownEvents = 20;
// "<n> event" for one, "<n> events" otherwise.
QString countText(qsizetype count);
// "<n> more events not shown" for the events past the first 20; empty when none.
QString moreText(qsizetype count);
// Shown for an empty list.
QString emptyText();
} // namespace networklog

// A telemetry time text ("yyyy-MM-dd HH:mm:ss", UTC) as an abbreviated relative time from `now`; a text
// that does not read is returned unchanged.
QString telemetryRelativeTimeText(const QString &timestamp, const QDateTime &now);

} // namespace vigilex
