#pragma once

#include "credentials/CredentialSchedule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vigilex {

// Texts and rules of the season views (the seasons tab and the add-season sheet), without widgets.
namespace SeasonViewsModel {

// The short name of a month in the user's current locale ("Jan" ... "Dec" in English); months below 1
// give the first name, months above 12 the last.
QString shortMonthName(qint64 month);

QString explanationText();
QString addSeasonButtonTitle();
// Shown while there are no seasons.
QString noSchedulesText();

// "Oct 1 — Nov 15".
QString rangeText(const morvane::CredentialSchedule &schedule);
// "Yearly" for a recurring season, the year in plain digits for a one-year season, nothing otherwise.
std::optional<QString> badgeText(const morvane::CredentialSchedule &schedule);
// "P3".
QString priorityText(const morvane::CredentialSchedule &schedule);

} // namespace SeasonViewsModel

// State and rules of the add-season sheet.
class AddSeasonSheetModel
{
public:
    static constexpr int kMinPriority = 1;
    static constexpr int kMaxPriority = 10;
    static constexpr int kMinYear = 2020;
    static constexpr int kMaxYear = 2099;

    // `currentYear` is the year the "Year" stepper starts at.
    AddSeasonSheetModel(QStringList credentialSetNames, int currentYear);

    const QStringList &credentialSetNames() const { return m_names; }
    // The picker's items: "Select..." (value "") and then every name.
    QStringList pickerTitles() const;
    QStringList pickerValues() const;

    // The chosen set name; the first name when there are names, else "" ("Select...").
    QString selectedName() const { return m_selectedName; }
    void setSelectedName(const QString &name) { m_selectedName = name; }

    int startMonth = 1;
    int startDay = 1;
    int endMonth = 12;
    int endDay = 31;
    int priority = 1;
    bool recurring = true;
    int year;

    // "Add" needs a chosen set.
    bool canAdd() const { return !m_selectedName.isEmpty(); }
    // The "Year" stepper shows only for a season that does not recur.
    bool showsYear() const { return !recurring; }
    QString priorityLabel() const;
    QString yearLabel() const;

    // The new season (new id); no year when it recurs.
    morvane::CredentialSchedule buildSchedule() const;

private:
    QStringList m_names;
    QString m_selectedName;
};

} // namespace vigilex
