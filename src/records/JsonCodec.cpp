/*
 * Strict readers for the basic field types: each checks the JSON form, reports a mismatch through
 * `place.fail` with a short problem text, and otherwise converts the value.
 */
#include "records/JsonCodec.h"

namespace vigilex {

QString JsonCodec<QString>::decode(const QJsonValue &value, const JsonPlace &place)
{
    if (!value.isString()) {
        place.fail(QStringLiteral("expected a string"));
    }
    return value.toString();
}

qint64 JsonCodec<qint64>::decode(const QJsonValue &value, const JsonPlace &place)
{
    // wholeNumber takes 3 and 3.0 but refuses 3.5, non-numbers, and values outside the signed
    // 64-bit range.
    const auto n = wholeNumber(value);
    if (!n) {
        place.fail(QStringLiteral("expected a whole number in range"));
    }
    return *n;
}

double JsonCodec<double>::decode(const QJsonValue &value, const JsonPlace &place)
{
    const auto d = finiteNumber(value);
    if (!d) {
        place.fail(QStringLiteral("expected a finite number"));
    }
    return *d;
}

bool JsonCodec<bool>::decode(const QJsonValue &value, const JsonPlace &place)
{
    if (!value.isBool()) {
        place.fail(QStringLiteral("expected true or false"));
    }
    return value.toBool();
}

QUuid JsonCodec<QUuid>::decode(const QJsonValue &value, const JsonPlace &place)
{
    // The string check comes first, so a number here fails as "expected a string" before the UUID
    // form is tested.
    const auto id = parseUuid(JsonCodec<QString>::decode(value, place));
    if (!id) {
        place.fail(QStringLiteral("expected a UUID"));
    }
    return *id;
}

QDateTime JsonCodec<QDateTime>::decode(const QJsonValue &value, const JsonPlace &place)
{
    // Seconds since 2001-01-01 UTC: 60 reads as 00:01:00 that day, and magnitudes above 1e13 are
    // refused.
    const auto date = referenceDate(value);
    if (!date) {
        place.fail(QStringLiteral("expected a date (seconds since 2001) in range"));
    }
    return *date;
}

QStringList JsonCodec<QStringList>::decode(const QJsonValue &value, const JsonPlace &place)
{
    if (!value.isArray()) {
        place.fail(QStringLiteral("expected an array"));
    }
    const QJsonArray items = value.toArray();
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Each element gets its own indexed place, so a failure names the element's position.
        result.append(JsonCodec<QString>::decode(items.at(i), place.index(i)));
    }
    return result;
}

} // namespace vigilex
