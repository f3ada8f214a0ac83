/*
 * Parses and formats fleet times with one anchored pattern shared by the lenient server form and
 * the strict internet form. parseTime matches the text, turns away in strict form anything without
 * a "T" or a zone, or with a fraction, then builds the date, time and offset, converts the moment
 * to UTC and bounds its year. The public parsers and the field codecs all go through it. readTime
 * applies the type rule before handing a string to parseServerTime, so every codec reads the
 * lenient form, whatever form it writes.
 */
#include "records/ServerTime.h"

#include "records/LenientJson.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace vigilex {

namespace {

enum class Form { Server, StrictInternet };

std::optional<QDateTime> parseTime(const QString &text, Form form)
{
    // 1-3 date, 4 separator, 5-7 time, 8 fraction, 9 "Z", 10 offset sign, 11 offset hours, 12 offset minutes.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "(?:([ T])([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?"
                       "(?:(Z)|([+-])([0-9]{2}):?([0-9]{2}))?)?")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Group 4 is captured only when the whole optional time part matched; a date alone keeps the
    // time at midnight and the offset at zero.
    const bool hasTime = match.hasCaptured(4);
    const bool hasFraction = match.hasCaptured(8);
    const bool hasZone = match.hasCaptured(9) || match.hasCaptured(10);
    // For example, "2026-03-02 09:15:00Z" fails here on its blank, and "2026-03-02T09:15:00" fails
    // for lacking a zone.
    if (form == Form::StrictInternet &&
        (!hasTime || match.captured(4) != QLatin1String("T") || hasFraction || !hasZone)) {
        return std::nullopt;
    }
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    // The pattern only counts digits, so QDate is what rejects month 13 or February 30.
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid()) {
        return std::nullopt;
    }
    QTime time(0, 0);
    int offsetSeconds = 0;
    if (hasTime) {
        // The fraction is cut or padded to three digits: ".5" gives 500 ms, ".123456" gives 123
        // ms.
        const int milliseconds = hasFraction ? match.captured(8).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
        time = QTime(number(5), number(6), number(7), milliseconds);
        if (!time.isValid()) {
            return std::nullopt;
        }
        if (match.hasCaptured(10)) {
            const int hours = number(11);
            const int minutes = number(12);
            // "Z" skips this branch and leaves the offset at zero.
            if (hours > 23 || minutes > 59) {
                return std::nullopt;
            }
            // "-05:30" gives (5 * 60 + 30) * 60 * -1 = -19800 seconds.
            offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(10) == QLatin1String("-") ? -1 : 1);
        }
    }
    // A zero offset, from "Z", "+00:00" or no zone, is read as UTC; any other offset becomes a
    // fixed-offset zone before conversion, which can move the year, so "0001-01-01T00:30:00+01:00"
    // falls to year 0 and is refused.
    const QDateTime moment =
        QDateTime(date, time, offsetSeconds == 0 ? QTimeZone::utc() : QTimeZone(offsetSeconds)).toUTC();
    // Only moments whose UTC year has four digits, so that every time read can be written again.
    if (!moment.isValid() || moment.date().year() < 1 || moment.date().year() > 9999) {
        return std::nullopt;
    }
    return moment;
}

std::optional<QDateTime> readTime(const QJsonValue &value, const JsonPlace &place, TypeRule types)
{
    // Under the lenient rule a non-string never reaches optionalText, so it reads as none instead
    // of failing the record.
    if (types == TypeRule::Lenient && !value.isString()) {
        return std::nullopt;
    }
    const std::optional<QString> text = optionalText(value, place);
    // Every codec reads through parseServerTime, so an internet field also accepts server-form
    // text and fractions.
    return text ? parseServerTime(*text) : std::nullopt;
}

} // namespace

std::optional<QDateTime> parseServerFormTime(const QString &text)
{
    // Length 19 and a blank at index 10 pin the "yyyy-MM-dd HH:mm:ss" shape, which shuts out "T",
    // fractions, zones and a date alone.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' ')) {
        return std::nullopt;
    }
    return parseServerTime(text);
}

std::optional<QDateTime> parseServerTime(const QString &text)
{
    return parseTime(text, Form::Server);
}

std::optional<QDateTime> parseInternetTime(const QString &text)
{
    return parseTime(text, Form::StrictInternet);
}

QString serverTimeText(const QDateTime &time)
{
    if (!time.isValid()) {
        return {};
    }
    // The time is converted to UTC first, so a time held in another zone prints its UTC clock; the
    // format drops milliseconds.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString internetTimeText(const QDateTime &time, Fraction fraction)
{
    if (!time.isValid()) {
        return {};
    }
    const QDateTime utc = time.toUTC();
    // Milliseconds are written only when asked for and nonzero, so a whole-second time prints the
    // same under both settings.
    if (fraction == Fraction::KeepMilliseconds && utc.time().msec() != 0) {
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    }
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime wholeSeconds(const QDateTime &time)
{
    // Subtracting the millisecond field rounds down: 09:15:00.750 becomes 09:15:00.
    return time.isValid() ? time.addMSecs(-time.time().msec()) : time;
}

std::optional<QDateTime> ServerTimeField::decode(const QJsonValue &value, const JsonPlace &place) const
{
    return readTime(value, place, types);
}

QJsonValue ServerTimeField::encode(const std::optional<QDateTime> &value, KeyStyle) const
{
    // An invalid time is left out as well, rather than written as an empty text.
    return value && value->isValid() ? QJsonValue(serverTimeText(*value)) : QJsonValue(QJsonValue::Undefined);
}

std::optional<QDateTime> InternetTimeField::decode(const QJsonValue &value, const JsonPlace &place) const
{
    return readTime(value, place, types);
}

QJsonValue InternetTimeField::encode(const std::optional<QDateTime> &value, KeyStyle) const
{
    return value && value->isValid() ? QJsonValue(internetTimeText(*value, fraction))
                                     : QJsonValue(QJsonValue::Undefined);
}

QDateTime InternetTimeText::decode(const QJsonValue &value, const JsonPlace &place) const
{
    // A non-string fails under the strict rule; a missing, null or unreadable value becomes an
    // invalid QDateTime, which encode writes as the empty text.
    return readTime(value, place, TypeRule::Strict).value_or(QDateTime());
}

} // namespace vigilex
