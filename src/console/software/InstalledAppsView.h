#pragma once

#include "console/base/Page.h"
#include "console/software/SoftwareRows.h"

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
class InstalledAppsModel;
class InstalledAppsTableModel;
} // namespace software

// The "QUAV Installed Apps" page: the maker's apps on this computer, scanned when the page comes on screen
// and on Refresh, narrowed by running state and a search.
class InstalledAppsView : public view::Page
{
    Q_OBJECT
public:
    explicit InstalledAppsView(const ViewEnvironment &environment, QWidget *parent = nullptr);

    software::InstalledAppsModel &model() const { return *m_model; }
    software::InstalledAppsTableModel &tableModel() const { return *m_table; }

private:
    void refresh();

    const ViewEnvironment &m_env;
    software::InstalledAppsModel *m_model;
    software::InstalledFilter m_filter = software::InstalledFilter::all;
    software::InstalledAppsTableModel *m_table;
    kit::SegmentedControl *m_filterControl;
    QPushButton *m_refresh;
    QLineEdit *m_search;
    QStackedWidget *m_content;
    QTableView *m_view;
    kit::EmptyStateView *m_empty;
    QLabel *m_summary;
};

} // namespace vigilex
