#pragma once

#include "console/base/ViewEnvironment.h"
#include "records/ShareRecords.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
}
class ShareEditorSheet;
class SharePasswordSheet;

// The console's network shares page: the fleet policy's shares (read-only here) and this computer's own,
// each with the status the share monitor last found, and the actions to check, mount, open, enter a fleet
// share's password, add, edit and stop monitoring. Owns no share state: everything is the monitor's.
//
// Whether a fleet share's password is stored is read from the keychain when the page is shown, after a
// password is saved and when the shares change, and kept per share: never a keychain read per redraw.
class NetworkSharesView : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkSharesView(ViewEnvironment environment, QWidget *parent = nullptr);

    ShareEditorSheet *editorSheet() const;
    SharePasswordSheet *passwordSheet() const;
    const QSet<QUuid> &mountingShareIds() const { return m_mounting; }

    // The page's actions, as its buttons and menus run them.
    void addShare();
    void editShare(const MonitoredShare &share);
    void setPassword(const MonitoredShare &share);
    void checkAll();
    void checkOne(const MonitoredShare &share);
    QCoro::Task<> mountNow(MonitoredShare share);
    QCoro::Task<> openInFileManager(MonitoredShare share);
    void stopMonitoring(const MonitoredShare &share);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshPasswords();
    void refresh();
    void rebuildList();
    QWidget *shareRow(const MonitoredShare &share, bool isFleet, QWidget *parent);
    void openMountPoint(const QUuid &id);

    ViewEnvironment m_env;
    QLabel *m_lastCheck;
    QPushButton *m_check;
    kit::BusyIndicator *m_checkBusy;
    QPushButton *m_add;
    QStackedWidget *m_body;
    QPushButton *m_emptyAdd;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_list;
    QSet<QUuid> m_mounting;
    QHash<QUuid, bool> m_passwordStored;
    QPointer<ShareEditorSheet> m_editor;
    bool m_editorShown = false;
    QPointer<SharePasswordSheet> m_passwordSheet;
    bool m_passwordShown = false;
};

} // namespace vigilex
