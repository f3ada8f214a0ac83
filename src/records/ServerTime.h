#pragma once

// Times on the fleet wire, read and written in one place.
//
// The fleet server writes its own times ("created_at", "last_seen", "reported_at", ...) as
// "yyyy-MM-dd HH:mm:ss" in UTC; older replies and other servers write ISO 8601 internet date-times
// ("2026-03-02T09:15:00Z", with a fraction or an offset from UTC). The agent writes the times of its
// reports, requests and pairing as internet date-times in UTC with whole seconds and "Z".

#include "records/JsonValues.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vigilex {

// A server time: "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-ddTHH:mm:ss" (UTC when no zone follows), with an optional
// fraction of a second (up to nine digits, kept to the millisecond) and an optional zone ("Z", "+hh:mm",
// "+hhmm", "-hh:mm", "-hhmm"), or a date alone ("yyyy-MM-dd", midnight UTC). Given in UTC. None for any other
// text, for a date, time or offset out of range (month 13, hour 24, second 60, offset hours above 23), and
// for a moment whose year in UTC is not between 1 and 9999.
std::optional<QDateTime> parseServerTime(const QString &text);

// A time in the server's own form and nothing else: "yyyy-MM-dd HH:mm:ss" in UTC, as telemetry records
// write it (no "T", fraction or zone). Given in UTC; none for any other text.
std::optional<QDateTime> parseServerFormTime(const QString &text);

// An internet date-time in its strict form: "yyyy-MM-ddTHH:mm:ss" followed by "Z" or an offset, without a
// fraction. Given in UTC; none for any other text.
std::optional<QDateTime> parseInternetTime(const QString &text);

// "yyyy-MM-dd HH:mm:ss" in UTC, the server's own form. Empty for an invalid time.
QString serverTimeText(const QDateTime &time);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC, the seconds cut to whole seconds; with `keepMilliseconds`, a time with
// milliseconds is written "yyyy-MM-ddTHH:mm:ss.zzzZ". Empty for an invalid time.
enum class Fraction { Drop, KeepMilliseconds };
QString internetTimeText(const QDateTime &time, Fraction fraction = Fraction::Drop);

// The time with its milliseconds dropped: what the agent's reports carry.
QDateTime wholeSeconds(const QDateTime &time);

// Record codecs (FieldDecoder::custom) for times held as QDateTime. Reading: missing or null is none, a
// string is read with parseServerTime (an unreadable text is none), another JSON type fails the record
// (TypeRule::Strict) or is none (TypeRule::Lenient). Writing: none leaves the key out.
enum class TypeRule { Strict, Lenient };
struct ServerTimeField // written in the server's form
{
    TypeRule types = TypeRule::Strict;
    std::optional<QDateTime> decode(const QJsonValue &value, const JsonPlace &place) const;
    QJsonValue encode(const std::optional<QDateTime> &value, KeyStyle) const;
};
struct InternetTimeField // written as an internet date-time
{
    Fraction fraction = Fraction::Drop;
    TypeRule types = TypeRule::Strict;
    std::optional<QDateTime> decode(const QJsonValue &value, const JsonPlace &place) const;
    QJsonValue encode(const std::optional<QDateTime> &value, KeyStyle) const;
};
// A time that is always written (an invalid one as the empty text) as an internet date-time; read as
// InternetTimeField, with none read as an invalid time.
struct InternetTimeText
{
    Fraction fraction = Fraction::Drop;
    QDateTime decode(const QJsonValue &value, const JsonPlace &place) const;
    QJsonValue encode(const QDateTime &value, KeyStyle) const { return internetTimeText(value, fraction); }
};

} // namespace vigilex
