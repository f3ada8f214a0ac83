#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/software/SoftwareRows.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vigilex {

namespace kit {
class EmptyStateView;
class SegmentedControl;
} // namespace kit

namespace software {

// The installed apps as a table: running dot, name and bundle identifier, version and build, last opened,
// size, path. Rows are identified by bundle identifier; setApps() updates them in place.
class InstalledAppsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { runningColumn, nameColumn, versionColumn, lastOpenedColumn, sizeColumn, pathColumn, columnCount_ };
    enum Role { SubtitleRole = Qt::UserRole + 1, IsRunningRole };
    using Now = std::function<QDateTime()>;

    explicit InstalledAppsTableModel(Now now, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setApps(std::vector<InstalledApp> apps);
    const std::vector<InstalledApp> &apps() const { return m_apps; }
    void refreshTimes();

private:
    Now m_now;
    std::vector<InstalledApp> m_apps;
};

} // namespace software

// The "QUAV Installed Apps" page: the maker's apps on this computer, scanned when the page comes on screen
// and on Refresh, narrowed by running state and a search.
class InstalledAppsView : public QWidget
{
    Q_OBJECT
public:
    explicit InstalledAppsView(ViewEnvironment environment, QWidget *parent = nullptr);

    // Scans again (the Refresh button; also when the page comes on screen).
    QCoro::Task<> scanApps();
    bool isScanning() const { return m_scanning; }
    const std::vector<InstalledApp> &apps() const { return m_apps; }
    software::InstalledAppsTableModel &tableModel() const { return *m_table; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    ViewEnvironment m_env;
    std::vector<InstalledApp> m_apps;
    bool m_scanning = false;
    quint64 m_scanGeneration = 0;
    software::InstalledFilter m_filter = software::InstalledFilter::all;
    software::InstalledAppsTableModel *m_table;
    kit::SegmentedControl *m_filterControl;
    QPushButton *m_refresh;
    QLineEdit *m_search;
    QStackedWidget *m_content;
    QTableView *m_view;
    kit::EmptyStateView *m_empty;
    QLabel *m_summary;
    QTimer m_clockTimer;
};

} // namespace vigilex
