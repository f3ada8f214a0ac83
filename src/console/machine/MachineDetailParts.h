#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailTexts.h"
#include "records/AlertMuteRecords.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QFrame>
#include <QWidget>

#include <functional>

class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vigilex {

class ReportingHealthBadge;

namespace kit {
class BusyIndicator;
class CardFrame;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// The header row: icon with health badge, name (or the rename field), serial, last seen, mute control.
class MachineHeader : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        // Saves a new name; false when it could not be saved.
        std::function<bool(const QString &name)> saveName;
        std::function<void(AlertSuppression::Duration)> mute;
        std::function<void()> unmute;
    };
    MachineHeader(Callbacks callbacks, QWidget *parent = nullptr);

    // Shows the machine as it is at `now`, with its mute.
    void show(const RosterMachine &machine, bool isThisComputer, const std::optional<AlertSuppression> &mute,
              const QDateTime &now);
    void setSaveError(const QString &error);

private:
    void beginEditing();
    void save();
    void endEditing();

    Callbacks m_callbacks;
    RosterMachine m_machine;
    QStackedWidget *m_nameStack;
    QLabel *m_name;
    QLabel *m_tag;
    QLineEdit *m_nameField;
    QToolButton *m_saveName;
    QLabel *m_saveError;
    QLabel *m_serial;
    QLabel *m_lastSeen;
    kit::SymbolLabel *m_dot;
    ReportingHealthBadge *m_badge;
    QToolButton *m_muteMenu;
    QToolButton *m_unmute;
    QLabel *m_remaining;
};

// The "Machine Details" card: its tiles.
class MachineDetailsCard : public QFrame
{
    Q_OBJECT
public:
    explicit MachineDetailsCard(QWidget *parent = nullptr);
    void show(const std::vector<DetailTile> &tiles);

private:
    QGridLayout *m_grid;
    std::vector<DetailTile> m_shown;
};

// A slot of the page for a section that is filled elsewhere: its header label, and a body to fill.
class SectionSlot : public QFrame
{
    Q_OBJECT
public:
    SectionSlot(const QString &objectName, const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }
    // The header row: symbol, title, then flexible space (controls added here stand at the trailing edge).
    QHBoxLayout *head() const { return m_head; }

private:
    QHBoxLayout *m_head;
    QVBoxLayout *m_body;
};

// The events of the Network Scout Log, the first 20 of them, as rows (symbol, title, detail, time).
class NetworkEventListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, TimeRole, ColorRole };
    explicit NetworkEventListModel(std::function<QDateTime()> now, QObject *parent = nullptr);
    void setEvents(const std::vector<NetworkEvent> &events);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::function<QDateTime()> m_now;
    std::vector<NetworkEvent> m_events;
};

// The sheet that schedules one app's update at a chosen time.
class ScheduleUpdateSheet : public QDialog
{
    Q_OBJECT
public:
    ScheduleUpdateSheet(MachineDetailModel &model, AvailableUpdate update, QWidget *parent = nullptr);
    QPushButton *scheduleButton() const { return m_schedule; }
    QDateTimeEdit *dateField() const { return m_date; }

private:
    void refreshEnabling();
    void schedule();

    MachineDetailModel &m_model;
    AvailableUpdate m_update;
    QDateTimeEdit *m_date;
    QPushButton *m_schedule;
};

// The sheet that schedules a restart of the machine or of one app.
class RestartScheduleSheet : public QDialog
{
    Q_OBJECT
public:
    RestartScheduleSheet(MachineDetailModel &model, const QString &machineName, QWidget *parent = nullptr);
    QPushButton *scheduleButton() const { return m_schedule; }
    QDateTimeEdit *dateField() const { return m_date; }
    // Moves the earliest time offered to now and enables "Schedule" by the model (a timer runs it each second).
    void refreshEnabling();

private:
    MachineDetailModel &m_model;
    QDateTimeEdit *m_date;
    QPushButton *m_schedule;
};

} // namespace machinepage
} // namespace vigilex
