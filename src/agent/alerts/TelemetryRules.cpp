/*
 * Turns one TelemetryReading into alerts by checking seven rules in a fixed order against
 * AlertThresholds, and supplies the alerttext helpers that format numbers for alert texts. Every
 * rule appends through one lambda that stamps the time and serial, and each alert gets a fresh id.
 * A reading can therefore raise several alerts at once, including one per hung application.
 * Nothing here compares with earlier readings or with active alerts.
 */
#include "agent/alerts/TelemetryRules.h"

#include <cmath>

namespace vigilex {

namespace alerttext {

QString wholeNumber(double value)
{
    // Truncates toward zero, so -3.7 gives -3 and 93.4 gives 93.
    const double whole = std::trunc(value);
    // Within ±2^53 every whole double converts exactly; beyond it the text is written from the double.
    if (std::abs(whole) < 9007199254740992.0) {
        return QString::number(static_cast<qint64>(whole));
    }
    // Fixed notation with no decimals keeps huge values out of exponent form.
    return QString::number(whole, 'f', 0);
}

QString wholePercent(double fraction)
{
    return wholeNumber(fraction * 100.0);
}

QString size(double bytes)
{
    // 3,221,225,472 bytes / 2^30 = 3.0, written "3.0 GB".
    return QString::asprintf("%.1f GB", bytes / 1073741824.0);
}

} // namespace alerttext

namespace {

using Severity = VigilexAlert::Severity;
using Category = VigilexAlert::Category;
using Thermal = TelemetryReading::ThermalState;

// The spaced em dash that joins the two parts of a message.
const QString kDash = QStringLiteral(" \u2014 ");

} // namespace

QList<VigilexAlert> telemetryAlerts(const TelemetryReading &reading, const AlertThresholds &thresholds,
                                    const QString &serial, const QDateTime &now)
{
    using namespace alerttext;
    QList<VigilexAlert> alerts;
    // Captures by reference and appends a copy to `alerts`. The default-constructed VigilexAlert
    // supplies the new id.
    auto add = [&](Severity severity, Category category, QString title, QString message) {
        VigilexAlert alert;
        alert.timestamp = now;
        alert.severity = severity;
        alert.category = category;
        alert.title = std::move(title);
        alert.message = std::move(message);
        alert.serial = serial;
        alerts.append(alert);
    };

    // 1. Disk.
    const double disk =
        reading.diskTotal >= 1 ? static_cast<double>(reading.diskUsed) / static_cast<double>(reading.diskTotal) : 0.0;
    // A zero total gives a fraction of 0, which passes neither limit, so no disk alert appears
    // before the first measurement. The critical limit is checked first, so at most one disk alert
    // fires. Example: 850 of 1000 GB is 0.85, above 0.80 but not above 0.90, so a warning.
    if (disk > thresholds.diskPercentCritical) {
        add(Severity::critical, Category::disk, QStringLiteral("Disk Almost Full"),
            QStringLiteral("Storage is %1% full (%2 free of %3)")
                .arg(wholePercent(disk), size(double(reading.diskFree)), size(double(reading.diskTotal))));
    } else if (disk > thresholds.diskPercentWarning) {
        add(Severity::warning, Category::disk, QStringLiteral("Disk Space Low"),
            QStringLiteral("Storage is %1% full (%2 free)").arg(wholePercent(disk), size(double(reading.diskFree))));
    }

    // 2. Memory.
    const double ram =
        reading.ramTotal != 0 ? static_cast<double>(reading.ramUsed) / static_cast<double>(reading.ramTotal) : 0.0;
    // Same pattern for RAM. Example: 15.5 of 16 GB is 0.969, above the default 0.95, so the title
    // reads "Sustained Memory Usage 96%".
    if (ram > thresholds.ramPercentCritical) {
        add(Severity::critical, Category::memory, QStringLiteral("Sustained Memory Usage %1%").arg(wholePercent(ram)),
            QStringLiteral("RAM pressure is critical") + kDash +
                QStringLiteral("%1 of %2 used").arg(size(double(reading.ramUsed)), size(double(reading.ramTotal))));
    } else if (ram > thresholds.ramPercentWarning) {
        add(Severity::warning, Category::memory, QStringLiteral("High Memory Usage"),
            QStringLiteral("RAM at %1%").arg(wholePercent(ram)) + kDash +
                QStringLiteral("%1 of %2").arg(size(double(reading.ramUsed)), size(double(reading.ramTotal))));
    }

    // 3. CPU (no critical level).
    if (std::isfinite(reading.cpuUsage) && reading.cpuUsage > thresholds.cpuSustainedPercent) {
        // cpuUsage is compared as a percentage, unlike disk and RAM. A NaN fails isfinite and
        // raises nothing.
        add(Severity::warning, Category::cpu, QStringLiteral("High CPU Usage"),
            QStringLiteral("CPU at %1% across %2 cores")
                .arg(wholeNumber(reading.cpuUsage), QString::number(reading.cpuCoreCount)));
    }

    // 4. Thermal.
    if (thresholds.thermalSerious) {
        // Serious gives a warning and critical gives a critical alert. Nominal and any other state
        // raise nothing. The single thermalSerious flag switches both levels.
        if (reading.thermalState == Thermal::serious) {
            add(Severity::warning, Category::thermal, QStringLiteral("Serious Thermal Warning"),
                QStringLiteral("Machine is running hot") + kDash + QStringLiteral("performance may be reduced"));
        } else if (reading.thermalState == Thermal::critical) {
            add(Severity::critical, Category::thermal, QStringLiteral("Critical Thermal State"),
                QStringLiteral("Machine is thermal throttling") + kDash +
                    QStringLiteral("performance severely degraded"));
        }
    }

    // 5. Hung applications, each its own alert.
    if (thresholds.hungAppDetection) {
        for (const TelemetryReading::App &app : reading.apps) {
            // A responding app, or one whose memory is not finite, is skipped. Two hung instances
            // of one app raise two alerts.
            if (app.isResponding || !std::isfinite(app.memoryMB)) {
                continue;
            }
            add(Severity::critical, Category::appHung, app.name + QStringLiteral(" Not Responding"),
                QStringLiteral("%1 (PID %2) is hung").arg(app.name, QString::number(app.pid)) + kDash +
                    QStringLiteral("using %1MB RAM").arg(wholeNumber(app.memoryMB)));
        }
    }

    // 6. Uptime, in whole days.
    if (std::isfinite(reading.uptimeSeconds)) {
        // Truncated before the comparison, so 6.9 days (596,160 s) does not reach the default of
        // 7.
        const double days = std::trunc(reading.uptimeSeconds / 86400.0);
        if (days >= thresholds.uptimeDaysWarning) {
            add(Severity::info, Category::uptime, QStringLiteral("Extended Uptime"),
                QStringLiteral("Machine has been running for %1 days without a restart").arg(wholeNumber(days)));
        }
    }

    // 7. Battery: known, below 10 % and known to be on battery power.
    if (reading.batteryLevel && *reading.batteryLevel < 10 && reading.isPluggedIn == false) {
        // `== false` holds only for a known false. An unknown power source (nullopt) raises
        // nothing.
        add(Severity::critical, Category::battery, QStringLiteral("Battery Critical"),
            QStringLiteral("Battery at %1% and not plugged in").arg(*reading.batteryLevel));
    }

    return alerts;
}

} // namespace vigilex
