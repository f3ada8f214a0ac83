/*
 * Reads a roster text so that an empty string counts as none, and writes none as an absent key.
 */
#include "records/RosterMachine.h"

namespace vigilex {

std::optional<QString> RosterMachine::NonEmptyText::decode(const QJsonValue &value, const JsonPlace &place) const
{
    std::optional<QString> text = optionalText(value, place);
    // An empty string joins the missing and null cases as none.
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QJsonValue RosterMachine::NonEmptyText::encode(const std::optional<QString> &value, KeyStyle) const
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
}

} // namespace vigilex
