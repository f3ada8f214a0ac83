/*
 * Reads single fields from a JSON object with strict types, and converts dates to and from seconds
 * counted from kReferenceEpochMs. The optional readers return nullopt for a missing or null key
 * and throw CredentialDecodingError for a wrong type. The required readers go through required, so
 * a missing key and a null value both become a "missing" error.
 */
#include "credentials/JsonCoding.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace morvane::detail {

namespace {

[[noreturn]] void fail(const QString &key, const QString &what)
{
    // Example message: "name": missing.
    throw CredentialDecodingError(QStringLiteral("\"%1\": %2").arg(key, what));
}

// A value that must be present: missing and null are errors.
template<typename T> T required(const QString &key, std::optional<T> value)
{
    if (!value) {
        fail(key, QStringLiteral("missing"));
    }
    return *std::move(value);
}

} // namespace

double referenceSeconds(const QDateTime &date)
{
    // Example: a date 1500 ms after the reference epoch gives 1.5.
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Keep well inside what QDateTime and a 64-bit millisecond count can hold (about ±285 million years).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond and returns a UTC date, so 1.5 gives the reference epoch
    // plus 1500 ms.
    const qint64 ms = qint64(std::llround(seconds * 1000.0)) + kReferenceEpochMs;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // -2^63 is representable, 2^63 is not.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        return std::nullopt;
    }
    // Integers parsed from text are kept exactly; the double is the fallback for computed values.
    return value.toInteger(qint64(d));
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // An empty string is returned as a present value, not as nullopt.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, QStringLiteral("expected a string"));
    }
    return value.toString();
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    return required(key, optionalString(object, key));
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    const std::optional<qint64> number = wholeNumber(value);
    if (!number) {
        fail(key, QStringLiteral("expected a 64-bit integer"));
    }
    return number;
}

qint64 requiredInteger(const QJsonObject &object, const QString &key)
{
    return required(key, optionalInteger(object, key));
}

bool requiredBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing or null Boolean throws just as a wrongly typed one does, since there is no
    // optional Boolean reader.
    if (value.isUndefined() || value.isNull()) {
        fail(key, QStringLiteral("missing"));
    }
    if (!value.isBool()) {
        fail(key, QStringLiteral("expected a Boolean"));
    }
    return value.toBool();
}

std::optional<QDateTime> optionalDate(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    // A numeric string such as "12" is a type error, because only JSON numbers are accepted.
    if (!value.isDouble()) {
        fail(key, QStringLiteral("expected a number of seconds"));
    }
    const std::optional<QDateTime> date = dateFromReferenceSeconds(value.toDouble());
    // Finite numbers beyond ±9e15 seconds end up here, for example 1e16.
    if (!date) {
        fail(key, QStringLiteral("date out of range"));
    }
    return date;
}

} // namespace morvane::detail
