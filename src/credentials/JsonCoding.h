#pragma once

// Strict JSON field readers shared by the package's records (internal).

#include "credentials/CredentialSet.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace morvane::detail {

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
inline constexpr qint64 kReferenceEpochMs = 978'307'200'000LL;

double referenceSeconds(const QDateTime &date);
// Nothing when `seconds` is not finite or leaves the range of dates.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

QString requiredString(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
qint64 requiredInteger(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
bool requiredBool(const QJsonObject &object, const QString &key);
std::optional<QDateTime> optionalDate(const QJsonObject &object, const QString &key);
// A whole number within the signed 64-bit range, else nothing.
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace morvane::detail
