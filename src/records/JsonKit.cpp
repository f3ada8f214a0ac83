/*
 * Shared JSON plumbing: key naming, the 2001-based date encoding, UUID text, number checks, the
 * path-tracking JsonReader and JsonWriter, and lenient readers for values that may arrive as text.
 * The strict codecs and JsonReader both rest on finiteNumber and wholeNumber, so a number that one
 * refuses the other refuses too. JsonReader maps a property to its key with keyFor, builds dotted
 * error paths with pathFor, and throws DecodingError on the first missing or malformed value. The
 * lenient readers instead return none or false and leave the decision to their callers.
 */
#include "records/JsonKit.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <cstring>

namespace vigilex {

namespace {

// 2001-01-01 00:00:00 UTC in Unix milliseconds.
constexpr qint64 kReferenceEpochMs = 978307200000LL;
// 2^63 as a double: the first value outside the signed 64-bit range.
constexpr double kTwoPow63 = 9223372036854775808.0;

} // namespace

// An upper-case letter becomes an underscore plus its lower-case form when it follows a lower-case
// letter or digit, or ends an acronym before a lower-case letter: "sizeBytes" gives "size_bytes",
// "browserURL" gives "browser_url", "URLPath" gives "url_path", and "uptime90d" stays as it is.
QString snakeCaseKey(const QString &name)
{
    QString out;
    out.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isUpper()) {
            const bool afterLowerOrDigit = i > 0 && (name.at(i - 1).isLower() || name.at(i - 1).isDigit());
            const bool endsAcronym = i > 0 && name.at(i - 1).isUpper() && i + 1 < name.size() && name.at(i + 1).isLower();
            if (afterLowerOrDigit || endsAcronym) {
                out.append(QLatin1Char('_'));
            }
            out.append(c.toLower());
        } else {
            out.append(c);
        }
    }
    return out;
}

double referenceSeconds(const QDateTime &date)
{
    // Milliseconds are kept until the final division, so 2001-01-01T00:01:00Z gives exactly 60.0.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Seconds are rounded to the nearest millisecond and the date is in UTC; 1.25 gives 1250 ms
    // after the reference epoch.
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + static_cast<qint64>(std::llround(seconds * 1000.0)),
                                          QTimeZone::utc());
}

std::optional<QDateTime> referenceDate(const QJsonValue &value)
{
    const auto seconds = finiteNumber(value);
    // The 1e13-second bound keeps the millisecond product near 1e16, well inside the 64-bit range
    // that llround and the epoch addition need.
    if (!seconds || std::fabs(*seconds) > 1e13) {
        return std::nullopt;
    }
    return dateFromReferenceSeconds(*seconds);
}

QString uuidText(const QUuid &uuid)
{
    // Upper-case and without braces: 36 characters with hyphens at fixed places.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Only the exact hyphenated 36-character form passes; braced or other forms that
    // QUuid::fromString would also take are refused here.
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Hyphens must sit at positions 8, 13, 18 and 23, and every other character must be an
        // ASCII hex digit.
        if (hyphen ? c != QLatin1Char('-') : !isxdigit(c.toLatin1()) || c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // A null result counts as failure, except when the text itself spells the nil UUID.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

std::optional<double> finiteNumber(const QJsonValue &value)
{
    // Only JSON numbers count; a numeric string such as "3" is refused here and left to
    // lenientDouble.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Integers that were written as integers keep their exact 64-bit value.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    // Otherwise the value is read as a double: 1e3 gives 1000, while 2.5, infinities, and anything
    // below -2^63 or from 2^63 up are refused, so the cast below stays in range.
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -kTwoPow63 || d >= kTwoPow63) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

// The message joins key and problem as "key: problem"; both are also kept as separate members.
DecodingError::DecodingError(QString key, const QString &problem)
    : std::runtime_error((key + QStringLiteral(": ") + problem).toStdString()), m_key(std::move(key)),
      m_problem(problem)
{
}

JsonReader::JsonReader(QJsonObject object, KeyStyle style, QString path)
    : m_object(std::move(object)), m_style(style), m_path(std::move(path))
{
}

QString JsonReader::keyFor(const QString &property) const
{
    // The wire style always derives the snake_case key; unlike FieldKey, there is no way to give a
    // different wire key.
    return m_style == KeyStyle::Wire ? snakeCaseKey(property) : property;
}

QString JsonReader::pathFor(const QString &property) const
{
    const QString key = keyFor(property);
    // Error paths are dotted: a reader at "payload" in wire style names "sizeBytes" as
    // "payload.size_bytes".
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

bool JsonReader::has(const QString &property) const
{
    const QJsonValue value = m_object.value(keyFor(property));
    // Missing and null both count as absent, which makes every opt* reader return none for a null.
    return !value.isUndefined() && !value.isNull();
}

QJsonValue JsonReader::raw(const QString &property) const
{
    return m_object.value(keyFor(property));
}

void JsonReader::fail(const QString &property, const QString &problem) const
{
    // Every reader failure goes through here and throws, so callers never see a partly read value.
    throw DecodingError(pathFor(property), problem);
}

QJsonValue JsonReader::required(const QString &property) const
{
    if (!has(property)) {
        fail(property, QStringLiteral("missing"));
    }
    return raw(property);
}

JsonReader JsonReader::nested(const QJsonObject &object, const QString &property) const
{
    // The child reader keeps the key style and extends the path, so errors deep inside name their
    // full route.
    return JsonReader(object, m_style, pathFor(property));
}

JsonPlace JsonReader::placeFor(const QString &property) const
{
    return {m_style, pathFor(property)};
}

// The strict readers apply the same value rules as the field codecs.
QString JsonReader::string(const QString &property) const
{
    // Presence is checked first, so a null fails as "missing" rather than as a wrong type.
    return JsonCodec<QString>::decode(required(property), placeFor(property));
}

qint64 JsonReader::integer(const QString &property) const
{
    return JsonCodec<qint64>::decode(required(property), placeFor(property));
}

double JsonReader::number(const QString &property) const
{
    return JsonCodec<double>::decode(required(property), placeFor(property));
}

bool JsonReader::boolean(const QString &property) const
{
    return JsonCodec<bool>::decode(required(property), placeFor(property));
}

QUuid JsonReader::uuid(const QString &property) const
{
    return JsonCodec<QUuid>::decode(required(property), placeFor(property));
}

QDateTime JsonReader::date(const QString &property) const
{
    return JsonCodec<QDateTime>::decode(required(property), placeFor(property));
}

QJsonObject JsonReader::objectValue(const QString &property) const
{
    const QJsonValue value = required(property);
    if (!value.isObject()) {
        fail(property, QStringLiteral("expected an object"));
    }
    return value.toObject();
}

QJsonArray JsonReader::array(const QString &property) const
{
    const QJsonValue value = required(property);
    if (!value.isArray()) {
        fail(property, QStringLiteral("expected an array"));
    }
    return value.toArray();
}

QStringList JsonReader::stringList(const QString &property) const
{
    return JsonCodec<QStringList>::decode(required(property), placeFor(property));
}

std::optional<QString> JsonReader::optString(const QString &property) const
{
    // A present value of the wrong form still throws; only missing or null gives none.
    return has(property) ? std::optional(string(property)) : std::nullopt;
}

std::optional<qint64> JsonReader::optInteger(const QString &property) const
{
    return has(property) ? std::optional(integer(property)) : std::nullopt;
}

std::optional<double> JsonReader::optNumber(const QString &property) const
{
    return has(property) ? std::optional(number(property)) : std::nullopt;
}

std::optional<bool> JsonReader::optBoolean(const QString &property) const
{
    return has(property) ? std::optional(boolean(property)) : std::nullopt;
}

std::optional<QUuid> JsonReader::optUuid(const QString &property) const
{
    return has(property) ? std::optional(uuid(property)) : std::nullopt;
}

std::optional<QDateTime> JsonReader::optDate(const QString &property) const
{
    return has(property) ? std::optional(date(property)) : std::nullopt;
}

QString JsonWriter::keyFor(const QString &property) const
{
    return m_style == KeyStyle::Wire ? snakeCaseKey(property) : property;
}

JsonWriter &JsonWriter::put(const QString &property, const QJsonValue &value)
{
    // A second put under the same key replaces the first value.
    m_object.insert(keyFor(property), value);
    return *this;
}

JsonWriter &JsonWriter::put(const QString &property, const QStringList &value)
{
    return put(property, QJsonValue(QJsonArray::fromStringList(value)));
}

// ---- Field codecs -------------------------------------------------------------------------------------

QString JsonCodec<QString>::decode(const QJsonValue &value, const JsonPlace &place)
{
    if (!value.isString()) {
        place.fail(QStringLiteral("expected a string"));
    }
    return value.toString();
}

qint64 JsonCodec<qint64>::decode(const QJsonValue &value, const JsonPlace &place)
{
    const auto n = wholeNumber(value);
    if (!n) {
        place.fail(QStringLiteral("expected a whole number in range"));
    }
    return *n;
}

double JsonCodec<double>::decode(const QJsonValue &value, const JsonPlace &place)
{
    const auto d = finiteNumber(value);
    if (!d) {
        place.fail(QStringLiteral("expected a finite number"));
    }
    return *d;
}

bool JsonCodec<bool>::decode(const QJsonValue &value, const JsonPlace &place)
{
    if (!value.isBool()) {
        place.fail(QStringLiteral("expected true or false"));
    }
    return value.toBool();
}

QUuid JsonCodec<QUuid>::decode(const QJsonValue &value, const JsonPlace &place)
{
    const auto id = parseUuid(JsonCodec<QString>::decode(value, place));
    if (!id) {
        place.fail(QStringLiteral("expected a UUID"));
    }
    return *id;
}

QDateTime JsonCodec<QDateTime>::decode(const QJsonValue &value, const JsonPlace &place)
{
    const auto date = referenceDate(value);
    if (!date) {
        place.fail(QStringLiteral("expected a date (seconds since 2001) in range"));
    }
    return *date;
}

QStringList JsonCodec<QStringList>::decode(const QJsonValue &value, const JsonPlace &place)
{
    if (!value.isArray()) {
        place.fail(QStringLiteral("expected an array"));
    }
    const QJsonArray items = value.toArray();
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        result.append(JsonCodec<QString>::decode(items.at(i), place.index(i)));
    }
    return result;
}

// ---- Lenient readers ----------------------------------------------------------------------------------

namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole text as a floating-point number, or none. Parsed without locale.
std::optional<double> parseFloatingText(const QString &text)
{
    // One leading sign is taken here and applied after parsing, so "+2.5" and "-2.5" both read
    // while "+-2" is refused.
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
    // "0x1A" reads as 26 through the hex form, and "-0x10" as -16; a bare "0x" is too short for
    // this branch and fails in the general one, which stops at the "x".
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        if (begin == end || *begin == '+' || *begin == '-') {
            return std::nullopt;
        }
        parsed = std::from_chars(begin, end, result, std::chars_format::hex);
    } else {
        parsed = std::from_chars(begin, end, result, std::chars_format::general);
    }
    // The whole text must be consumed, so "12abc" or a trailing space fails, and "inf" or "nan",
    // which from_chars accepts, are refused as not finite.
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
    // Only ASCII digits may follow the sign, so "1.0", "1e3" and "0x10" are refused.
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
    // Out-of-range digits such as "9223372036854775808" fail with a range error, while
    // "-9223372036854775808" fits.
    const auto parsed = std::from_chars(digits.constData(), digits.constData() + digits.size(), result, 10);
    if (parsed.ec != std::errc() || parsed.ptr != digits.constData() + digits.size()) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<double> lenientDouble(const QJsonValue &value)
{
    // A JSON number must be finite, and a string must be a whole numeric text such as "3.5";
    // booleans, null, arrays and objects give none.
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
        // A number must be whole, so 2.0 gives 2 and 2.5 gives none; the text "42" gives 42.
        return wholeNumber(value);
    }
    if (value.isString()) {
        return parseIntegerText(value.toString());
    }
    // Booleans count only when asked for: true gives 1 and false gives 0.
    if (flagsAsNumbers && value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return std::nullopt;
}

bool lenientFlag(const QJsonValue &value)
{
    // True only for true, a whole nonzero number such as 2, or the exact text "1"; "true", "yes",
    // 0.5 and null all give false.
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        const auto d = finiteNumber(value);
        return d && *d == std::trunc(*d) && *d != 0.0;
    }
    if (value.isString()) {
        return value.toString() == QLatin1String("1");
    }
    return false;
}

std::optional<QString> optionalText(const QJsonValue &value, const JsonPlace &place)
{
    // Missing or null gives none; any other non-string value still fails through the strict text
    // codec.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return JsonCodec<QString>::decode(value, place);
}

} // namespace vigilex
