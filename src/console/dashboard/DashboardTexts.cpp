/*
 * Turns agent snapshots, alerts, policy and update records into the texts, tones and 0-to-1 bar
 * values the dashboard widgets show, without touching any widget. The small helpers underpin the
 * rest: fraction makes a used/total ratio, and loadTone and cpuTone turn ratios and percents into
 * tones. The storage, memory and gauge builders clamp only the bar value to 0..1; tones and
 * printed percents use the unclamped ratio. The row builders return plain comparable structs and
 * share no state, so they can be called in any order.
 */
#include "console/dashboard/DashboardTexts.h"

#include "agent/alerts/VigilexAlert.h"
#include "agent/apps/AppSnapshot.h"
#include "agent/telemetry/SystemSnapshot.h"
#include "console/kit/Formatters.h"
#include "core/ByteCountText.h"

#include <cmath>
#include <limits>

namespace vigilex::dashboard {

namespace {

// A count with its noun, plural unless it is one: "1 update", "0 updates".
QString counted(qsizetype count, const QString &noun)
{
    // Only a count of exactly one drops the suffix, and the plural is a bare appended "s", so
    // nouns passed here must form their plural that way.
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// Both thresholds are strict: exactly 0.9 is orange and exactly 0.75 is green. A NaN fraction
// fails both tests and comes out green.
Tone loadTone(double fraction, bool hasTotal)
{
    if (!hasTotal) {
        return Tone::green;
    }
    if (fraction > 0.9) {
        return Tone::red;
    }
    if (fraction > 0.75) {
        return Tone::orange;
    }
    return Tone::green;
}

// Strict bounds as in loadTone: 80 is orange and 50 is primary. A NaN percent also lands on
// primary, though callers replace non-finite values with 0 first.
Tone cpuTone(double percent)
{
    if (percent > 80) {
        return Tone::red;
    }
    if (percent > 50) {
        return Tone::orange;
    }
    return Tone::primary;
}

// A total that is zero, negative or NaN fails the test and yields 0, not nothing. Only the ratio
// itself can yield nothing: used 5 and total 0 gives 0.0, but an infinite used over total 10 gives
// nullopt.
std::optional<double> fraction(double used, double total)
{
    if (!(total > 0)) {
        return 0.0;
    }
    const double f = used / total;
    if (!std::isfinite(f)) {
        return std::nullopt;
    }
    return f;
}

// Tone and low-space use the unclamped ratio. Used 95 of 100 gives 0.95: a red bar, red free space
// and lowDiskSpace set. Used 120 of 100 keeps the bar at 1 while still reading red. A zero total
// gives 0, green and not low.
StorageFigures storageFigures(qint64 total, qint64 used, qint64 free)
{
    StorageFigures figures;
    figures.used = kit::gigabytesText(static_cast<double>(used)) + QStringLiteral(" / ") +
                   kit::gigabytesText(static_cast<double>(total));
    const double f = fraction(static_cast<double>(used), static_cast<double>(total)).value_or(0);
    const bool hasTotal = total > 0;
    figures.bar = {std::clamp(f, 0.0, 1.0), loadTone(f, hasTotal)};
    const bool low = hasTotal && f > 0.9;
    figures.available = {kit::gigabytesText(static_cast<double>(free)), low ? Tone::red : Tone::green};
    figures.lowDiskSpace = low;
    return figures;
}

// The pressure text prints the unclamped ratio, so used above total reads over 100 percent while
// the bar stops at 1. Bar and pressure always share one tone.
MemoryFigures memoryFigures(quint64 total, quint64 used)
{
    MemoryFigures figures;
    figures.used = kit::fileSizeText(used) + QStringLiteral(" / ") + kit::fileSizeText(total);
    const double m = fraction(static_cast<double>(used), static_cast<double>(total)).value_or(0);
    const Tone tone = loadTone(m, total != 0);
    figures.bar = {std::clamp(m, 0.0, 1.0), tone};
    figures.pressure = {kit::percentText(m * 100), tone};
    return figures;
}

// Zero or a negative count yields an empty string, which the card treats as no badge.
QString hungBadge(qsizetype hungCount)
{
    return hungCount > 0 ? QString::number(hungCount) + QStringLiteral(" hung") : QString();
}

QString alertsBadge(qsizetype alertCount)
{
    return alertCount > 0 ? QString::number(alertCount) : QString();
}

// CPU value and tone use the reading with non-finite values replaced by 0, but the centre text is
// built from the raw reading. A reading of 65 gives value 0.65 and orange.
std::array<Gauge, 3> systemGauges(const SystemSnapshot &s)
{
    const double cpu = std::isfinite(s.cpuUsage) ? s.cpuUsage : 0;
    Gauge cpuGauge{QStringLiteral("CPU"), std::clamp(cpu / 100, 0.0, 1.0), kit::percentText(s.cpuUsage), cpuTone(cpu),
                   QString::number(s.cpuCoreCount) + QStringLiteral(" cores")};

    // A ratio of nothing, from a non-finite quotient, draws as an empty green-range gauge at 0.
    const double r = fraction(static_cast<double>(s.ramUsed), static_cast<double>(s.ramTotal)).value_or(0);
    Gauge ramGauge{QStringLiteral("RAM"), std::clamp(r, 0.0, 1.0), kit::percentText(r * 100),
                   loadTone(r, s.ramTotal != 0), kit::fileSizeText(s.ramUsed)};

    const double d = fraction(static_cast<double>(s.diskUsed), static_cast<double>(s.diskTotal)).value_or(0);
    Gauge diskGauge{QStringLiteral("Disk"), std::clamp(d, 0.0, 1.0), kit::percentText(d * 100),
                    loadTone(d, s.diskTotal > 0),
                    kit::gigabytesText(static_cast<double>(s.diskFree)) + QStringLiteral(" free")};
    return {cpuGauge, ramGauge, diskGauge};
}

StatusRow thermalRow(const SystemSnapshot &snapshot)
{
    const QString name = QStringLiteral("Thermal");
    switch (snapshot.thermalState) {
    case ThermalState::nominal:
        return {name, QStringLiteral("Normal"), Tone::green};
    case ThermalState::fair:
        return {name, QStringLiteral("Fair"), Tone::yellow};
    case ThermalState::serious:
        return {name, QStringLiteral("Serious"), Tone::orange};
    case ThermalState::critical:
        return {name, QStringLiteral("Critical"), Tone::red};
    }
    // Reached only for a thermal state outside the four named cases.
    return {name, QStringLiteral("Unknown"), Tone::gray};
}

StatusRow enforcementRow(bool paused, bool hasPolicy)
{
    const QString name = QStringLiteral("Enforcement");
    // Pause is tested first, so a paused machine without a policy still reads "Paused".
    if (paused) {
        return {name, QStringLiteral("Paused"), Tone::orange};
    }
    if (!hasPolicy) {
        return {name, QStringLiteral("No Policy"), Tone::secondary};
    }
    return {name, QStringLiteral("Running"), Tone::green};
}

StatusRow alertsRow(qsizetype activeAlerts)
{
    if (activeAlerts > 0) {
        return {QStringLiteral("Alerts"), QString::number(activeAlerts) + QStringLiteral(" active"), Tone::red};
    }
    return {QStringLiteral("Alerts"), QStringLiteral("None"), Tone::green};
}

std::optional<BatteryRow> batteryRow(const SystemSnapshot &snapshot)
{
    if (!snapshot.batteryLevel) {
        return std::nullopt;
    }
    const int level = *snapshot.batteryLevel;
    // 20 percent and above is primary and 19 or below is red. An unknown plug state counts as
    // unplugged.
    return BatteryRow{QString::number(level) + QLatin1Char('%'), level > 19 ? Tone::primary : Tone::red,
                      snapshot.isPluggedIn.value_or(false)};
}

QString checkInAccessibleLabel(ReportingHealth health)
{
    return QStringLiteral("This Computer check-in: ") + health.label();
}

QString figureAccessibleName(const QString &label, const QString &value)
{
    return value.isEmpty() ? label : label + QStringLiteral(": ") + value;
}

std::vector<AppRow> runningAppRows(const std::vector<AppSnapshot> &apps, const QDateTime &now)
{
    std::vector<AppRow> rows;
    rows.reserve(apps.size());
    // One row per snapshot, in the order given; nothing is sorted or filtered out.
    for (const AppSnapshot &app : apps) {
        AppRow row;
        row.bundleId = app.bundleId;
        row.name = app.name;
        row.responding = app.isResponding;
        row.cpu = {kit::percentText(app.cpuPercent), cpuTone(std::isfinite(app.cpuPercent) ? app.cpuPercent : 0)};
        // Whole megabytes, cut toward zero; a figure the monitor could not have measured reads "—".
        if (std::isfinite(app.memoryMB) && app.memoryMB >= 0 && app.memoryMB < 1e12) {
            // The cast cuts toward zero, so 512.9 reads "512MB". The upper bound checked above
            // keeps the value within qint64.
            row.ram = QString::number(static_cast<qint64>(app.memoryMB)) + QStringLiteral("MB");
        } else {
            row.ram = kit::noFigureText();
        }
        // With no uptime text from the snapshot, the column reads the no-figure text.
        row.up = app.uptimeText(now).value_or(kit::noFigureText());
        rows.push_back(std::move(row));
    }
    return rows;
}

AlertsList alertsList(const QList<VigilexAlert> &alerts)
{
    AlertsList list;
    // Takes the first four alerts as given, without sorting by severity. Any severity other than
    // critical gets the orange circle.
    for (qsizetype i = 0; i < alerts.size() && i < 4; ++i) {
        const VigilexAlert &alert = alerts[i];
        const bool critical = alert.severity == VigilexAlert::Severity::critical;
        list.rows.push_back(
            {alert.id.toString(QUuid::WithoutBraces),
             critical ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("exclamationmark.circle.fill"),
             critical ? Tone::red : Tone::orange, alert.title});
    }
    if (alerts.size() > 4) {
        // Seven alerts give four rows and "+3 more". Four or fewer leave the text empty.
        list.more = QStringLiteral("+%1 more").arg(alerts.size() - 4);
    }
    return list;
}

std::optional<std::vector<SummaryRow>> policySummary(const std::optional<DevicePolicy> &policy, bool paused,
                                                     const std::optional<QString> &pauseRemaining)
{
    // With no policy the caller gets nothing, not an empty row list.
    if (!policy) {
        return std::nullopt;
    }
    SummaryRow enforcement{QStringLiteral("Enforcement"), paused ? QStringLiteral("Paused") : QStringLiteral("Running"),
                           Tone::primary, paused ? Tone::orange : Tone::green, QString()};
    // The note is set only while paused and a remaining time is known. When running, no note is
    // shown.
    if (paused && pauseRemaining) {
        enforcement.note = QLatin1Char('(') + *pauseRemaining + QLatin1Char(')');
    }
    // Stays empty if the mode is none of the three handled cases.
    QString mode;
    switch (policy->updatePolicy.mode) {
    case UpdatePolicy::UpdateMode::adminApproved:
        mode = QStringLiteral("Admin Approved Only");
        break;
    case UpdatePolicy::UpdateMode::automatic:
        mode = QStringLiteral("Automatic");
        break;
    case UpdatePolicy::UpdateMode::localAllowed:
        mode = QStringLiteral("Local Allowed");
        break;
    }
    // Always five rows, in this fixed order. The enforcement row is the only one with a dot.
    return std::vector<SummaryRow>{
        {QStringLiteral("Active"), policy->name, Tone::primary, {}, {}},
        enforcement,
        {QStringLiteral("Keep-Alive"),
         QString::number(policy->keepAliveRules.size()) + QStringLiteral(" rules"),
         Tone::primary,
         {},
         {}},
        {QStringLiteral("App Restart"),
         QString::number(policy->appRestartRules.size()) + QStringLiteral(" rules"),
         Tone::primary,
         {},
         {}},
        {QStringLiteral("Updates"), mode, Tone::primary, {}, {}},
    };
}

std::vector<SummaryRow> updatesSummary(const UpdatesInput &input, const QDateTime &now)
{
    std::vector<SummaryRow> rows;
    const auto n = static_cast<qsizetype>(input.available.size());
    // The Available row is always present, even at zero, where it reads "0 updates" in green.
    rows.push_back({QStringLiteral("Available"),
                    counted(n, QStringLiteral("update")),
                    n > 0 ? Tone::orange : Tone::green,
                    {},
                    {}});
    // An update with no critical flag counts as not critical.
    const auto k = std::count_if(input.available.cbegin(), input.available.cend(),
                                 [](const AvailableUpdate &update) { return update.critical.value_or(false); });
    if (k > 0) {
        rows.push_back({QStringLiteral("Critical"), counted(k, QStringLiteral("update")), Tone::red, {}, {}});
    }
    // Shown only when a critical update is held by a pin.
    if (input.heldByPin) {
        rows.push_back(
            {QStringLiteral("Vigilex"),
             QStringLiteral("Critical v") + input.heldByPin->displayVersion() + QStringLiteral(" held by pin"),
             Tone::red,
             {},
             {}});
    }
    if (input.lastCheck) {
        rows.push_back(
            {QStringLiteral("Last Checked"), kit::relativeTimeText(*input.lastCheck, now), Tone::primary, {}, {}});
    }
    if (input.backups > 0) {
        rows.push_back(
            {QStringLiteral("Backups"), counted(input.backups, QStringLiteral("app")), Tone::primary, {}, {}});
    }
    return rows;
}

std::vector<SummaryRow> fleetSummary(qsizetype machines, std::optional<double> lastPolicySync, qsizetype offlineAlerts,
                                     const QDateTime &now)
{
    std::vector<SummaryRow> rows;
    rows.push_back({QStringLiteral("Machines"), QString::number(machines), Tone::primary, {}, {}});
    const double seconds = lastPolicySync.value_or(0);
    // An absent, zero, negative or non-finite value, or one of 1e13 or more, falls to "Never". The
    // bound keeps the millisecond product within qint64.
    if (std::isfinite(seconds) && seconds > 0 && seconds < 1e13) {
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC);
        // Age is negative for a past sync. Above -600 means synced under ten minutes ago or in the
        // future, so 300 seconds ago is green and 900 seconds ago is orange.
        const double age = static_cast<double>(now.msecsTo(date)) / 1000.0; // date minus now
        rows.push_back({QStringLiteral("Policy Sync"),
                        kit::relativeTimeText(date, now),
                        age > -600 ? Tone::green : Tone::orange,
                        {},
                        {}});
    } else {
        rows.push_back({QStringLiteral("Policy Sync"), QStringLiteral("Never"), Tone::secondary, {}, {}});
    }
    rows.push_back({QStringLiteral("Offline"),
                    QString::number(offlineAlerts),
                    offlineAlerts > 0 ? Tone::red : Tone::green,
                    {},
                    {}});
    return rows;
}

} // namespace vigilex::dashboard
