/*
 * Implements the value conversions the record codecs share: snake_case wire keys, QDateTime to and
 * from seconds since 2001 or 1970, UUID text, and checked reads of JSON numbers. The readers
 * return std::nullopt rather than throwing, which leaves the error to a caller holding a
 * JsonPlace. referenceDate chains finiteNumber into dateFromReferenceSeconds.
 */
#include "records/JsonValues.h"

#include <QTimeZone>
#include <QVariant>

#include <cctype>
#include <cmath>

namespace vigilex {

namespace {

// 2001-01-01 00:00:00 UTC in Unix milliseconds.
constexpr qint64 kReferenceEpochMs = 978307200000LL;
// 2^63 as a double: the first value outside the signed 64-bit range.
constexpr double kTwoPow63 = 9223372036854775808.0;

} // namespace

// Lower-cases each capital and adds an underscore only where a word starts. In "URLString", only S
// follows an upper-case L and comes before a lower-case t, so only it gets one: "url_string". A
// digit before a capital also splits the word, so "ipv4Address" gives "ipv4_address".
QString snakeCaseKey(const QString &name)
{
    QString out;
    out.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isUpper()) {
            const bool afterLowerOrDigit = i > 0 && (name.at(i - 1).isLower() || name.at(i - 1).isDigit());
            const bool endsAcronym =
                i > 0 && name.at(i - 1).isUpper() && i + 1 < name.size() && name.at(i + 1).isLower();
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

double secondsSince1970(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

double referenceSeconds(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounds to whole milliseconds, so 2.5 s becomes 2500 ms. There is no range check here, which
    // is why referenceDate bounds its input first. The result is always in UTC.
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + static_cast<qint64>(std::llround(seconds * 1000.0)),
                                          QTimeZone::utc());
}

std::optional<QDateTime> referenceDate(const QJsonValue &value)
{
    const auto seconds = finiteNumber(value);
    if (!seconds || std::fabs(*seconds) > 1e13) {
        return std::nullopt;
    }
    return dateFromReferenceSeconds(*seconds);
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != QLatin1Char('-') : !isxdigit(c.toLatin1()) || c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

std::optional<double> finiteNumber(const QJsonValue &value)
{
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
    // Integers stored as integers come back as LongLong and keep their exact value, which a double
    // would lose above 2^53.
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    const double d = value.toDouble();
    // Otherwise only whole doubles in [-2^63, 2^63) convert: 2.5 fails the trunc test and 1e19
    // fails the bound.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -kTwoPow63 || d >= kTwoPow63) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

// what() reads "key: problem", while key() and problem() keep the two parts separate.
DecodingError::DecodingError(QString key, const QString &problem)
    : std::runtime_error((key + QStringLiteral(": ") + problem).toStdString()), m_key(std::move(key)),
      m_problem(problem)
{
}

} // namespace vigilex
