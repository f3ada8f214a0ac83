#pragma once

#include "agent/apps/InstalledApp.h"
#include "console/base/PageModel.h"

#include <vector>

namespace vigilex {

class ThisComputerApps;

namespace software {

// The Installed Apps page without a screen: this computer's maker's apps as last scanned (every app root's
// copy winning for an identifier) and whether a scan runs. The page's pass scans once when it comes on
// screen; a scan still running when the page goes off screen is dropped.
class InstalledAppsModel : public view::PageModel
{
    Q_OBJECT
public:
    InstalledAppsModel(Clock &clock, ThisComputerApps &apps, QObject *parent = nullptr);

    // Scans again (the Refresh button; also when the page comes on screen).
    QCoro::Task<> scan();
    bool isScanning() const { return m_scanning; }
    const std::vector<InstalledApp> &apps() const { return m_apps; }

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;
    void stopped() override;

private:
    ThisComputerApps &m_thisComputer;
    std::vector<InstalledApp> m_apps;
    bool m_scanning = false;
};

} // namespace software
} // namespace vigilex
