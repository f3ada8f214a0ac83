#pragma once

#include "console/base/Page.h"
#include "console/kit/KeyedRows.h"
#include "records/ShareRecords.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
}
class NetworkSharesModel;
class ShareEditorSheet;
class SharePasswordSheet;

// The console's network shares page: the fleet policy's shares (read-only here) and this computer's own,
// each with the status the share monitor last found, and the actions to check, mount, open, enter a fleet
// share's password, add, edit and stop monitoring. Owns no share state: everything is the monitor's.
//
// The rows are made once per share, section and activity line and updated in place by key, so a check
// of the monitor never takes away the focus, an open menu or a press in progress.
class NetworkSharesView : public view::Page
{
    Q_OBJECT
public:
    explicit NetworkSharesView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    ShareEditorSheet *editorSheet() const;
    SharePasswordSheet *passwordSheet() const;
    const QSet<QUuid> &mountingShareIds() const;

    // The page's actions, as its buttons and menus run them.
    void addShare();
    void editShare(const MonitoredShare &share);
    void setPassword(const MonitoredShare &share);
    void checkAll();
    void checkOne(const MonitoredShare &share);
    QCoro::Task<> mountNow(MonitoredShare share);
    QCoro::Task<> openInFileManager(MonitoredShare share);
    void stopMonitoring(const MonitoredShare &share);

private:
    void refresh();
    void updateList();
    QWidget *makeRow(const QString &key);
    void showMenu(QWidget *row, const MonitoredShare &share, bool isFleet, const QPoint &globalPosition);
    void openMountPoint(const QUuid &id);

    const ViewEnvironment &m_env;
    NetworkSharesModel *m_model;
    QLabel *m_lastCheck;
    QPushButton *m_check;
    kit::BusyIndicator *m_checkBusy;
    QPushButton *m_add;
    QStackedWidget *m_body;
    QPushButton *m_emptyAdd;
    std::unique_ptr<kit::KeyedRows> m_rows;
    QPointer<ShareEditorSheet> m_editor;
    bool m_editorShown = false;
    QPointer<SharePasswordSheet> m_passwordSheet;
    bool m_passwordShown = false;
};

} // namespace vigilex
