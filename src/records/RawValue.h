#pragma once

// The one way enumerations are turned into text and back: a table of raw values per enumeration.
//
//     enum class Level { low, high };
//     inline std::span<const RawValue<Level>> rawValues(Level)
//     {
//         static constexpr RawValue<Level> table[] = {{Level::low, "low"}, {Level::high, "high"}};
//         return table;
//     }
//
// gives rawValue(Level::high) == "high", fromRawValue<Level>("low") and allCases<Level>(); records code
// such enumerations as their raw values. A second text of the same cases (a name for messages, say) is
// another table of the same form, read with rawValueIn(table, value).

#include <QString>

#include <concepts>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace vigilex {

// Enumerations with text raw values: an ADL-visible `rawValues(E)` returns the table of all cases in
// declaration order.
template<typename E> struct RawValue
{
    E value;
    const char *raw;
};

template<typename E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e)
{
    {
        rawValues(e)
        } -> std::convertible_to<std::span<const RawValue<E>>>;
};

// The text of `value` in `table`; empty when the table lacks it.
template<typename E> QString rawValueIn(std::span<const RawValue<E>> table, E value)
{
    for (const RawValue<E> &entry : table) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.raw);
        }
    }
    return {};
}

// The case whose text in `table` is exactly `raw`.
template<typename E> std::optional<E> fromRawValueIn(std::span<const RawValue<E>> table, const QString &raw)
{
    for (const RawValue<E> &entry : table) {
        if (raw == QLatin1String(entry.raw)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template<RawValueEnum E> QString rawValue(E value)
{
    return rawValueIn<E>(rawValues(E{}), value);
}

template<RawValueEnum E> std::optional<E> fromRawValue(const QString &raw)
{
    return fromRawValueIn<E>(rawValues(E{}), raw);
}

template<RawValueEnum E> std::vector<E> allCases()
{
    std::vector<E> cases;
    for (const RawValue<E> &entry : rawValues(E{})) {
        cases.push_back(entry.value);
    }
    return cases;
}

} // namespace vigilex
