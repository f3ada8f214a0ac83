#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vigilex::alerts {

// One row of the alerts page's muted machines or muted locations: the muted symbol, the name (a machine's
// serial beside it), the time left and an "Unmute" button. A row is made once per mute and kept by its key;
// loads and ticks update its texts in place, so its button keeps the keyboard focus.
//
// Named children: a machine row "mutedMachineRow" with "mutedMachineRemaining" and "unmuteMachine"; a
// location row "mutedLocationRow" with "mutedLocationStatus" and "unmuteLocation".
class MutedRowView : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { machine, location };

    MutedRowView(Kind kind, std::function<void()> onUnmute, QWidget *parent = nullptr);

    // The row's texts now: the machine's or location's name, a machine's serial (ignored for a location) and
    // the mute's time left or status.
    void showMute(const QString &name, const QString &serial, const QString &status);

private:
    QLabel *m_name;
    QLabel *m_serial = nullptr;
    QLabel *m_status;
    QPushButton *m_unmute;
};

} // namespace vigilex::alerts
