#pragma once

#include "agent/apps/InstalledApp.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <functional>
#include <vector>

namespace vigilex::software {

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

} // namespace vigilex::software
