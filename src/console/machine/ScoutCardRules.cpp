/*
 * Pure functions that turn one telemetry snapshot into the texts, values and tones the three scout
 * cards show; nothing here touches widgets or keeps state. Gauge tiles pick their tones by strict
 * thresholds, rows come back in fixed orders, and absent data comes back as an empty list or
 * nullopt so the cards can hide it.
 */
#include "console/machine/ScoutCardRules.h"

#include "console/kit/CapitalisedWords.h"
#include "console/machine/NetworkEvents.h"
#include "console/roster/KnownAppCatalogue.h"

namespace vigilex::scoutcards {

namespace {

// Strict comparisons: with redAbove 0.9, a fraction of exactly 0.9 is orange and 0.91 is red.
Tone usageTone(double fraction, double orangeAbove, double redAbove)
{
    if (fraction > redAbove) {
        return Tone::red;
    }
    return fraction > orangeAbove ? Tone::orange : Tone::green;
}

QString percentText(double percent)
{
    // Rounds to a whole number, for example 37.6 gives "38%"; tones are judged on the unrounded
    // value.
    return QString::asprintf("%.0f%%", percent);
}

// With a total of zero or less, the division is skipped, so the fraction stays 0, the tone green
// and the text "0%". For 12.3 of 16 GB the fraction is about 0.769, which is above 0.75 and not
// above 0.9, so the tile is orange and reads "77%".
GaugeTile shareTile(const QString &title, double used, double total, QString caption)
{
    GaugeTile tile{title, 0, {}, Tone::green, std::move(caption)};
    if (total > 0) {
        tile.fraction = used / total;
        tile.tone = usageTone(tile.fraction, 0.75, 0.9);
    }
    tile.percentText = percentText(tile.fraction * 100);
    return tile;
}

} // namespace

std::vector<GaugeTile> gaugeTiles(const DeviceTelemetrySnapshot &s)
{
    std::vector<GaugeTile> tiles;
    // CPU usage comes as a percent: it is divided by 100 for the ring, while its thresholds of 50
    // and 80 compare the raw percent. For example, 85 gives a fraction of 0.85 and a red tile.
    tiles.push_back(GaugeTile{QStringLiteral("CPU"), s.cpuUsage / 100, percentText(s.cpuUsage),
                              usageTone(s.cpuUsage, 50, 80), QString::number(s.cpuCores) + QStringLiteral(" cores")});
    tiles.push_back(shareTile(QStringLiteral("RAM"), s.ramUsedGb, s.ramTotalGb,
                              QString::asprintf("%.1f / %.1f GB", s.ramUsedGb, s.ramTotalGb)));
    tiles.push_back(shareTile(QStringLiteral("Disk"), s.diskUsedGb, s.diskTotalGb,
                              QString::asprintf("%.0f GB free", s.diskFreeGb)));
    return tiles;
}

QString systemVersionLabel()
{
    return QStringLiteral("System");
}

std::vector<ValueRow> systemRows(const DeviceTelemetrySnapshot &s)
{
    return {
        {QStringLiteral("Model"), s.model, Tone::primary},
        {systemVersionLabel(), s.osVersion, Tone::primary},
        {QStringLiteral("Uptime"), s.uptimeText(), Tone::primary},
        {QStringLiteral("Thermal"), kit::capitalisedWords(s.thermalState), thermalTone(s.thermalState)},
    };
}

Tone thermalTone(const QString &thermalState)
{
    // Exact, case-sensitive matches, so "Nominal" falls through to orange.
    if (thermalState == QLatin1String("nominal") || thermalState == QLatin1String("normal")) {
        return Tone::green;
    }
    return thermalState == QLatin1String("critical") ? Tone::red : Tone::orange;
}

std::optional<BatteryRow> batteryRow(const DeviceTelemetrySnapshot &s)
{
    if (!s.batteryLevel) {
        return std::nullopt;
    }
    // Levels of 20 and above are primary and 19 or below are red; only an isPluggedIn value equal
    // to 1 shows the bolt.
    return BatteryRow{QString::number(*s.batteryLevel) + QLatin1Char('%'),
                      *s.batteryLevel > 19 ? Tone::primary : Tone::red, s.isPluggedIn == 1};
}

QString updatedText(const DeviceTelemetrySnapshot &s, const QDateTime &now)
{
    return QStringLiteral("Updated ") + telemetryRelativeTimeText(s.createdAt, now);
}

std::vector<ValueRow> networkRows(const DeviceTelemetrySnapshot &s)
{
    std::vector<ValueRow> rows;
    // Without a primary address the result is empty, even if interfaces or mounts were reported.
    if (s.localIP.isEmpty()) {
        return rows;
    }
    rows.push_back({QStringLiteral("Connection"), s.connectionLabel(), Tone::primary});
    rows.push_back({QStringLiteral("Primary IP"), s.localIP, Tone::primary});
    rows.push_back({QStringLiteral("Interface"), s.primaryInterface, Tone::primary});
    for (const DecodedNetworkInterface &interface : s.decodedNetworkInterfaces) {
        if (!interface.is_active) {
            continue;
        }
        // The SSID is added only for a type of exactly "Wi-Fi" when an SSID is present. For
        // example, interface en0 on network Office gives the label "  en0" and a value starting
        // "Wi-Fi (Office) — " followed by its address.
        const QString kind = interface.type == QLatin1String("Wi-Fi") && s.wifiSSID
                                 ? QStringLiteral("Wi-Fi (") + *s.wifiSSID + QLatin1Char(')')
                                 : interface.type;
        rows.push_back({QStringLiteral("  ") + interface.name, kind + QStringLiteral(" \u2014 ") + interface.ip_address,
                        Tone::primary});
    }
    if (!s.decodedNetworkMounts.isEmpty()) {
        rows.push_back({QStringLiteral("Mounts"), s.decodedNetworkMounts.join(QStringLiteral(", ")), Tone::primary});
    }
    return rows;
}

QString noNetworkDataText()
{
    return QStringLiteral("No network data available");
}

AppScout appScout(const DeviceTelemetrySnapshot &s)
{
    AppScout scout;
    if (!s.foregroundApp.isEmpty()) {
        scout.activeApp = s.foregroundApp;
        // A URL is kept only alongside a front app, and never when it is empty.
        if (s.browserURL && !s.browserURL->isEmpty()) {
            scout.browserURL = s.browserURL;
        }
    }
    if (!s.decodedHungApps.isEmpty()) {
        scout.hungText = QStringLiteral("Hung: ") + s.decodedHungApps.join(QStringLiteral(", "));
    }
    if (!s.decodedRunningApps.isEmpty()) {
        scout.runningCount = QString::number(s.decodedRunningApps.size());
        scout.running.reserve(static_cast<size_t>(s.decodedRunningApps.size()));
        for (const QString &entry : s.decodedRunningApps) {
            // Each entry becomes its own row, duplicates included, and the count above uses the
            // same list's size.
            scout.running.push_back({KnownAppCatalogue::nameFromBundleId(entry), entry});
        }
    }
    // The empty line shows only when none of the three blocks has anything to show; an empty
    // running list leaves runningCount unset.
    scout.showEmpty = !scout.activeApp && !scout.hungText && !scout.runningCount;
    return scout;
}

QString noAppActivityText()
{
    return QStringLiteral("No app activity data available");
}

} // namespace vigilex::scoutcards
