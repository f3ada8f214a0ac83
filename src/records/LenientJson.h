#pragma once

// Lenient readers of the fleet server's loosely typed fields, and their codecs for FieldDecoder::custom.

#include "records/JsonValues.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vigilex {

// A double from a JSON number, or from a JSON string whose whole text is a floating-point number (optional
// sign, digits with optional point and exponent, or a hexadecimal floating form; no white space). Values
// that are not finite, or texts out of range, count as unreadable.
std::optional<double> lenientDouble(const QJsonValue &value);
// A whole number from a JSON number within the 64-bit range, or from a JSON string of an optional sign and
// ASCII digits that fits in 64 bits. With `flagsAsNumbers`, JSON true and false read as 1 and 0.
std::optional<qint64> lenientInteger(const QJsonValue &value, bool flagsAsNumbers = false);
// A flag: JSON true/false; a whole number (true unless 0); a string (true only for exactly "1"); else false.
bool lenientFlag(const QJsonValue &value);
// Text: missing or null gives nullopt; a string as it is; another type fails.
std::optional<QString> optionalText(const QJsonValue &value, const JsonPlace &place);

// Codecs for `FieldDecoder::custom`.
struct LenientNumber // double, unreadable -> 0
{
    double decode(const QJsonValue &value, const JsonPlace &) const { return lenientDouble(value).value_or(0.0); }
    QJsonValue encode(double value, KeyStyle) const { return value; }
};
struct LenientOptionalNumber // optional double, unreadable -> none
{
    std::optional<double> decode(const QJsonValue &value, const JsonPlace &) const { return lenientDouble(value); }
    QJsonValue encode(const std::optional<double> &value, KeyStyle) const
    {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
    }
};
struct LenientInteger // qint64, unreadable -> 0
{
    qint64 decode(const QJsonValue &value, const JsonPlace &) const { return lenientInteger(value).value_or(0); }
    QJsonValue encode(qint64 value, KeyStyle) const { return value; }
};
struct LenientOptionalInteger // optional qint64, unreadable -> none
{
    bool flagsAsNumbers = false;
    std::optional<qint64> decode(const QJsonValue &value, const JsonPlace &) const
    {
        return lenientInteger(value, flagsAsNumbers);
    }
    QJsonValue encode(const std::optional<qint64> &value, KeyStyle) const
    {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
    }
};
struct LenientFlag // bool, unreadable -> false
{
    bool decode(const QJsonValue &value, const JsonPlace &) const { return lenientFlag(value); }
    QJsonValue encode(bool value, KeyStyle) const { return value; }
};
struct TextOr // text, missing or null -> the fallback; another type fails
{
    QString fallback;
    QString decode(const QJsonValue &value, const JsonPlace &place) const
    {
        return optionalText(value, place).value_or(fallback);
    }
    QJsonValue encode(const QString &value, KeyStyle) const { return value; }
};

struct LenientText // text; missing, null or another JSON type -> the fallback (never fails)
{
    QString fallback;
    QString decode(const QJsonValue &value, const JsonPlace &) const
    {
        return value.isString() ? value.toString() : fallback;
    }
    QJsonValue encode(const QString &value, KeyStyle) const { return value; }
};
struct LenientOptionalText // optional text; missing, null or another JSON type -> none (never fails)
{
    std::optional<QString> decode(const QJsonValue &value, const JsonPlace &) const
    {
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    QJsonValue encode(const std::optional<QString> &value, KeyStyle) const
    {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Undefined);
    }
};

} // namespace vigilex
