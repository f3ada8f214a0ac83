#pragma once

#include "console/alerts/AlertTexts.h"
#include "console/base/Page.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class EmptyStateView;
class KeyedRows;
class SegmentedControl;
class SymbolLabel;
} // namespace kit

namespace alerts {
class AlertActionsBar;
class AlertListModel;
class FleetAlertsModel;
class LocationNotificationsView;
} // namespace alerts

// The console's alerts page: this computer's active alerts and history, the fleet's alerts (loaded every
// 15 seconds while the page is shown), the muted machines and locations, and the location rules sheet.
// Texts and rules live in console/alerts/AlertTexts, FleetAlertsModel and LocationRulesModel; the lists
// are AlertListModels painted by AlertRowDelegate.
class AlertsView : public view::Page
{
    Q_OBJECT
public:
    explicit AlertsView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~AlertsView() override;

    alerts::FleetAlertsModel &fleetModel() const { return *m_fleet; }
    alerts::AlertListModel &activeList() const { return *m_activeList; }
    alerts::AlertListModel &historyList() const { return *m_historyList; }
    alerts::AlertListModel &fleetList() const { return *m_fleetList; }
    void selectTab(alerts::AlertTab tab);
    alerts::AlertTab selectedTab() const { return m_tab; }
    // Presents the location rules sheet.
    void openLocationRules();
    alerts::LocationNotificationsView *locationSheet() const;

protected:
    void activated() override;

private:
    QWidget *makeListPage(const QString &name, alerts::AlertListModel *model, QListView *&view,
                          alerts::AlertActionsBar *&bar, kit::EmptyStateView *&empty, QWidget *extra = nullptr);
    void refreshActive();
    void refreshHistory();
    void refreshFleet();
    void refreshBadge();
    void refreshBanner();
    void refreshLoading();
    void refreshMutedSections();
    void loadMutedLocationRules();
    void updateActions(QListView *view, alerts::AlertActionsBar *bar);
    void bindActions(QListView *view, alerts::AlertActionsBar *bar);
    QDateTime now() const;

    const ViewEnvironment &m_env;
    alerts::FleetAlertsModel *m_fleet;
    alerts::AlertListModel *m_activeList;
    alerts::AlertListModel *m_historyList;
    alerts::AlertListModel *m_fleetList;
    alerts::AlertTab m_tab = alerts::AlertTab::active;
    std::vector<LocationNotificationRule> m_mutedLocations;

    QLabel *m_badge;
    QToolButton *m_rulesButton;
    QToolButton *m_refreshButton;
    kit::BusyIndicator *m_refreshBusy;
    kit::SegmentedControl *m_tabs;
    QWidget *m_banner;
    kit::SymbolLabel *m_bannerSymbol;
    QLabel *m_bannerText;
    QStackedWidget *m_pages;
    QListView *m_activeView;
    QListView *m_historyView;
    QListView *m_fleetView;
    alerts::AlertActionsBar *m_activeBar;
    alerts::AlertActionsBar *m_historyBar;
    alerts::AlertActionsBar *m_fleetBar;
    kit::EmptyStateView *m_activeEmpty;
    kit::EmptyStateView *m_historyEmpty;
    kit::EmptyStateView *m_fleetEmpty;
    QLabel *m_fleetLoading;
    QLabel *m_fleetUnreachable;
    QWidget *m_mutedMachines;
    std::unique_ptr<kit::KeyedRows> m_mutedMachineList; // by serial
    QWidget *m_mutedLocationsBox;
    std::unique_ptr<kit::KeyedRows> m_mutedLocationList; // by location code
    QPointer<alerts::LocationNotificationsView> m_locationSheet;
};

} // namespace vigilex
