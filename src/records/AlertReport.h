#pragma once

// Alerts on the fleet wire: the report an agent sends for one alert ("device_alert"), and the fleet alert the
// console reads back ("fleet_alerts"), which is that report as the server stores it with the server's own
// fields added. Both are declared here once.

#include "records/JsonKit.h"
#include "records/ServerTime.h"

#include <cmath>
#include <span>

namespace vigilex {

enum class AlertSeverity { info, warning, critical };
enum class AlertCategory { disk, memory, cpu, thermal, appHung, uptime, battery, offline, network };

inline std::span<const RawValue<AlertSeverity>> rawValues(AlertSeverity)
{
    using S = AlertSeverity;
    static constexpr RawValue<S> table[] = {
        {S::info, "info"},
        {S::warning, "warning"},
        {S::critical, "critical"},
    };
    return table;
}

inline std::span<const RawValue<AlertCategory>> rawValues(AlertCategory)
{
    using C = AlertCategory;
    static constexpr RawValue<C> table[] = {
        {C::disk, "disk"},       {C::memory, "memory"},    {C::cpu, "cpu"},
        {C::thermal, "thermal"}, {C::appHung, "app_hung"}, {C::uptime, "uptime"},
        {C::battery, "battery"}, {C::offline, "offline"},  {C::network, "network"},
    };
    return table;
}

// A severity field: written as its raw value; read leniently: anything but a known raw value is info.
struct LenientSeverity
{
    AlertSeverity decode(const QJsonValue &value, const JsonPlace &) const
    {
        return value.isString() ? fromRawValue<AlertSeverity>(value.toString()).value_or(AlertSeverity::info)
                                : AlertSeverity::info;
    }
    QJsonValue encode(AlertSeverity value, KeyStyle) const { return rawValue(value); }
};

// The report of one alert as the agent sends it. Every field is read leniently, as the fleet's alert list
// needs (a value that is missing or of another type takes the default, nothing fails): the category is kept
// as text, since the server's list may hold categories this program does not know.
struct AlertReport
{
    QString serial;
    AlertSeverity severity = AlertSeverity::info;
    QString category; // an AlertCategory raw value when this program wrote it
    QString title = QStringLiteral("Alert");
    QString message;
    // When the alert was raised, an internet date-time; the agent gives it in whole seconds (a record read
    // with a fraction writes it back).
    std::optional<QDateTime> timestamp;
    // The fleet account of the sending machine, when one is set (even an empty text).
    std::optional<QString> photographer;

    // The category, when the text is one this program knows.
    std::optional<AlertCategory> knownCategory() const { return fromRawValue<AlertCategory>(category); }

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io.custom("serial", self.serial, LenientText{});
        io.custom("severity", self.severity, LenientSeverity{});
        io.custom("category", self.category, LenientText{});
        io.custom("title", self.title, LenientText{QStringLiteral("Alert")});
        io.custom("message", self.message, LenientText{});
        io.custom("timestamp", self.timestamp, InternetTimeField{Fraction::KeepMilliseconds, TypeRule::Lenient});
        io.custom("photographer", self.photographer, LenientOptionalText{});
    }
    VIGILEX_RECORD_CODING(AlertReport)
};

// An acknowledgement flag as the server writes it (1 or 0): read as acknowledged when it is a JSON whole
// number other than 0, however large, true, or a text holding a decimal whole number other than 0 that fits
// 64 bits (an optional sign, digits only). Anything else — a fraction, false, null, another text — reads as
// not acknowledged.
struct AcknowledgedFlag
{
    bool decode(const QJsonValue &value, const JsonPlace &) const
    {
        if (value.isDouble()) {
            const std::optional<double> number = finiteNumber(value);
            return number && std::trunc(*number) == *number && *number != 0.0;
        }
        return lenientInteger(value, true).value_or(0) != 0;
    }
    QJsonValue encode(bool value, KeyStyle) const { return value ? 1 : 0; }
};

// One alert of the fleet as the server lists it: the agent's report plus the server's fields. Read
// leniently; no alert is ever refused.
struct FleetAlert : AlertReport
{
    // The server's id of the alert: a whole number, or a text holding one; 0 when missing or unreadable.
    qint64 id = 0;
    // The server's time of receipt, shown as it is (see parseServerTime to read it).
    QString createdAt;
    bool acknowledged = false;
    std::optional<QString> acknowledgedBy;
    std::optional<QString> acknowledgedAt;
    // The application the alert concerns, when the reporter named one.
    std::optional<QString> bundleId;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io.custom("id", self.id, LenientInteger{});
        AlertReport::fields(io, self);
        io.custom("createdAt", self.createdAt, LenientText{});
        io.custom("acknowledged", self.acknowledged, AcknowledgedFlag{});
        io.custom("acknowledgedBy", self.acknowledgedBy, LenientOptionalText{});
        io.custom("acknowledgedAt", self.acknowledgedAt, LenientOptionalText{});
        io.custom("bundleId", self.bundleId, LenientOptionalText{});
    }
    VIGILEX_RECORD_CODING(FleetAlert)
};

} // namespace vigilex
