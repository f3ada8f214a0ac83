#pragma once

#include "console/base/ReportingHealth.h"
#include "records/DevicePolicy.h"
#include "records/UpdateRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vigilex {

struct AppSnapshot;
struct SystemSnapshot;
struct VigilexAlert;

// What the dashboard shows, as functions from the services' values to texts and tones. The page binds
// them to widgets; tests read them as tables. Figures that are not finite or out of range read "—".
namespace dashboard {

// The text styles and colours the dashboard uses; the widget maps them to the palette.
enum class Tone { primary, secondary, tertiary, green, yellow, orange, red, gray };

struct Figure
{
    QString text;
    Tone tone = Tone::primary;
    bool operator==(const Figure &) const = default;
};

// A linear bar from 0 to 1.
struct Bar
{
    double value = 0;
    Tone tone = Tone::green;
    bool operator==(const Bar &) const = default;
};

// The used fraction as a load colour: red above 0.9, orange above 0.75, green otherwise and when there is
// no total.
Tone loadTone(double fraction, bool hasTotal);
// Processor load: red above 80 percent, orange above 50, primary otherwise.
Tone cpuTone(double percent);
// used / total, or 0 without a total; "—"-worthy values come back as nothing.
std::optional<double> fraction(double used, double total);

struct StorageFigures
{
    QString used; // "<used> / <total>"
    Bar bar;
    Figure available;
    bool lowDiskSpace = false;
    bool operator==(const StorageFigures &) const = default;
};
StorageFigures storageFigures(qint64 total, qint64 used, qint64 free);

struct MemoryFigures
{
    QString used;
    Bar bar;
    Figure pressure;
    bool operator==(const MemoryFigures &) const = default;
};
MemoryFigures memoryFigures(quint64 total, quint64 used);

// The badges of the Running Apps and Alerts cards; empty: no badge.
QString hungBadge(qsizetype hungCount);
QString alertsBadge(qsizetype alertCount);

// ---- This Computer card ----

struct Gauge
{
    QString title;
    double value = 0; // 0 to 1
    QString centre;
    Tone tone = Tone::green;
    QString subtitle;
    bool operator==(const Gauge &) const = default;
};
std::array<Gauge, 3> systemGauges(const SystemSnapshot &snapshot);

struct StatusRow
{
    QString name;
    QString value;
    Tone tone = Tone::primary;
    bool operator==(const StatusRow &) const = default;
};
StatusRow thermalRow(const SystemSnapshot &snapshot);
StatusRow enforcementRow(bool paused, bool hasPolicy);
StatusRow alertsRow(qsizetype activeAlerts);

struct BatteryRow
{
    QString level; // "<n>%"
    Tone tone = Tone::primary;
    bool pluggedIn = false;
    bool operator==(const BatteryRow &) const = default;
};
std::optional<BatteryRow> batteryRow(const SystemSnapshot &snapshot);

// "This Computer check-in: <label>".
QString checkInAccessibleLabel(ReportingHealth health);
// What a screen reader says for a figure beside its label: "<label>: <value>", or the label alone while
// there is no value.
QString figureAccessibleName(const QString &label, const QString &value);

// ---- Running apps and alerts ----

struct AppRow
{
    QString bundleId;
    QString name;
    bool responding = true;
    Figure cpu;
    QString ram;
    QString up;
    bool operator==(const AppRow &) const = default;
};
std::vector<AppRow> runningAppRows(const std::vector<AppSnapshot> &apps, const QDateTime &now);

struct AlertRow
{
    QString id;
    QString symbol;
    Tone tone = Tone::orange;
    QString title;
    bool operator==(const AlertRow &) const = default;
};
struct AlertsList
{
    std::vector<AlertRow> rows; // at most four
    QString more;               // "+<n> more", or empty
    bool operator==(const AlertsList &) const = default;
};
AlertsList alertsList(const QList<VigilexAlert> &alerts);

// ---- Policy, updates and fleet ----

struct SummaryRow
{
    QString label;
    QString value;
    Tone tone = Tone::primary;
    // The enforcement row's dot and the pause's remaining time in parentheses.
    std::optional<Tone> dot;
    QString note;
    bool operator==(const SummaryRow &) const = default;
};

// Nothing without an active policy ("No active policy").
std::optional<std::vector<SummaryRow>> policySummary(const std::optional<DevicePolicy> &policy, bool paused,
                                                     const std::optional<QString> &pauseRemaining);

struct UpdatesInput
{
    std::vector<AvailableUpdate> available;
    std::optional<AvailableUpdate> heldByPin;
    std::optional<QDateTime> lastCheck;
    int backups = 0;
};
std::vector<SummaryRow> updatesSummary(const UpdatesInput &input, const QDateTime &now);

// `lastPolicySync`: seconds since 1970, absent or 0 when never.
std::vector<SummaryRow> fleetSummary(qsizetype machines, std::optional<double> lastPolicySync, qsizetype offlineAlerts,
                                     const QDateTime &now);

} // namespace dashboard
} // namespace vigilex
