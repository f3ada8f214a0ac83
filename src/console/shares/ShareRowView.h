#pragma once

#include "console/shares/ShareTexts.h"
#include "records/ShareRecords.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class ColorDot;
class ElidedLabel;
} // namespace kit

// What a share row's controls ask the page to do, with the share the row shows at that moment.
struct ShareRowActions
{
    std::function<void(const MonitoredShare &)> setPassword;
    std::function<void(const MonitoredShare &)> mountNow;
    std::function<void(const MonitoredShare &)> open;
    std::function<void(const MonitoredShare &)> edit;
    // The row's context menu, at `globalPosition`; the menu is the row's child.
    std::function<void(QWidget *row, const MonitoredShare &, const QPoint &globalPosition)> menu;
};

// One share of the network shares page: the status dot, the name with its badges, the address, the status
// line, and the row's buttons. It is made once per share and updated in place (showShare()), so its focus, its
// open menu and a press in progress outlive every check of the monitor.
class ShareRowView : public QWidget
{
    Q_OBJECT
public:
    ShareRowView(bool isFleet, ShareRowActions actions, QWidget *parent = nullptr);

    // Shows `share` as `row` describes it.
    void showShare(const MonitoredShare &share, const shares::ShareRow &row);
    const MonitoredShare &share() const { return m_share; }

private:
    ShareRowActions m_actions;
    MonitoredShare m_share;
    kit::ColorDot *m_dot;
    QLabel *m_name;
    QWidget *m_manualBadge;
    kit::ElidedLabel *m_address;
    QLabel *m_status;
    kit::ElidedLabel *m_detail;
    QLabel *m_checkedTime;
    QPushButton *m_setPassword;
    kit::BusyIndicator *m_mountBusy;
    QPushButton *m_mountNow;
    QToolButton *m_open;
    QToolButton *m_edit;
};

} // namespace vigilex
