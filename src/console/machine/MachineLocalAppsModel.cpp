/*
 * Holds the result of scanning this computer's applications, along with a running-state filter.
 * scanLocalApps takes a fresh request token, raises the scanning flag, awaits the injected Scan
 * and puts its result in place only if the token is still current. dropStaleReplies invalidates
 * the tokens and lowers the flag. scanOf builds the usual Scan by merging the two discovery lists.
 */
#include "console/machine/MachineLocalAppsModel.h"

#include "agent/apps/ThisComputerApps.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineSectionTexts.h"

#include <QPointer>

#include <exception>

namespace vigilex {

// The scan may be an empty function; scanLocalApps then finishes with no apps and still counts as
// scanned.
MachineLocalAppsModel::MachineLocalAppsModel(MachineDetailModel &page, Scan scan)
    : QObject(&page), m_scan(std::move(scan))
{
}

QCoro::Task<std::vector<InstalledApp>> MachineLocalAppsModel::scanOf(const ThisComputerApps &apps)
{
    InstalledAppsDiscovery::Discovered found = co_await apps.installedApps();
    // "everywhere" is passed as the known list, so when a bundle id is found in both lists, its
    // entry from that list is the one kept.
    co_return machinepage::mergeLocalApps(std::move(found.everywhere), std::move(found.applicationsFolder));
}

void MachineLocalAppsModel::setAppFilter(AppFilter filter)
{
    // Setting the same filter again emits nothing.
    if (m_filter != filter) {
        m_filter = filter;
        Q_EMIT changed();
    }
}

void MachineLocalAppsModel::dropStaleReplies()
{
    m_requests.invalidate();
    // The flag is lowered here because the invalidated scan will never reach the code that
    // normally lowers it.
    if (m_isScanning) {
        m_isScanning = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> MachineLocalAppsModel::scanLocalApps()
{
    QPointer<MachineLocalAppsModel> self(this);
    const quint64 mine = m_requests.next();
    // Overlapping scans leave the flag raised until the newest one is applied.
    if (!m_isScanning) {
        m_isScanning = true;
        Q_EMIT changed();
    }
    std::vector<InstalledApp> apps;
    if (m_scan) {
        try {
            // A throwing scan leaves apps empty, so the result is an empty list that is still
            // marked as scanned.
            apps = co_await m_scan();
        } catch (const std::exception &) {
            // The scan does not fail; an app it cannot read is simply absent.
        }
    }
    // A stale scan does not lower the flag; only the newest scan, or dropStaleReplies, does that.
    if (!self || !m_requests.isCurrent(mine)) {
        co_return;
    }
    m_apps = std::move(apps);
    m_isScanning = false;
    m_hasScanned = true;
    Q_EMIT changed();
}

} // namespace vigilex
