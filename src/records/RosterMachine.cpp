#include "records/RosterMachine.h"

#include <QTimeZone>

namespace vigilex {

std::optional<QString> RosterMachine::NonEmptyText::decode(const QJsonValue &value, const JsonPlace &place) const
{
    std::optional<QString> text = optionalText(value, place);
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QJsonValue RosterMachine::NonEmptyText::encode(const std::optional<QString> &value, KeyStyle) const
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
}

std::optional<QDateTime> RosterMachine::ISODateTime::decode(const QJsonValue &value, const JsonPlace &place) const
{
    const std::optional<QString> text = optionalText(value, place);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

QJsonValue RosterMachine::ISODateTime::encode(const std::optional<QDateTime> &value, KeyStyle) const
{
    if (!value) {
        return QJsonValue(QJsonValue::Undefined);
    }
    // Milliseconds are written when there are any, so that what was read writes back unchanged.
    const QDateTime utc = value->toUTC();
    return utc.toString(utc.time().msec() != 0 ? Qt::ISODateWithMs : Qt::ISODate);
}

} // namespace vigilex
