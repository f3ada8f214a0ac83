/*
 * Maps thermal state text to the enum, accepting the platform alias "nominal" beside the table,
 * and gives the field's fallback when the value is absent or unknown.
 */
#include "records/ThermalStateText.h"

#include "records/LenientJson.h"

namespace vigilex {

std::optional<ThermalState> thermalStateFromText(const QString &text)
{
    if (text == QLatin1String("nominal")) {
        return ThermalState::nominal;
    }
    return fromRawValue<ThermalState>(text);
}

ThermalState ThermalStateField::decode(const QJsonValue &value, const JsonPlace &place) const
{
    const std::optional<QString> text = optionalText(value, place);
    return text ? thermalStateFromText(*text).value_or(fallback) : fallback;
}

} // namespace vigilex
