#pragma once

// The one text table of the thermal state: "normal", "fair", "serious", "critical" on the wire and in
// records. Reading also accepts "nominal", the platform's own name of the coolest state.

#include "platform/ThermalState.h"
#include "records/JsonValues.h"
#include "records/RawValue.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <span>

namespace vigilex {

inline std::span<const RawValue<ThermalState>> rawValues(ThermalState)
{
    static constexpr RawValue<ThermalState> table[] = {
        {ThermalState::nominal, "normal"},
        {ThermalState::fair, "fair"},
        {ThermalState::serious, "serious"},
        {ThermalState::critical, "critical"},
    };
    return table;
}

// The state a text names: one of the table's texts or "nominal"; none for any other text (the comparison
// is exact, letter case included).
std::optional<ThermalState> thermalStateFromText(const QString &text);

// A thermal state field of a record: written as its text; read from a text of the table or an alias,
// where missing, null or an unknown text gives `fallback` and another JSON type fails the record.
struct ThermalStateField
{
    ThermalState fallback = ThermalState::nominal;
    ThermalState decode(const QJsonValue &value, const JsonPlace &place) const;
    QJsonValue encode(ThermalState value, KeyStyle) const { return rawValue(value); }
};

} // namespace vigilex
