#pragma once

#include "console/base/Page.h"
#include "console/dashboard/DashboardTexts.h"

#include <QScrollArea>

#include <vector>

class QGridLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace vigilex {

namespace dashboard {
class AlertRowsView;
class AppTableView;
class CardView;
class DashboardModel;
class SummaryRowsView;
class ThisComputerCard;
} // namespace dashboard

// The console's page about this computer: its card (identity, check-in, gauges, scout report) and a grid
// of seven cards (storage, memory, running apps, alerts, policy, software updates, fleet), in a page that
// scrolls vertically. Read-only: it measures nothing and keeps no loop of its own; each card is updated in
// place when the service it shows signals a change, and the system monitor's pass (every 15 seconds)
// refreshes the times and the check-in. Its model reads the backup manifest and the stored policy sync.
class DashboardView : public view::Page
{
    Q_OBJECT
public:
    explicit DashboardView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~DashboardView() override;

    // Reads every figure again.
    void refreshAll();

    dashboard::DashboardModel &model() const { return *m_model; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrangeCards();
    void fitToWidth();
    void refreshThisComputer();
    void refreshStorageAndMemory();
    void refreshRunningApps();
    void refreshAlerts();
    void refreshPolicy();
    void refreshUpdates();
    void refreshFleet();
    QDateTime now() const;

    const ViewEnvironment &m_env;
    dashboard::DashboardModel *m_model;
    QScrollArea *m_scroll;
    QGridLayout *m_grid;
    std::vector<dashboard::CardView *> m_cards;
    bool m_narrow = false;
    int m_wideMinimum = 0;
    dashboard::ThisComputerCard *m_thisComputer;
    dashboard::CardView *m_storage;
    dashboard::CardView *m_memory;
    dashboard::CardView *m_apps;
    dashboard::CardView *m_alerts;
    dashboard::CardView *m_policy;
    dashboard::CardView *m_updates;
    dashboard::CardView *m_fleet;
    dashboard::SummaryRowsView *m_storageRows;
    QProgressBar *m_storageBar;
    QWidget *m_lowDisk;
    dashboard::SummaryRowsView *m_memoryUsed;
    QProgressBar *m_memoryBar;
    dashboard::SummaryRowsView *m_memoryPressure;
    dashboard::AppTableView *m_appTable;
    dashboard::AlertRowsView *m_alertRows;
    QLabel *m_noPolicy;
    dashboard::SummaryRowsView *m_policyRows;
    dashboard::SummaryRowsView *m_updateRows;
    dashboard::SummaryRowsView *m_fleetRows;
};

// The palette colour of a dashboard tone, as it is now (light or dark).
QColor dashboardColor(dashboard::Tone tone);

} // namespace vigilex
