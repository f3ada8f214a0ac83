/*
 * Turns the JSON texts a telemetry snapshot carries into lists, and formats uptime and connection
 * for display. decodeLists reads the text fields, so it gives lists only for texts already set. A
 * text that does not parse leaves its list empty and does not fail.
 */
#include "records/DeviceStatusRecords.h"

#include <QJsonDocument>

namespace vigilex {

namespace {

std::optional<QJsonArray> arrayFromJsonText(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Either a parse error or a document that is not an array, such as an object, gives none.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return std::nullopt;
    }
    return doc.array();
}

} // namespace

std::optional<QStringList> stringListFromJsonText(const QString &text)
{
    const auto array = arrayFromJsonText(text);
    if (!array) {
        return std::nullopt;
    }
    QStringList result;
    for (const QJsonValue &item : *array) {
        // A single non-text element throws away the whole list, not just that element.
        if (!item.isString()) {
            return std::nullopt;
        }
        result.append(item.toString());
    }
    return result;
}

void DeviceTelemetrySnapshot::decodeLists()
{
    decodedHungApps = stringListFromJsonText(hungApps).value_or(QStringList());
    decodedRunningApps = stringListFromJsonText(runningApps).value_or(QStringList());
    decodedNetworkMounts = stringListFromJsonText(networkMounts).value_or(QStringList());
    // Cleared first so that when the text does not parse, no interfaces from an earlier decode
    // remain.
    decodedNetworkInterfaces.clear();
    if (const auto array = arrayFromJsonText(networkInterfaces)) {
        try {
            // The elements' keys are the agent's own snake_case keys in either style.
            decodedNetworkInterfaces = decodeList<DecodedNetworkInterface>(*array, KeyStyle::Wire);
        } catch (const DecodingError &) {
            // One element that fails to decode leaves the whole interface list empty.
            decodedNetworkInterfaces.clear();
        }
    }
}

QString DeviceTelemetrySnapshot::uptimeText() const
{
    const qint64 s = uptimeSeconds;
    // Example: 3 700 s shows "1h 1m", and 90 061 s shows "1d 1h".
    if (s < 86400) {
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    }
    return QStringLiteral("%1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
}

QString DeviceTelemetrySnapshot::connectionLabel() const
{
    // An empty SSID does not count as Wi-Fi and falls through to the interface name checks.
    if (wifiSSID && !wifiSSID->isEmpty()) {
        return QStringLiteral("Wi-Fi (") + *wifiSSID + QLatin1Char(')');
    }
    if (primaryInterface.startsWith(QLatin1String("en"))) {
        return QStringLiteral("Ethernet");
    }
    if (primaryInterface.startsWith(QLatin1String("bridge"))) {
        return QStringLiteral("Bridge");
    }
    if (!primaryInterface.isEmpty()) {
        return primaryInterface;
    }
    return QStringLiteral("No network");
}

} // namespace vigilex
