#pragma once

#include "records/DeviceStatusRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vigilex {

// The texts and colours of the machine page's three telemetry cards (System Scout, Network Scout, App Scout),
// as plain functions of one telemetry snapshot. The cards only lay these out.
namespace scoutcards {

// The colour of a value: the primary text colour or a status colour.
enum class Tone { primary, secondary, green, orange, red };

// --- System Scout ---
struct GaugeTile
{
    QString title;       // "CPU", "RAM", "Disk"
    double fraction = 0; // for the ring (the ring itself caps it at 1)
    QString percentText; // "37%"; not capped
    Tone tone = Tone::green;
    QString caption; // "8 cores", "12.3 / 16.0 GB", "120 GB free"
};
// CPU, RAM and Disk, in that order. Thresholds are strict and judged on the unrounded values.
std::vector<GaugeTile> gaugeTiles(const DeviceTelemetrySnapshot &snapshot);

struct ValueRow
{
    QString label;
    QString value;
    Tone tone = Tone::primary;
    bool operator==(const ValueRow &) const = default;
};
// Model, system version, Uptime, Thermal, in that order.
std::vector<ValueRow> systemRows(const DeviceTelemetrySnapshot &snapshot);
// The label of the system version row.
QString systemVersionLabel();

// Green for a cool machine ("nominal", and "normal" as the agents write it), red for exactly "critical",
// orange for any other text (letter case counts).
Tone thermalTone(const QString &thermalState);

struct BatteryRow
{
    QString level; // "85%"
    Tone tone = Tone::primary;
    bool pluggedIn = false; // shows the green bolt
};
// None without a battery level.
std::optional<BatteryRow> batteryRow(const DeviceTelemetrySnapshot &snapshot);

// "Updated " and the snapshot's time relative to `now` (a text that does not read, unchanged).
QString updatedText(const DeviceTelemetrySnapshot &snapshot, const QDateTime &now);

// --- Network Scout ---
// The rows under a primary address: Connection, Primary IP, Interface, one indented row per active
// interface, and Mounts when there are some. Empty when the snapshot has no primary address (the card then
// shows its empty line).
std::vector<ValueRow> networkRows(const DeviceTelemetrySnapshot &snapshot);
QString noNetworkDataText();

// --- App Scout ---
struct RunningAppRow
{
    QString name;     // KnownAppCatalogue::nameFromBundleId of the entry
    QString bundleId; // the entry itself
    bool operator==(const RunningAppRow &) const = default;
};
struct AppScout
{
    std::optional<QString> activeApp;  // the front app, when reported
    std::optional<QString> browserURL; // only with a front app, and only when not empty
    std::optional<QString> hungText;   // "Hung: A, B"
    std::optional<QString> runningCount;
    std::vector<RunningAppRow> running;
    bool showEmpty = false; // "No app activity data available"
    bool operator==(const AppScout &) const = default;
};
AppScout appScout(const DeviceTelemetrySnapshot &snapshot);
QString noAppActivityText();

} // namespace scoutcards
} // namespace vigilex
