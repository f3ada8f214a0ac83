#pragma once

#include "console/base/PageModel.h"

#include <optional>

namespace vigilex {

class UpdateService;
class UserDefaults;

namespace dashboard {

// What the dashboard reads beyond the services' own properties: the number of apps in the update service's
// backup manifest (read off the main thread when the page comes on screen and whenever the service reports
// a change of its backups) and the time of the last completed policy sync as stored in the user defaults, so
// that both are right from the first moment after a launch. changed() when either changes.
class DashboardModel : public view::PageModel
{
    Q_OBJECT
public:
    DashboardModel(Clock &clock, UpdateService &updates, UserDefaults &defaults, QObject *parent = nullptr);

    // The entries of the backup manifest as last read; 0 before the first read and for a manifest that is
    // missing or cannot be decoded.
    int backupCount() const { return m_backupCount; }
    // The stored time of the last completed policy sync, in seconds since 1970; nothing before the first.
    std::optional<double> lastPolicySync() const;

    // Reads the backup manifest again.
    QCoro::Task<> readBackups();

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;

private:
    UpdateService &m_updates;
    UserDefaults &m_defaults;
    int m_backupCount = 0;
};

} // namespace dashboard
} // namespace vigilex
