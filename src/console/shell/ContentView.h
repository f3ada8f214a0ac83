#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/commands/BatchCommandSheet.h"
#include "console/shell/SidebarSelection.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace vigilex {

class MainWindowTasks;
class PendingRestartBanner;
class Sidebar;
class UnlockPrompt;

namespace view {
class TickSubscription;
}

// The main window's root view: a split view with the sidebar column (its toolbar with the app-lock toggle
// and "Batch Actions", the search field and the list of pages and machines) and the detail column, which
// holds only the page of the sidebar's selection (DetailRouting).
//
// Its view state (selection, search, group choices and filters, the unlock prompt's refusal, the fleet
// alert count) lives as long as the window is shown: the window registry hides the window instead of
// closing it, so hiding stops the window's tasks and the next showing starts afresh on the dashboard.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(ViewEnvironment environment, QWidget *parent = nullptr);
    ~ContentView() override;

    const ViewEnvironment &environment() const { return m_environment; }

    Sidebar *sidebar() const { return m_sidebar; }
    const std::optional<SidebarSelection> &selection() const;
    // The detail column's page.
    QWidget *currentPage() const { return m_page; }
    bool tasksRunning() const { return m_tasksRunning; }
    // Whether the machine rows are repainted as they age (while the window is shown).
    bool agesRows() const { return m_ageTick != nullptr; }
    MainWindowTasks *windowTasks() const { return m_windowTasks; }
    PendingRestartBanner *restartBanner() const { return m_restartBanner; }
    // The batch command sheet while it is open.
    BatchCommandSheet *batchSheet() const { return m_batchSheet; }

    // The fleet's unacknowledged alerts of other machines (counted with isUnacknowledgedForeignAlert by the
    // window's fleet-alert task), shown in the Alerts badge with the alert service's active alerts.
    void setFleetAlertCount(int count);
    int fleetAlertCount() const { return m_fleetAlertCount; }

Q_SIGNALS:
    // "Batch Actions" was clicked: the batch command sheet opens over the window.
    void batchSheetRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void startWindowTasks();
    void stopWindowTasks();
    void resetViewState();

    void updateFigures();
    void updateVisibility();
    void updateRoster();
    void route();

    void readLockPassword();
    void updateLockToggle();
    void toggleAppLock();
    void openUnlockPrompt();
    void openBatchSheet();

    ViewEnvironment m_environment;
    QSplitter *m_splitter;
    Sidebar *m_sidebar;
    QToolButton *m_lockButton;
    QToolButton *m_batchButton;
    QWidget *m_detail;
    QVBoxLayout *m_detailLayout;
    QWidget *m_page = nullptr;
    QString m_pageKey;

    PendingRestartBanner *m_restartBanner;
    MainWindowTasks *m_windowTasks;
    QPointer<BatchCommandSheet> m_batchSheet;
    QPointer<UnlockPrompt> m_unlockPrompt;
    bool m_unlockFailed = false;
    // Whether an app password is (or may be) stored: read on events, never per paint.
    bool m_mayHavePassword = false;
    int m_fleetAlertCount = 0;

    // Repaints the machine rows every minute of the console's tick while shown, so their health labels age on
    // screen.
    std::unique_ptr<view::TickSubscription> m_ageTick;
    bool m_tasksRunning = false;
    // Hidden since the last reset: the next showing starts afresh.
    bool m_freshStateDue = false;
};

} // namespace vigilex
