/*
 * Parses the fleet server's loosely typed values. JSON numbers go through the checked readers of
 * JsonValues. Strings are parsed whole with std::from_chars, so locale plays no part and white
 * space is never accepted. The numeric and flag readers return nullopt or false instead of
 * throwing, and the header's codecs turn that into a fallback.
 */
#include "records/LenientJson.h"

#include "records/JsonCodec.h"

#include <charconv>
#include <cmath>

namespace vigilex {

namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole text as a floating-point number, or none. Parsed without locale.
std::optional<double> parseFloatingText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (begin == end) {
        return std::nullopt;
    }
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars takes no sign of its own here (a second sign is refused) and no white space.
    if (begin == end || *begin == '+' || *begin == '-') {
        return std::nullopt;
    }
    double result = 0;
    std::from_chars_result parsed{};
    // This test needs more than two characters, so a lone "0x" falls to the general branch. There
    // parsing stops at x and the end check refuses it. "0x1.8p1" reads as 3.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        if (begin == end || *begin == '+' || *begin == '-') {
            return std::nullopt;
        }
        parsed = std::from_chars(begin, end, result, std::chars_format::hex);
    } else {
        parsed = std::from_chars(begin, end, result, std::chars_format::general);
    }
    // Refuses out-of-range texts such as "1e999", trailing characters, and the infinity or NaN
    // spellings that from_chars accepts.
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(result)) {
        return std::nullopt;
    }
    return negative ? -result : result;
}

std::optional<qint64> parseIntegerText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end) {
        return std::nullopt;
    }
    for (const char *c = begin; c != end; ++c) {
        if (!isAsciiDigit(*c)) {
            return std::nullopt;
        }
    }
    // Parse with the sign in place so that the most negative value fits.
    QByteArray digits = QByteArray(begin, static_cast<qsizetype>(end - begin));
    if (negative) {
        digits.prepend('-');
    }
    qint64 result = 0;
    const auto parsed = std::from_chars(digits.constData(), digits.constData() + digits.size(), result, 10);
    if (parsed.ec != std::errc() || parsed.ptr != digits.constData() + digits.size()) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<double> lenientDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        return finiteNumber(value);
    }
    if (value.isString()) {
        return parseFloatingText(value.toString());
    }
    return std::nullopt;
}

std::optional<qint64> lenientInteger(const QJsonValue &value, bool flagsAsNumbers)
{
    if (value.isDouble()) {
        // A fractional JSON number such as 3.5 gives none, and so does the string "3.5", which is
        // not all digits.
        return wholeNumber(value);
    }
    if (value.isString()) {
        return parseIntegerText(value.toString());
    }
    if (flagsAsNumbers && value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return std::nullopt;
}

bool lenientFlag(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        const auto d = finiteNumber(value);
        // Only whole nonzero numbers count: 2 and -1 are true, 0.5 and 0 are false.
        return d && *d == std::trunc(*d) && *d != 0.0;
    }
    if (value.isString()) {
        return value.toString() == QLatin1String("1");
    }
    return false;
}

std::optional<QString> optionalText(const QJsonValue &value, const JsonPlace &place)
{
    // A missing key arrives as undefined. It and null both mean no text, while any other type is
    // left to the QString codec to accept or fail.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return JsonCodec<QString>::decode(value, place);
}

} // namespace vigilex
