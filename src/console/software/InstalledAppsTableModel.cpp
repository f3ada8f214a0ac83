/*
 * Presents a list of installed apps as a Qt table: each row is one app, and each column answers
 * its own roles from that app's fields. setApps signals a value change when the bundle identifiers
 * and their order are unchanged, and a full reset otherwise. refreshTimes re-signals only the Last
 * Opened column, so views recompute relative times from the injected clock function.
 */
#include "console/software/InstalledAppsTableModel.h"

#include "console/kit/Formatters.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/ToolTip.h"
#include "console/software/SoftwareRows.h"

namespace vigilex::software {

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
    // Only horizontal header text is given; the running column falls to the default and gets an
    // empty title.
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
    // An index past the current list gives an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= int(m_apps.size())) {
        return {};
    }
    const InstalledApp &app = m_apps[size_t(index.row())];
    // IsRunningRole is answered before the column switch, so it can be asked of any cell in the
    // row.
    if (role == IsRunningRole) {
        return app.isRunning;
    }
    switch (index.column()) {
    case runningColumn:
        if (role == Qt::DecorationRole) {
            // Every row gets a dot, green when running and gray at 30% opacity otherwise; the tool
            // tip and accessible text spell out the state.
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
            // Display shows two lines, the name over the bundle identifier; the accessible text
            // joins them with a comma instead.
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
        // For example, version 2.1 with build 345 shows 2.1 over (345), while a build equal to the
        // version or "Unknown" leaves the version alone.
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
            // The relative part is computed against m_now() at each call, which is what lets
            // refreshTimes age it; a newline separates it from the absolute date for display, a
            // comma for screen readers.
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
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return app.path;
        }
        if (role == Qt::ToolTipRole) {
            // The tool tip repeats the whole path, since a narrow column cuts it short.
            return kit::plainTextToolTip(app.path);
        }
        return {};
    default:
        return {};
    }
}

void InstalledAppsTableModel::setApps(std::vector<InstalledApp> apps)
{
    // An identical list emits nothing, so a refresh with unchanged data leaves the view
    // undisturbed.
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
        // Covers every cell. m_apps is nonempty here, because two empty lists would have compared
        // equal and returned above, so the last row index is never -1.
        Q_EMIT dataChanged(index(0, 0), index(int(m_apps.size()) - 1, columnCount_ - 1));
        return;
    }
    // The identifiers or their order differ, so attached views are told to reread the whole model.
    beginResetModel();
    m_apps = std::move(apps);
    endResetModel();
}

void InstalledAppsTableModel::refreshTimes()
{
    // An empty table is skipped, since the last row index would be -1.
    if (!m_apps.empty()) {
        Q_EMIT dataChanged(index(0, lastOpenedColumn), index(int(m_apps.size()) - 1, lastOpenedColumn));
    }
}

} // namespace vigilex::software
