#pragma once

#include "agent/apps/InstalledApp.h"
#include "console/base/RequestGeneration.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace vigilex {

class MachineDetailModel;
class ThisComputerApps;

// This computer's own applications, over the page model: what the page of this computer lists, filtered by
// running state. The page model's first pass scans them once; "Refresh" scans again. A stopped page drops a
// scan still running (dropStaleReplies).
class MachineLocalAppsModel : public QObject
{
    Q_OBJECT
public:
    enum class AppFilter { all, running, stopped };
    // The scan of this computer's applications.
    using Scan = std::function<QCoro::Task<std::vector<InstalledApp>>()>;

    MachineLocalAppsModel(MachineDetailModel &page, Scan scan);
    // The scan of this computer's maker's applications: the two discoveries (every app root, then the
    // applications folder alone) of one scan, merged (machinepage::mergeLocalApps).
    static QCoro::Task<std::vector<InstalledApp>> scanOf(const ThisComputerApps &apps);

    const std::vector<InstalledApp> &installedApps() const { return m_apps; }
    bool isScanningApps() const { return m_isScanning; }
    // Whether a scan has finished (its result, maybe none, is installedApps()).
    bool hasScannedApps() const { return m_hasScanned; }
    AppFilter appFilter() const { return m_filter; }
    void setAppFilter(AppFilter filter);

    // Never throws; applies only the newest scan.
    QCoro::Task<> scanLocalApps();
    // A scan still running is not applied, and none counts as running.
    void dropStaleReplies();

Q_SIGNALS:
    void changed();

private:
    Scan m_scan;
    std::vector<InstalledApp> m_apps;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    AppFilter m_filter = AppFilter::all;
    view::RequestGeneration m_requests;
};

} // namespace vigilex
