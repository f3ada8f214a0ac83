#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <QMap>

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

// How records are coded
// ---------------------
// Every record in src/records is a plain value type (`operator==` defaulted) that declares its fields once,
// in a static member template:
//
//     template<typename Io, typename Self>
//     static void fields(Io &io, Self &self)
//     {
//         io("serial", self.serial);                        // required
//         io("name", self.name, Presence::Defaulted);       // absent or null keeps the default
//         io("title", self.title);                          // std::optional: absent or null is empty
//         io({"uptime90d", "uptime_90d"}, self.uptime90d);  // explicit wire key
//         io.custom("cpuUsage", self.cpuUsage, LenientNumber{});  // the field's own reading rule
//     }
//
// and codes itself through it with
//
//     static T fromJson(const QJsonObject &object, KeyStyle style, const QString &path = {});  // throws DecodingError
//     QJsonObject toJson(KeyStyle style) const;
//
// usually written as `return decodeFields<T>(object, style, path);` and `return encodeFields(*this, style);`,
// or declared together with a defaulted == by VIGILEX_RECORD_CODING(T).
// The key style always comes from the caller: KeyStyle::Wire for the fleet server (snake_case keys, or the
// explicit wire key of a field), KeyStyle::File for local files, user defaults and exports (property names).
// `path` only names where a nested record sits, for error messages. Fields are read in declaration order
// and the first failure throws; a DecodingError names the key path ("rules[2].windows[0].startHour").
// Writing writes every field, leaving out empty optionals. Values: text as JSON strings, integers (qint64)
// as whole JSON numbers checked for range before conversion, doubles as finite JSON numbers, dates as
// 2001-epoch seconds, UUIDs as upper-case text, enumerations as their raw values (rawValues() table),
// lists as arrays, maps as objects whose keys are kept as they are.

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

struct JsonPlace;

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
    JsonPlace placeFor(const QString &property) const;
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

// ---- Field tables -------------------------------------------------------------------------------------

// A field's key: its property name, and its wire key where that is not the snake_case of the name.
struct FieldKey
{
    FieldKey(const char *propertyName) : property(QString::fromLatin1(propertyName)) {}
    FieldKey(const char *propertyName, const char *wire)
        : property(QString::fromLatin1(propertyName)), wireKey(QString::fromLatin1(wire))
    {
    }
    QString keyIn(KeyStyle style) const
    {
        if (style == KeyStyle::File) {
            return property;
        }
        return wireKey.isEmpty() ? snakeCaseKey(property) : wireKey;
    }

    QString property;
    QString wireKey;
};

// Where a value being read sits: the key style and the key path named by errors.
struct JsonPlace
{
    KeyStyle style = KeyStyle::File;
    QString path;

    JsonPlace key(const QString &name) const
    {
        return {style, path.isEmpty() ? name : path + QLatin1Char('.') + name};
    }
    JsonPlace index(qsizetype i) const
    {
        return {style, path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')};
    }
    [[noreturn]] void fail(const QString &problem) const { throw DecodingError(path, problem); }
};

// How a field of type T is read from and written to one JSON value. Specialised below for the basic value
// forms, lists, maps, enumerations with a rawValues() table and records with fromJson/toJson.
template<typename T>
struct JsonCodec;

template<>
struct JsonCodec<QString>
{
    static QString decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QString &value, KeyStyle) { return value; }
};
template<>
struct JsonCodec<qint64>
{
    static qint64 decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(qint64 value, KeyStyle) { return value; }
};
template<>
struct JsonCodec<double>
{
    static double decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(double value, KeyStyle) { return value; }
};
template<>
struct JsonCodec<bool>
{
    static bool decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(bool value, KeyStyle) { return value; }
};
template<>
struct JsonCodec<QUuid>
{
    static QUuid decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QUuid &value, KeyStyle) { return uuidText(value); }
};
template<>
struct JsonCodec<QDateTime>
{
    static QDateTime decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QDateTime &value, KeyStyle) { return referenceSeconds(value); }
};
template<>
struct JsonCodec<QStringList>
{
    static QStringList decode(const QJsonValue &value, const JsonPlace &place);
    static QJsonValue encode(const QStringList &value, KeyStyle) { return QJsonArray::fromStringList(value); }
};

// A record type codes itself.
template<typename T>
concept JsonRecordType = requires(const QJsonObject &object, KeyStyle style, const QString &path, const T &record) {
    { T::fromJson(object, style, path) } -> std::same_as<T>;
    { record.toJson(style) } -> std::same_as<QJsonObject>;
};

template<JsonRecordType T>
struct JsonCodec<T>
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

// Enumerations with text raw values: an ADL-visible `rawValues(E)` returns the table of all cases in
// declaration order.
template<typename E>
struct RawValue
{
    E value;
    const char *raw;
};

template<typename E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e) {
    { rawValues(e) } -> std::convertible_to<std::span<const RawValue<E>>>;
};

template<RawValueEnum E>
QString rawValue(E value)
{
    for (const RawValue<E> &entry : rawValues(E{})) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.raw);
        }
    }
    return {};
}

template<RawValueEnum E>
std::optional<E> fromRawValue(const QString &raw)
{
    for (const RawValue<E> &entry : rawValues(E{})) {
        if (raw == QLatin1String(entry.raw)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template<RawValueEnum E>
std::vector<E> allCases()
{
    std::vector<E> cases;
    for (const RawValue<E> &entry : rawValues(E{})) {
        cases.push_back(entry.value);
    }
    return cases;
}

template<RawValueEnum E>
struct JsonCodec<E>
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
template<typename T>
struct JsonCodec<std::vector<T>>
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
template<typename T>
struct JsonCodec<std::set<T>>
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
template<typename T>
struct JsonCodec<QMap<QString, T>>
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

// Whether a field must be present when read. Either way a present value of the wrong form fails.
enum class Presence {
    Required,  // missing or null fails the record
    Defaulted, // missing or null keeps the value the record was constructed with
};

// Reads the fields of one object into a record (the `Io` of a record's `fields`).
class FieldDecoder
{
public:
    FieldDecoder(QJsonObject object, JsonPlace place) : m_object(std::move(object)), m_place(std::move(place)) {}

    const JsonPlace &place() const { return m_place; }
    const QJsonObject &object() const { return m_object; }

    template<typename T>
    void operator()(const FieldKey &key, T &target, Presence presence = Presence::Required) const
    {
        const QString name = key.keyIn(m_place.style);
        const QJsonValue value = m_object.value(name);
        if (value.isUndefined() || value.isNull()) {
            if (presence == Presence::Required) {
                m_place.key(name).fail(QStringLiteral("missing"));
            }
            return;
        }
        target = JsonCodec<T>::decode(value, m_place.key(name));
    }

    // Optional fields: missing or null is empty.
    template<typename T>
    void operator()(const FieldKey &key, std::optional<T> &target) const
    {
        const QString name = key.keyIn(m_place.style);
        const QJsonValue value = m_object.value(name);
        if (value.isUndefined() || value.isNull()) {
            target.reset();
            return;
        }
        target = JsonCodec<T>::decode(value, m_place.key(name));
    }

    // A field with its own reading rule: `codec.decode(value, place)` gets the raw value (undefined when
    // the key is missing) and decides everything, absence included.
    template<typename T, typename Codec>
    void custom(const FieldKey &key, T &target, const Codec &codec) const
    {
        const QString name = key.keyIn(m_place.style);
        target = codec.decode(m_object.value(name), m_place.key(name));
    }

private:
    QJsonObject m_object;
    JsonPlace m_place;
};

// Writes the fields of a record into one object (the `Io` of a record's `fields`).
class FieldEncoder
{
public:
    explicit FieldEncoder(KeyStyle style) : m_style(style) {}

    KeyStyle style() const { return m_style; }
    const QJsonObject &object() const { return m_object; }

    template<typename T>
    void operator()(const FieldKey &key, const T &value, Presence = Presence::Required)
    {
        m_object.insert(key.keyIn(m_style), JsonCodec<T>::encode(value, m_style));
    }

    template<typename T>
    void operator()(const FieldKey &key, const std::optional<T> &value)
    {
        if (value) {
            m_object.insert(key.keyIn(m_style), JsonCodec<T>::encode(*value, m_style));
        }
    }

    // `codec.encode(value, style)` returns the JSON value, or an undefined value to leave the key out.
    template<typename T, typename Codec>
    void custom(const FieldKey &key, const T &value, const Codec &codec)
    {
        const QJsonValue encoded = codec.encode(value, m_style);
        if (!encoded.isUndefined()) {
            m_object.insert(key.keyIn(m_style), encoded);
        }
    }

private:
    KeyStyle m_style;
    QJsonObject m_object;
};

// Declares fromJson, toJson and a defaulted == for a record whose fields(io, self) is declared in the struct.
#define VIGILEX_RECORD_CODING(Type)                                                                            \
    static Type fromJson(const QJsonObject &object, KeyStyle style, const QString &path = {})                 \
    {                                                                                                          \
        return decodeFields<Type>(object, style, path);                                                        \
    }                                                                                                          \
    QJsonObject toJson(KeyStyle style) const { return encodeFields(*this, style); }                           \
    bool operator==(const Type &) const = default;

// A record made with its default constructor, then read field by field.
template<typename T>
T decodeFields(const QJsonObject &object, KeyStyle style, const QString &path = {})
{
    T record;
    FieldDecoder decoder(object, JsonPlace{style, path});
    T::fields(decoder, record);
    return record;
}

template<typename T>
QJsonObject encodeFields(const T &record, KeyStyle style)
{
    FieldEncoder encoder(style);
    T::fields(encoder, record);
    return encoder.object();
}

// Reads a JSON array of records (a stored list, a reply's list).
template<typename T>
std::vector<T> decodeList(const QJsonArray &array, KeyStyle style)
{
    return JsonCodec<std::vector<T>>::decode(array, JsonPlace{style, {}});
}

template<typename T>
QJsonArray encodeList(const std::vector<T> &values, KeyStyle style)
{
    return JsonCodec<std::vector<T>>::encode(values, style).toArray();
}

// Hashes the fields of a record (the `Io` of a record's `fields`), in declaration order, so that a record's
// qHash agrees with its defaulted == without listing the fields a second time. Nested records are hashed
// through their own fields; an empty optional differs from every value; lists count their length.
class FieldHasher
{
public:
    explicit FieldHasher(size_t seed) : m_seed(seed) {}
    size_t seed() const { return m_seed; }

    template<typename T>
    void operator()(const FieldKey &, const T &value, Presence = Presence::Required)
    {
        add(value);
    }
    template<typename T, typename Codec>
    void custom(const FieldKey &, const T &value, const Codec &)
    {
        add(value);
    }

    template<typename T>
    void add(const T &value)
    {
        if constexpr (requires(FieldHasher &hasher) { T::fields(hasher, value); }) {
            T::fields(*this, value);
        } else if constexpr (std::is_enum_v<T>) {
            m_seed = qHashMulti(m_seed, static_cast<std::underlying_type_t<T>>(value));
        } else {
            m_seed = qHashMulti(m_seed, value);
        }
    }
    template<typename T>
    void add(const std::optional<T> &value)
    {
        m_seed = qHashMulti(m_seed, value.has_value());
        if (value) {
            add(*value);
        }
    }
    template<typename T>
    void add(const std::vector<T> &values)
    {
        addEach(values);
    }
    template<typename T>
    void add(const std::set<T> &values)
    {
        addEach(values);
    }
    template<typename T>
    void add(const QMap<QString, T> &values)
    {
        m_seed = qHashMulti(m_seed, values.size());
        for (auto it = values.begin(); it != values.end(); ++it) { // key order: equal maps hash alike
            add(it.key());
            add(it.value());
        }
    }

private:
    template<typename Container>
    void addEach(const Container &values)
    {
        m_seed = qHashMulti(m_seed, values.size());
        for (const auto &value : values) {
            add(value);
        }
    }

    size_t m_seed;
};

template<typename T>
size_t hashFields(const T &record, size_t seed)
{
    FieldHasher hasher(seed);
    T::fields(hasher, record);
    return hasher.seed();
}

// ---- Lenient readers of the fleet server's loosely typed fields ---------------------------------------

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

} // namespace vigilex
