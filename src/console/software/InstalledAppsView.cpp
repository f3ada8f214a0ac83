/*
 * Builds the Installed Apps page: a toolbar with title, Refresh, search and running filter; a
 * stacked area switching between a scanning indicator, the table and an empty state; and a summary
 * line. InstalledAppsModel holds the scanned apps, and InstalledAppsTableModel holds the filtered
 * rows the table shows. refresh() recomputes the summary, the shown rows and the visible stack
 * page from the model, the filter and the search whenever any of them changes.
 */
#include "console/software/InstalledAppsView.h"

#include "agent/AgentContext.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/software/InstalledAppsModel.h"
#include "console/software/InstalledAppsTableModel.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vigilex {

using namespace software;

// m_env is declared before m_model and m_table, so it is already bound when their initialisers
// read the clock and the app source. The table's clock lambda asks for the time at each call
// rather than capturing one.
InstalledAppsView::InstalledAppsView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_env(view::Page::environment()),
      m_model(new InstalledAppsModel(*m_env.agent.clock, m_env.thisComputerApps, this)),
      m_table(new InstalledAppsTableModel([this] { return m_env.agent.clock->now(); }, this))
{
    setObjectName(QStringLiteral("installedAppsPage"));
    setAccessibleName(QStringLiteral("QUAV Installed Apps"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *toolbar = new QVBoxLayout;
    toolbar->setContentsMargins(16, 12, 16, 12);
    toolbar->setSpacing(12);
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("QUAV Installed Apps"), this);
    title->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    row->addWidget(title);
    row->addStretch(1);
    m_refresh = new QPushButton(kit::symbolIcon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    row->addWidget(m_refresh);
    toolbar->addLayout(row);
    // The search and the filter share the second row, so that the title keeps its whole width in a
    // narrow window.
    auto *filters = new QHBoxLayout;
    filters->setSpacing(12);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("appSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search apps..."));
    m_search->setAccessibleName(QStringLiteral("Search apps..."));
    m_search->setMaximumWidth(300);
    // Stretch 1 lets the field grow with the window up to its 300-pixel cap.
    filters->addWidget(m_search, 1);
    filters->addStretch(0);
    // The segments follow InstalledFilter's order (all, running, stopped), because the handler
    // below casts the index straight to the enum.
    m_filterControl = new kit::SegmentedControl(installedFilterTitles(), this);
    m_filterControl->setObjectName(QStringLiteral("installedFilter"));
    m_filterControl->setAccessibleName(QStringLiteral("Filter"));
    m_filterControl->setFixedWidth(220);
    m_filterControl->setCurrentIndex(0);
    filters->addWidget(m_filterControl);
    toolbar->addLayout(filters);
    page->addLayout(toolbar);
    page->addWidget(kit::divider(this));

    // Page order matters: refresh() selects 0 for scanning, 1 for the table and 2 for the empty
    // state by number.
    m_content = new QStackedWidget(this);
    auto *scanning = new QWidget(this);
    auto *scanningColumn = new QVBoxLayout(scanning);
    scanningColumn->addStretch(1);
    auto *busy = new kit::BusyIndicator(20, scanning);
    busy->setAccessibleName(QStringLiteral("Scanning QUAV apps..."));
    scanningColumn->addWidget(busy, 0, Qt::AlignHCenter);
    auto *scanningText = new QLabel(QStringLiteral("Scanning QUAV apps..."), scanning);
    scanningText->setObjectName(QStringLiteral("scanningText"));
    kit::styleLabel(scanningText, kit::TextStyle::callout, kit::Foreground::secondary);
    scanningColumn->addWidget(scanningText, 0, Qt::AlignHCenter);
    scanningColumn->addStretch(1);
    m_content->addWidget(scanning);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("installedAppsTable"));
    m_view->setAccessibleName(QStringLiteral("QUAV Installed Apps"));
    m_view->setModel(m_table);
    // Rows are display only; nothing can be selected.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setAlternatingRowColors(true);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    // Long paths are cut on the left so their last components stay visible.
    m_view->setTextElideMode(Qt::ElideLeft);
    m_view->verticalHeader()->hide();
    // The hidden vertical header still sizes each row to its contents, which fits the two-line
    // name, version and date cells.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // One width per Column value in order: dot, name, version, last opened, size, path. The loop
    // relies on there being exactly columnCount_ entries.
    const int widths[] = {16, 220, 80, 130, 80, 180};
    for (int column = 0; column < InstalledAppsTableModel::columnCount_; ++column) {
        m_view->setColumnWidth(column, widths[column]);
    }
    m_content->addWidget(m_view);
    // Starts with the no-search message; refresh() replaces it to match the current search.
    m_empty = new kit::EmptyStateView(QStringLiteral("No QUAV Apps Found"), QStringLiteral("app.dashed"),
                                      installedEmptyMessage(QString()), this);
    m_empty->setObjectName(QStringLiteral("installedAppsEmpty"));
    m_empty->setAccessibleName(QStringLiteral("No QUAV Apps Found"));
    m_content->addWidget(m_empty);
    page->addWidget(m_content, 1);
    page->addWidget(kit::divider(this));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("installedSummary"));
    m_summary->setContentsMargins(16, 10, 16, 10);
    kit::styleLabel(m_summary, kit::TextStyle::caption, kit::Foreground::secondary);
    page->addWidget(m_summary);

    // Filter and search changes only refilter the last scan; they never start a new one.
    connect(m_filterControl, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_filter = InstalledFilter(index);
        refresh();
    });
    connect(m_search, &QLineEdit::textChanged, this, &InstalledAppsView::refresh);
    // The scan's outcome reaches the page through the model's changed signal connected below, not
    // through the returned task.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->scan(); });
    connect(m_model, &InstalledAppsModel::changed, this, &InstalledAppsView::refresh);
    // "Last Opened" ages while the page is on screen.
    tickEvery(view::PageTick::minute, [this] { m_table->refreshTimes(); });
    watch(m_model);
    // Fills the summary and picks a stack page once, before any scan result exists.
    refresh();
}

void InstalledAppsView::refresh()
{
    // Refresh is disabled while a scan runs and re-enabled by the refresh() that follows the
    // scan's final notification.
    m_refresh->setEnabled(!m_model->isScanning());
    // The summary counts the whole scanned list, so its numbers ignore the filter and search.
    m_summary->setText(installedSummary(m_model->apps()));
    m_summary->setAccessibleName(m_summary->text());
    // While scanning, the table keeps its previous rows and only the indicator shows.
    if (m_model->isScanning()) {
        m_content->setCurrentIndex(0);
        return;
    }
    // The filtered copy is handed to the table model, which resets only when identifiers or their
    // order change.
    std::vector<InstalledApp> shown = filteredInstalledApps(m_model->apps(), m_filter, m_search->text());
    const bool any = !shown.empty();
    m_table->setApps(std::move(shown));
    m_empty->setContent(QStringLiteral("No QUAV Apps Found"), QStringLiteral("app.dashed"),
                        installedEmptyMessage(m_search->text()));
    // The empty state shows when the filter and search leave no row; its message names the search
    // if there is one.
    m_content->setCurrentIndex(any ? 1 : 2);
}

} // namespace vigilex
