/*
 * Scans this computer's apps through ThisComputerApps and keeps the merged list plus a scanning
 * flag, announcing each change through notifyChanged. After the await, a scan stores its result
 * only if the model still exists and loads() still reports its number as current.
 */
#include "console/software/InstalledAppsModel.h"

#include "agent/apps/ThisComputerApps.h"
#include "console/software/SoftwareRows.h"

#include <QPointer>

namespace vigilex::software {

InstalledAppsModel::InstalledAppsModel(Clock &clock, ThisComputerApps &apps, QObject *parent)
    : view::PageModel(clock, parent), m_thisComputer(apps)
{
}

QCoro::Task<> InstalledAppsModel::scan()
{
    const QPointer self(this);
    const quint64 mine = loads().next();
    if (!m_scanning) {
        m_scanning = true;
        notifyChanged();
    }
    InstalledAppsDiscovery::Discovered found = co_await m_thisComputer.installedApps();
    if (!self || !loads().isCurrent(mine)) {
        co_return;
    }
    // The list from every app root goes first, so its copy of an identifier wins over the
    // applications folder's copy.
    m_apps = mergeInstalledApps(found.everywhere, found.applicationsFolder);
    m_scanning = false;
    notifyChanged();
}

QCoro::Task<NextPass> InstalledAppsModel::pass(CancelToken)
{
    co_await scan();
    co_return std::nullopt;
}

void InstalledAppsModel::stopped()
{
    // A scan still running is the page's and ends with it.
    if (m_scanning) {
        m_scanning = false;
        notifyChanged();
    }
}

} // namespace vigilex::software
