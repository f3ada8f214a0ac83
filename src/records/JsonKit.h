#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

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

// Reads the fields of one JSON object. Field names are given as property names; the reader maps them to
// the object's key style. Strict readers throw DecodingError; lenient readers return a fallback.
// A key that is missing or JSON null counts as absent.
class JsonReader
{
public:
    JsonReader(QJsonObject object, KeyStyle style, QString path = {});

    KeyStyle style() const { return m_style; }
    const QJsonObject &object() const { return m_object; }
    QString keyFor(const QString &property) const;
    bool has(const QString &property) const;
    QJsonValue raw(const QString &property) const;

    // Strict: the key must be present with the right type.
    QString string(const QString &property) const;
    qint64 integer(const QString &property) const;
    double number(const QString &property) const;
    bool boolean(const QString &property) const;
    QUuid uuid(const QString &property) const;
    QDateTime date(const QString &property) const;
    QJsonObject objectValue(const QString &property) const;
    QJsonArray array(const QString &property) const;

    // Optional: absent (missing or null) gives nullopt; a present value of the wrong type throws.
    std::optional<QString> optString(const QString &property) const;
    std::optional<qint64> optInteger(const QString &property) const;
    std::optional<double> optNumber(const QString &property) const;
    std::optional<bool> optBoolean(const QString &property) const;
    std::optional<QUuid> optUuid(const QString &property) const;
    std::optional<QDateTime> optDate(const QString &property) const;

    // Nested records: `decode` reads one element with a reader for that object.
    template<typename T>
    T record(const QString &property, const std::function<T(const JsonReader &)> &decode) const
    {
        return decode(nested(objectValue(property), property));
    }
    template<typename T>
    std::optional<T> optRecord(const QString &property, const std::function<T(const JsonReader &)> &decode) const
    {
        if (!has(property)) {
            return std::nullopt;
        }
        return decode(nested(objectValue(property), property));
    }
    // A list of records: one element that fails fails the whole list.
    template<typename T>
    std::vector<T> records(const QString &property, const std::function<T(const JsonReader &)> &decode) const
    {
        return decodeArray<T>(array(property), property, decode);
    }
    template<typename T>
    std::vector<T> decodeArray(const QJsonArray &items, const QString &property,
                               const std::function<T(const JsonReader &)> &decode) const
    {
        std::vector<T> result;
        result.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString where = property + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            if (!items.at(i).isObject()) {
                throw DecodingError(pathFor(where), QStringLiteral("expected an object"));
            }
            result.push_back(decode(JsonReader(items.at(i).toObject(), m_style, pathFor(where))));
        }
        return result;
    }
    QStringList stringList(const QString &property) const;

    [[noreturn]] void fail(const QString &property, const QString &problem) const;

private:
    JsonReader nested(const QJsonObject &object, const QString &property) const;
    QString pathFor(const QString &property) const;
    QJsonValue required(const QString &property) const;

    QJsonObject m_object;
    KeyStyle m_style;
    QString m_path;
};

// Writes the fields of one JSON object in a key style; absent optionals are left out.
class JsonWriter
{
public:
    explicit JsonWriter(KeyStyle style) : m_style(style) {}

    KeyStyle style() const { return m_style; }
    QString keyFor(const QString &property) const;

    JsonWriter &put(const QString &property, const QJsonValue &value);
    JsonWriter &put(const QString &property, const QString &value) { return put(property, QJsonValue(value)); }
    JsonWriter &put(const QString &property, const char *value) { return put(property, QString::fromUtf8(value)); }
    JsonWriter &put(const QString &property, bool value) { return put(property, QJsonValue(value)); }
    JsonWriter &put(const QString &property, int value) { return put(property, QJsonValue(value)); }
    JsonWriter &put(const QString &property, qint64 value) { return put(property, QJsonValue(value)); }
    JsonWriter &put(const QString &property, double value) { return put(property, QJsonValue(value)); }
    JsonWriter &put(const QString &property, const QUuid &value) { return put(property, uuidText(value)); }
    JsonWriter &put(const QString &property, const QDateTime &value)
    {
        return put(property, QJsonValue(referenceSeconds(value)));
    }
    JsonWriter &put(const QString &property, const QStringList &value);

    template<typename T>
    JsonWriter &putOptional(const QString &property, const std::optional<T> &value)
    {
        if (value) {
            put(property, *value);
        }
        return *this;
    }
    // A nested record: `encode` fills a writer of the same style.
    template<typename T>
    JsonWriter &putRecord(const QString &property, const T &value, const std::function<void(const T &, JsonWriter &)> &encode)
    {
        JsonWriter inner(m_style);
        encode(value, inner);
        return put(property, QJsonValue(inner.object()));
    }
    template<typename T>
    JsonWriter &putRecords(const QString &property, const std::vector<T> &values,
                           const std::function<void(const T &, JsonWriter &)> &encode)
    {
        QJsonArray array;
        for (const T &value : values) {
            JsonWriter inner(m_style);
            encode(value, inner);
            array.append(inner.object());
        }
        return put(property, QJsonValue(array));
    }

    const QJsonObject &object() const { return m_object; }

private:
    KeyStyle m_style;
    QJsonObject m_object;
};

} // namespace vigilex
