#pragma once

#include <QDialog>

class QDateTimeEdit;
class QPushButton;

namespace vigilex {

class MachineDetailModel;

namespace machinepage {

// The sheet that schedules a restart of the machine or of one app.
class RestartScheduleSheet : public QDialog
{
    Q_OBJECT
public:
    RestartScheduleSheet(MachineDetailModel &model, const QString &machineName, QWidget *parent = nullptr);
    QPushButton *scheduleButton() const { return m_schedule; }
    QDateTimeEdit *dateField() const { return m_date; }
    // Moves the earliest time offered to now and enables "Schedule" by the model (the page runs it every
    // second while the sheet is open).
    void refreshEnabling();

private:
    MachineDetailModel &m_model;
    QDateTimeEdit *m_date;
    QPushButton *m_schedule;
};

} // namespace machinepage
} // namespace vigilex
