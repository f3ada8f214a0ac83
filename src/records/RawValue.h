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
// such enumerations as their raw values.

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

template<RawValueEnum E> QString rawValue(E value)
{
    for (const RawValue<E> &entry : rawValues(E{})) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.raw);
        }
    }
    return {};
}

template<RawValueEnum E> std::optional<E> fromRawValue(const QString &raw)
{
    for (const RawValue<E> &entry : rawValues(E{})) {
        if (raw == QLatin1String(entry.raw)) {
            return entry.value;
        }
    }
    return std::nullopt;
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
