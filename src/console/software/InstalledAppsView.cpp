#include "console/software/InstalledAppsView.h"

#include "agent/AgentContext.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/Formatters.h"
#include "console/kit/Palette.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/software/AppManagerModel.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vigilex {

using namespace software;

namespace software {

InstalledAppsTableModel::InstalledAppsTableModel(Now now, QObject *parent)
    : QAbstractTableModel(parent), m_now(std::move(now))
{
}

int InstalledAppsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

int InstalledAppsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant InstalledAppsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case nameColumn:
        return QStringLiteral("Name");
    case versionColumn:
        return QStringLiteral("Version");
    case lastOpenedColumn:
        return QStringLiteral("Last Opened");
    case sizeColumn:
        return QStringLiteral("Size");
    case pathColumn:
        return QStringLiteral("Path");
    default:
        return QString();
    }
}

QVariant InstalledAppsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_apps.size())) {
        return {};
    }
    const InstalledApp &app = m_apps[size_t(index.row())];
    if (role == IsRunningRole) {
        return app.isRunning;
    }
    switch (index.column()) {
    case runningColumn:
        if (role == Qt::DecorationRole) {
            return kit::symbolIcon(QStringLiteral("circle.fill"),
                                   app.isRunning ? kit::color(kit::SystemColor::green)
                                                 : kit::withOpacity(kit::color(kit::SystemColor::gray), 0.3));
        }
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
            return app.isRunning ? QStringLiteral("Running") : QStringLiteral("Not Running");
        }
        return {};
    case nameColumn:
        if (role == Qt::DisplayRole) {
            return app.name + QLatin1Char('\n') + app.bundleId;
        }
        if (role == Qt::AccessibleTextRole) {
            return app.name + QStringLiteral(", ") + app.bundleId;
        }
        if (role == SubtitleRole) {
            return app.bundleId;
        }
        return {};
    case versionColumn: {
        const QString build = buildSubline(app);
        if (role == Qt::DisplayRole) {
            return build.isEmpty() ? app.version : app.version + QLatin1Char('\n') + build;
        }
        if (role == Qt::AccessibleTextRole) {
            return build.isEmpty() ? app.version : app.version + QLatin1Char(' ') + build;
        }
        return {};
    }
    case lastOpenedColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            if (!app.lastOpened) {
                return QStringLiteral("—");
            }
            return kit::relativeTimeText(*app.lastOpened, m_now()) +
                   (role == Qt::DisplayRole ? QStringLiteral("\n") : QStringLiteral(", ")) +
                   kit::abbreviatedDateTimeText(*app.lastOpened);
        }
        return {};
    case sizeColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return app.fileSize ? kit::fileSizeText(*app.fileSize) : QStringLiteral("—");
        }
        return {};
    case pathColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
            return app.path;
        }
        return {};
    default:
        return {};
    }
}

void InstalledAppsTableModel::setApps(std::vector<InstalledApp> apps)
{
    if (apps == m_apps) {
        return;
    }
    // Same identifiers in the same order: values change in place; otherwise the table is filled anew (a
    // short list that a scan replaces).
    const bool sameRows = apps.size() == m_apps.size() && std::equal(apps.cbegin(), apps.cend(), m_apps.cbegin(),
                                                                     [](const InstalledApp &a, const InstalledApp &b) {
                                                                         return a.bundleId == b.bundleId;
                                                                     });
    if (sameRows) {
        m_apps = std::move(apps);
        Q_EMIT dataChanged(index(0, 0), index(int(m_apps.size()) - 1, columnCount_ - 1));
        return;
    }
    beginResetModel();
    m_apps = std::move(apps);
    endResetModel();
}

void InstalledAppsTableModel::refreshTimes()
{
    if (!m_apps.empty()) {
        Q_EMIT dataChanged(index(0, lastOpenedColumn), index(int(m_apps.size()) - 1, lastOpenedColumn));
    }
}

} // namespace software

InstalledAppsView::InstalledAppsView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment)),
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
    filters->addWidget(m_search, 1);
    filters->addStretch(0);
    m_filterControl = new kit::SegmentedControl(installedFilterTitles(), this);
    m_filterControl->setObjectName(QStringLiteral("installedFilter"));
    m_filterControl->setAccessibleName(QStringLiteral("Filter"));
    m_filterControl->setFixedWidth(220);
    m_filterControl->setCurrentIndex(0);
    filters->addWidget(m_filterControl);
    toolbar->addLayout(filters);
    page->addLayout(toolbar);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    page->addWidget(line);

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
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setAlternatingRowColors(true);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideLeft);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {16, 220, 80, 130, 80, 180};
    for (int column = 0; column < InstalledAppsTableModel::columnCount_; ++column) {
        m_view->setColumnWidth(column, widths[column]);
    }
    m_content->addWidget(m_view);
    m_empty = new kit::EmptyStateView(QStringLiteral("No QUAV Apps Found"), QStringLiteral("app.dashed"),
                                      installedEmptyMessage(QString()), this);
    m_empty->setObjectName(QStringLiteral("installedAppsEmpty"));
    m_empty->setAccessibleName(QStringLiteral("No QUAV Apps Found"));
    m_content->addWidget(m_empty);
    page->addWidget(m_content, 1);
    auto *line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    page->addWidget(line2);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("installedSummary"));
    m_summary->setContentsMargins(16, 10, 16, 10);
    kit::styleLabel(m_summary, kit::TextStyle::caption, kit::Foreground::secondary);
    page->addWidget(m_summary);

    connect(m_filterControl, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_filter = InstalledFilter(index);
        refresh();
    });
    connect(m_search, &QLineEdit::textChanged, this, &InstalledAppsView::refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] { scanApps(); });
    m_clockTimer.setInterval(30000);
    connect(&m_clockTimer, &QTimer::timeout, m_table, &InstalledAppsTableModel::refreshTimes);
    refresh();
}

QCoro::Task<> InstalledAppsView::scanApps()
{
    QPointer<InstalledAppsView> self(this);
    const quint64 mine = ++m_scanGeneration;
    m_scanning = true;
    refresh();
    std::vector<InstalledApp> apps = co_await readInstalledApps(m_env.agent, false);
    if (!self || mine != m_scanGeneration) {
        co_return;
    }
    m_apps = std::move(apps);
    m_scanning = false;
    refresh();
}

void InstalledAppsView::refresh()
{
    m_refresh->setEnabled(!m_scanning);
    m_summary->setText(installedSummary(m_apps));
    m_summary->setAccessibleName(m_summary->text());
    if (m_scanning) {
        m_content->setCurrentIndex(0);
        return;
    }
    std::vector<InstalledApp> shown = filteredInstalledApps(m_apps, m_filter, m_search->text());
    const bool any = !shown.empty();
    m_table->setApps(std::move(shown));
    m_empty->setContent(QStringLiteral("No QUAV Apps Found"), QStringLiteral("app.dashed"),
                        installedEmptyMessage(m_search->text()));
    m_content->setCurrentIndex(any ? 1 : 2);
}

void InstalledAppsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_clockTimer.start();
    scanApps();
}

void InstalledAppsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clockTimer.stop();
    ++m_scanGeneration; // a scan still running is the page's and ends with it
    m_scanning = false;
}

} // namespace vigilex
