#pragma once

#include "fleet/FleetRecords.h"

#include <QDialog>

class QDateTimeEdit;
class QPushButton;

namespace vigilex {

class MachineDetailModel;

namespace machinepage {

// The sheet that schedules one app's update at a chosen time.
class ScheduleUpdateSheet : public QDialog
{
    Q_OBJECT
public:
    ScheduleUpdateSheet(MachineDetailModel &model, AvailableUpdate update, QWidget *parent = nullptr);
    QPushButton *scheduleButton() const { return m_schedule; }
    QDateTimeEdit *dateField() const { return m_date; }

    // Moves the earliest time offered to now and enables "Schedule" by the model (the page runs it every
    // second while the sheet is open).
    void refreshEnabling();

private:
    void schedule();

    MachineDetailModel &m_model;
    AvailableUpdate m_update;
    QDateTimeEdit *m_date;
    QPushButton *m_schedule;
};

} // namespace machinepage
} // namespace vigilex
