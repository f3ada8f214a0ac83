#pragma once

// The field tables of records: reading, writing and hashing a record through its one `fields` declaration
// (see records/JsonKit.h for how a record declares them).

#include "records/FieldKey.h"
#include "records/JsonCodec.h"
#include "records/JsonValues.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace vigilex {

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

    template<typename T> void operator()(const FieldKey &key, T &target, Presence presence = Presence::Required) const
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
    template<typename T> void operator()(const FieldKey &key, std::optional<T> &target) const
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
    template<typename T, typename Codec> void custom(const FieldKey &key, T &target, const Codec &codec) const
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

    template<typename T> void operator()(const FieldKey &key, const T &value, Presence = Presence::Required)
    {
        m_object.insert(key.keyIn(m_style), JsonCodec<T>::encode(value, m_style));
    }

    template<typename T> void operator()(const FieldKey &key, const std::optional<T> &value)
    {
        if (value) {
            m_object.insert(key.keyIn(m_style), JsonCodec<T>::encode(*value, m_style));
        }
    }

    // `codec.encode(value, style)` returns the JSON value, or an undefined value to leave the key out.
    template<typename T, typename Codec> void custom(const FieldKey &key, const T &value, const Codec &codec)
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
#define VIGILEX_RECORD_CODING(Type)                                                                                    \
    static Type fromJson(const QJsonObject &object, KeyStyle style, const QString &path = {})                          \
    {                                                                                                                  \
        return decodeFields<Type>(object, style, path);                                                                \
    }                                                                                                                  \
    QJsonObject toJson(KeyStyle style) const                                                                           \
    {                                                                                                                  \
        return encodeFields(*this, style);                                                                             \
    }                                                                                                                  \
    bool operator==(const Type &) const = default;

// A record made with its default constructor, then read field by field.
template<typename T> T decodeFields(const QJsonObject &object, KeyStyle style, const QString &path = {})
{
    T record;
    FieldDecoder decoder(object, JsonPlace{style, path});
    T::fields(decoder, record);
    return record;
}

template<typename T> QJsonObject encodeFields(const T &record, KeyStyle style)
{
    FieldEncoder encoder(style);
    T::fields(encoder, record);
    return encoder.object();
}

// Reads a JSON array of records (a stored list, a reply's list).
template<typename T> std::vector<T> decodeList(const QJsonArray &array, KeyStyle style)
{
    return JsonCodec<std::vector<T>>::decode(array, JsonPlace{style, {}});
}

template<typename T> QJsonArray encodeList(const std::vector<T> &values, KeyStyle style)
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

    template<typename T> void operator()(const FieldKey &, const T &value, Presence = Presence::Required)
    {
        add(value);
    }
    template<typename T, typename Codec> void custom(const FieldKey &, const T &value, const Codec &) { add(value); }

    template<typename T> void add(const T &value)
    {
        if constexpr (requires(FieldHasher & hasher) { T::fields(hasher, value); }) {
            T::fields(*this, value);
        } else if constexpr (std::is_enum_v<T>) {
            m_seed = qHashMulti(m_seed, static_cast<std::underlying_type_t<T>>(value));
        } else {
            m_seed = qHashMulti(m_seed, value);
        }
    }
    template<typename T> void add(const std::optional<T> &value)
    {
        m_seed = qHashMulti(m_seed, value.has_value());
        if (value) {
            add(*value);
        }
    }
    template<typename T> void add(const std::vector<T> &values) { addEach(values); }
    template<typename T> void add(const std::set<T> &values) { addEach(values); }
    template<typename T> void add(const QMap<QString, T> &values)
    {
        m_seed = qHashMulti(m_seed, values.size());
        for (auto it = values.begin(); it != values.end(); ++it) { // key order: equal maps hash alike
            add(it.key());
            add(it.value());
        }
    }

private:
    template<typename Container> void addEach(const Container &values)
    {
        m_seed = qHashMulti(m_seed, values.size());
        for (const auto &value : values) {
            add(value);
        }
    }

    size_t m_seed;
};

template<typename T> size_t hashFields(const T &record, size_t seed)
{
    FieldHasher hasher(seed);
    T::fields(hasher, record);
    return hasher.seed();
}

} // namespace vigilex
