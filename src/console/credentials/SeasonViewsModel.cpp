/*
 * Formats credential schedules for the seasons tab and holds the add-season sheet's state, with no
 * widgets involved. The free functions turn one schedule into range, badge and priority strings.
 * AddSeasonSheetModel keeps the sheet's fields as public members and offers the set picker as two
 * index-aligned lists. buildSchedule() turns the current fields into a new schedule.
 */
#include "console/credentials/SeasonViewsModel.h"

#include <QLocale>

#include <algorithm>

namespace vigilex {

namespace SeasonViewsModel {

QString shortMonthName(qint64 month)
{
    // Clamping happens before the cast to int, so any qint64 ends up in 1..12. For example, 0
    // gives 1 and 13 gives 12.
    const int clamped = static_cast<int>(std::clamp<qint64>(month, 1, 12));
    return QLocale().monthName(clamped, QLocale::ShortFormat);
}

QString explanationText()
{
    return QStringLiteral("Assign credential sets to date ranges. Higher priority wins on overlap.");
}

QString addSeasonButtonTitle()
{
    return QStringLiteral("+ Add Season");
}

QString noSchedulesText()
{
    return QStringLiteral("No schedules \u2014 using first credential set year-round");
}

QString rangeText(const morvane::CredentialSchedule &schedule)
{
    return shortMonthName(schedule.startMonth) + QLatin1Char(' ') + QString::number(schedule.startDay) +
           QStringLiteral(" \u2014 ") + shortMonthName(schedule.endMonth) + QLatin1Char(' ') +
           QString::number(schedule.endDay);
}

std::optional<QString> badgeText(const morvane::CredentialSchedule &schedule)
{
    // Recurrence is checked first, so a recurring schedule that also carries a year still shows
    // "Yearly".
    if (schedule.recurring) {
        return QStringLiteral("Yearly");
    }
    if (schedule.year) {
        return QString::number(*schedule.year);
    }
    return std::nullopt;
}

QString priorityText(const morvane::CredentialSchedule &schedule)
{
    return QStringLiteral("P") + QString::number(schedule.priority);
}

} // namespace SeasonViewsModel

AddSeasonSheetModel::AddSeasonSheetModel(QStringList credentialSetNames, int currentYear)
    : year(currentYear), m_names(std::move(credentialSetNames))
{
    // With an empty name list the selection stays empty, so canAdd() is false until
    // setSelectedName() sets a non-empty name.
    if (!m_names.isEmpty()) {
        m_selectedName = m_names.first();
    }
}

QStringList AddSeasonSheetModel::pickerTitles() const
{
    // Titles and values line up by index. Index 0 is the placeholder, whose value is empty, and
    // index i + 1 is m_names[i] in both lists.
    return QStringList{QStringLiteral("Select...")} + m_names;
}

QStringList AddSeasonSheetModel::pickerValues() const
{
    return QStringList{QString()} + m_names;
}

QString AddSeasonSheetModel::priorityLabel() const
{
    return QStringLiteral("Priority: ") + QString::number(priority);
}

QString AddSeasonSheetModel::yearLabel() const
{
    return QStringLiteral("Year: ") + QString::number(year);
}

morvane::CredentialSchedule AddSeasonSheetModel::buildSchedule() const
{
    // The stepper's year is passed only for a one-off season. A recurring season gets nullopt
    // whatever `year` holds.
    return morvane::CredentialSchedule(m_selectedName, startMonth, startDay, endMonth, endDay, priority, recurring,
                                       recurring ? std::nullopt : std::optional<qint64>(year));
}

} // namespace vigilex
