#pragma once

// The value forms every record shares: the two key styles, dates since 2001, UUID text, checked numbers,
// and the error a failed read throws with the key path it failed at.

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <stdexcept>

namespace vigilex {

// The two key forms of every record: file form uses the property name ("restartSchedule"), wire form the
// snake_case of it ("restart_schedule").
enum class KeyStyle { File, Wire };

// "maxMemoryMB" -> "max_memory_mb", "restartSchedule" -> "restart_schedule", "URLString" -> "url_string".
// An underscore goes before a capital that follows a lower-case letter or digit, and before the last
// capital of a run of capitals that is followed by a lower-case letter.
QString snakeCaseKey(const QString &propertyName);

// Dates on disk and on the wire: seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);
// The same for a JSON value: none unless it is a finite number within +-1e13 seconds (about 300,000 years),
// so that no conversion overflows.
std::optional<QDateTime> referenceDate(const QJsonValue &value);
// Moments kept in the settings: seconds since 1970-01-01 00:00:00 UTC.
double secondsSince1970(const QDateTime &date);

// UUIDs as 36 upper-case characters; parsing accepts either case, with or without braces refused.
QString uuidText(const QUuid &uuid);
std::optional<QUuid> parseUuid(const QString &text);

// Checks a JSON number is a whole number within the signed 64-bit range before converting it.
std::optional<qint64> wholeNumber(const QJsonValue &value);
// A finite JSON number.
std::optional<double> finiteNumber(const QJsonValue &value);

// A decoding failure naming the failing key (the path inside nested records, e.g. "rules[2].window.start").
class DecodingError : public std::runtime_error
{
public:
    DecodingError(QString key, const QString &problem);
    const QString &key() const { return m_key; }
    const QString &problem() const { return m_problem; }

private:
    QString m_key;
    QString m_problem;
};

// Where a value being read sits: the key style and the key path named by errors.
struct JsonPlace
{
    KeyStyle style = KeyStyle::File;
    QString path;

    JsonPlace key(const QString &name) const { return {style, path.isEmpty() ? name : path + QLatin1Char('.') + name}; }
    JsonPlace index(qsizetype i) const
    {
        return {style, path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')};
    }
    [[noreturn]] void fail(const QString &problem) const { throw DecodingError(path, problem); }
};

} // namespace vigilex
