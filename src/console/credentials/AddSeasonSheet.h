#pragma once

#include "console/credentials/SeasonViewsModel.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QPushButton;
class QSpinBox;

namespace vigilex {

// The window-modal sheet that makes a new season: a credential set, start and end day, priority, and
// whether it recurs yearly (else the one year it applies in). "Add" hands the season to `onAdd` and
// closes; nothing else is checked. Deletes itself when closed.
//
// Named children: "credentialSetPicker", "startMonthPicker", "startDayPicker", "endMonthPicker",
// "endDayPicker", "priorityStepper", "recurringSwitch", "yearStepper", "cancelButton", "addButton".
class AddSeasonSheet : public QDialog
{
    Q_OBJECT
public:
    using AddAction = std::function<void(const morvane::CredentialSchedule &)>;

    // `currentYear`: the year a one-time season starts with (this year, from the caller's clock).
    AddSeasonSheet(QStringList credentialSetNames, int currentYear, AddAction onAdd, QWidget *parent = nullptr);

    const AddSeasonSheetModel &model() const { return m_model; }

private:
    void refresh();
    // Hands the season to the add action; false (the sheet stays open) when it cannot be added yet.
    bool add();

    AddSeasonSheetModel m_model;
    AddAction m_onAdd;

    QFormLayout *m_form = nullptr;
    QComboBox *m_setPicker = nullptr;
    QComboBox *m_startMonth = nullptr;
    QComboBox *m_startDay = nullptr;
    QComboBox *m_endMonth = nullptr;
    QComboBox *m_endDay = nullptr;
    QSpinBox *m_priority = nullptr;
    QCheckBox *m_recurring = nullptr;
    QSpinBox *m_year = nullptr;
    QPushButton *m_addButton = nullptr;
};

} // namespace vigilex
