#pragma once

#include "records/AlertMuteRecords.h"
#include "records/RosterMachine.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace vigilex {

class ReportingHealthBadge;

namespace kit {
class ElidedLabel;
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
    kit::ElidedLabel *m_name;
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

} // namespace machinepage
} // namespace vigilex
