/*
 * Decides whether a season of the year applies to a given moment, and converts seasons to and from
 * their stored JSON form. matches turns the moment into a calendar day in the given time zone and
 * compares month and day as one number. A start after the end means the season spans the turn of
 * the year. fromJson builds through the private default constructor and rejects malformed input by
 * throwing.
 */
#include "credentials/CredentialSchedule.h"

#include "credentials/JsonCoding.h"

namespace morvane {

namespace {

// month * 100 + day, or nothing when it leaves the 64-bit range.
std::optional<qint64> dayKey(qint64 month, qint64 day)
{
    qint64 scaled = 0;
    qint64 key = 0;
    // Overflow-checked arithmetic, so extreme stored values make the season match nothing instead
    // of wrapping around.
    if (__builtin_mul_overflow(month, qint64(100), &scaled) || __builtin_add_overflow(scaled, day, &key)) {
        return std::nullopt;
    }
    return key;
}

} // namespace

CredentialSchedule::CredentialSchedule(QString credentialSetName, qint64 startMonth, qint64 startDay, qint64 endMonth,
                                       qint64 endDay, qint64 priority, bool recurring, std::optional<qint64> year)
    : id(QUuid::createUuid()), credentialSetName(std::move(credentialSetName)), startMonth(startMonth),
      startDay(startDay), endMonth(endMonth), endDay(endDay), priority(priority), recurring(recurring), year(year)
{
}

bool CredentialSchedule::matches(const QDateTime &instant, const QTimeZone &timeZone) const
{
    const QDate local = instant.toTimeZone(timeZone).date();
    if (!local.isValid()) {
        return false;
    }
    // A non-recurring season with a non-zero year applies only in that year. An absent year or
    // year 0 leaves it matching in every year.
    if (!recurring && year && *year != 0 && *year != local.year()) {
        return false;
    }
    const std::optional<qint64> start = dayKey(startMonth, startDay);
    const std::optional<qint64> end = dayKey(endMonth, endDay);
    // Keys beyond the 64-bit range cannot come from the season sheet; such a season matches no day.
    if (!start || !end) {
        return false;
    }
    const qint64 day = qint64(local.month()) * 100 + local.day();
    // Ranges stay inside one year, for example 3/1 to 5/31 becomes 301 to 531.
    if (*start <= *end) {
        return *start <= day && day <= *end;
    }
    // Wrapping range: 12/15 to 1/15 gives start 1215 and end 115. Day 1/3 (103) matches because
    // 103 ≤ 115, while 6/1 (601) matches neither side.
    return day >= *start || day <= *end;
}

QJsonObject CredentialSchedule::toJson() const
{
    QJsonObject object;
    // Without braces and in upper case; fromJson accepts only this 36-character form, in either
    // case.
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("credentialSetName"), credentialSetName);
    object.insert(QStringLiteral("startMonth"), startMonth);
    object.insert(QStringLiteral("startDay"), startDay);
    object.insert(QStringLiteral("endMonth"), endMonth);
    object.insert(QStringLiteral("endDay"), endDay);
    object.insert(QStringLiteral("priority"), priority);
    object.insert(QStringLiteral("recurring"), recurring);
    if (year) {
        object.insert(QStringLiteral("year"), *year);
    }
    return object;
}

CredentialSchedule CredentialSchedule::fromJson(const QJsonObject &object)
{
    using namespace detail;
    CredentialSchedule schedule;
    const QString idText = requiredString(object, QStringLiteral("id"));
    // Only the canonical 36-character form (no braces).
    schedule.id = idText.size() == 36 ? QUuid::fromString(idText) : QUuid();
    if (schedule.id.isNull() && idText != QStringLiteral("00000000-0000-0000-0000-000000000000")) {
        throw CredentialDecodingError(QStringLiteral("\"id\": not a UUID"));
    }
    schedule.credentialSetName = requiredString(object, QStringLiteral("credentialSetName"));
    schedule.startMonth = requiredInteger(object, QStringLiteral("startMonth"));
    schedule.startDay = requiredInteger(object, QStringLiteral("startDay"));
    schedule.endMonth = requiredInteger(object, QStringLiteral("endMonth"));
    schedule.endDay = requiredInteger(object, QStringLiteral("endDay"));
    schedule.priority = requiredInteger(object, QStringLiteral("priority"));
    schedule.recurring = requiredBool(object, QStringLiteral("recurring"));
    // `year` may be missing; every other field must be present with its type.
    schedule.year = optionalInteger(object, QStringLiteral("year"));
    return schedule;
}

} // namespace morvane
