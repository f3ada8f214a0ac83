#pragma once

#include "credentials/CredentialSet.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace morvane {

// A season: assigns the credential set named `credentialSetName` to a range of days of the year,
// with a priority (higher wins). Told apart by `id`; there is no equality of its own.
struct CredentialSchedule
{
    QUuid id;
    QString credentialSetName;
    qint64 startMonth = 0;
    qint64 startDay = 0;
    qint64 endMonth = 0;
    qint64 endDay = 0;
    qint64 priority = 0;
    bool recurring = false;
    std::optional<qint64> year;

    // Makes a new random id.
    CredentialSchedule(QString credentialSetName, qint64 startMonth, qint64 startDay, qint64 endMonth, qint64 endDay,
                       qint64 priority, bool recurring, std::optional<qint64> year);

    // Whether the season applies on the calendar day on which `instant` falls in `timeZone`.
    bool matches(const QDateTime &instant, const QTimeZone &timeZone) const;

    // Stored form: property names as keys, "id" as upper-case UUID text, "year" left out when absent.
    QJsonObject toJson() const;
    // Strict: every key but "year" must be present with its type. Throws CredentialDecodingError.
    static CredentialSchedule fromJson(const QJsonObject &object);

private:
    CredentialSchedule() = default;
};

} // namespace morvane
