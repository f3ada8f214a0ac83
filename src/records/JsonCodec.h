#pragma once

// How one JSON value codes a field of each type: text, whole and floating numbers, flags, UUIDs, dates,
// lists, sets, maps, enumerations with a raw-value table, and records that code themselves.

#include "records/FieldKey.h"
#include "records/JsonValues.h"
#include "records/RawValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <concepts>
#include <set>
#include <vector>

namespace vigilex {

// How a field of type T is read from and written to one JSON value. Specialised below for the basic value
// forms, lists, maps, enumerations with a rawValues() table and records with fromJson/toJson.
template<typename T> struct JsonCodec;

template<> struct JsonCodec<QString>
{
    static QString decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QString &value, KeyStyle) { return value; }
};
template<> struct JsonCodec<qint64>
{
    static qint64 decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(qint64 value, KeyStyle) { return value; }
};
template<> struct JsonCodec<double>
{
    static double decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(double value, KeyStyle) { return value; }
};
template<> struct JsonCodec<bool>
{
    static bool decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(bool value, KeyStyle) { return value; }
};
template<> struct JsonCodec<QUuid>
{
    static QUuid decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QUuid &value, KeyStyle) { return uuidText(value); }
};
template<> struct JsonCodec<QDateTime>
{
    static QDateTime decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QDateTime &value, KeyStyle) { return referenceSeconds(value); }
};
template<> struct JsonCodec<QStringList>
{
    static QStringList decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QStringList &value, KeyStyle) { return QJsonArray::fromStringList(value); }
};

// A record type codes itself.
template<typename T>
concept JsonRecordType = requires(const QJsonObject &object, KeyStyle style, const QString &path, const T &record)
{
    {
        T::fromJson(object, style, path)
        } -> std::same_as<T>;
    {
        record.toJson(style)
        } -> std::same_as<QJsonObject>;
};

template<JsonRecordType T> struct JsonCodec<T>
{
    static T decode(const QJsonValue &value, const JsonPlace &place)
    {
        if (!value.isObject()) {
            place.fail(QStringLiteral("expected an object"));
        }
        return T::fromJson(value.toObject(), place.style, place.path);
    }
    static QJsonValue encode(const T &value, KeyStyle style) { return value.toJson(style); }
};

template<RawValueEnum E> struct JsonCodec<E>
{
    static E decode(const QJsonValue &value, const JsonPlace &place)
    {
        const QString raw = JsonCodec<QString>::decode(value, place);
        const auto parsed = fromRawValue<E>(raw);
        if (!parsed) {
            place.fail(QStringLiteral("unknown value \"%1\"").arg(raw));
        }
        return *parsed;
    }
    static QJsonValue encode(E value, KeyStyle) { return rawValue(value); }
};

// A list: a JSON array in order; one element that fails fails the list.
template<typename T> struct JsonCodec<std::vector<T>>
{
    static std::vector<T> decode(const QJsonValue &value, const JsonPlace &place)
    {
        if (!value.isArray()) {
            place.fail(QStringLiteral("expected an array"));
        }
        const QJsonArray items = value.toArray();
        std::vector<T> result;
        result.reserve(static_cast<size_t>(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            result.push_back(JsonCodec<T>::decode(items.at(i), place.index(i)));
        }
        return result;
    }
    static QJsonValue encode(const std::vector<T> &values, KeyStyle style)
    {
        QJsonArray array;
        for (const T &value : values) {
            array.append(JsonCodec<T>::encode(value, style));
        }
        return array;
    }
};

// A set: a JSON array (written in sorted order); duplicates collapse.
template<typename T> struct JsonCodec<std::set<T>>
{
    static std::set<T> decode(const QJsonValue &value, const JsonPlace &place)
    {
        const auto items = JsonCodec<std::vector<T>>::decode(value, place);
        return {items.begin(), items.end()};
    }
    static QJsonValue encode(const std::set<T> &values, KeyStyle style)
    {
        return JsonCodec<std::vector<T>>::encode(std::vector<T>(values.begin(), values.end()), style);
    }
};

// A map from text: a JSON object whose keys are kept exactly as they are in both key styles.
template<typename T> struct JsonCodec<QMap<QString, T>>
{
    static QMap<QString, T> decode(const QJsonValue &value, const JsonPlace &place)
    {
        if (!value.isObject()) {
            place.fail(QStringLiteral("expected an object"));
        }
        const QJsonObject object = value.toObject();
        QMap<QString, T> result;
        for (auto it = object.begin(); it != object.end(); ++it) {
            result.insert(it.key(), JsonCodec<T>::decode(it.value(), place.key(it.key())));
        }
        return result;
    }
    static QJsonValue encode(const QMap<QString, T> &values, KeyStyle style)
    {
        QJsonObject object;
        for (auto it = values.begin(); it != values.end(); ++it) {
            object.insert(it.key(), JsonCodec<T>::encode(it.value(), style));
        }
        return object;
    }
};

} // namespace vigilex
