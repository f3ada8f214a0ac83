#pragma once

#include "console/base/RequestGeneration.h"
#include "fleet/FleetRecords.h"
#include "platform/CancelToken.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

class MachineDetailModel;

// The "Collected Logs" section's state over the page model: the log entries loaded for the machine, whether a
// load runs, and "Collect Now" (its outcome on the page's feedback line). The page model's first pass loads
// the logs; a stopped page drops the replies still on their way (dropStaleReplies).
class MachineLogsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLogsLimit = 50;
    static constexpr int kLogsReloadSeconds = 3; // after "Log collection queued" has been shown

    explicit MachineLogsModel(MachineDetailModel &page);
    ~MachineLogsModel() override;

    const std::vector<AppLogEntry> &appLogs() const { return m_logs; }
    bool isLoadingLogs() const { return m_isLoadingLogs; }
    const std::optional<QString> &selectedLogBundleId() const { return m_selectedLogBundleId; }
    void setSelectedLogBundleId(std::optional<QString> bundleId);

    // Never throws; applies only the newest reply.
    QCoro::Task<> loadLogs();
    // Queues "collect_logs" and reloads the logs 9 seconds after a queued reply; nothing while locked.
    QCoro::Task<> collectLogsNow();

    // Replies still on their way are not applied, and no load counts as running.
    void dropStaleReplies();

Q_SIGNALS:
    void changed();

private:
    MachineDetailModel &m_page;
    // Cancelled when the model goes away: the reload's sleep takes it.
    CancelToken m_lifetime;
    std::vector<AppLogEntry> m_logs;
    bool m_isLoadingLogs = false;
    std::optional<QString> m_selectedLogBundleId;
    view::RequestGeneration m_requests;
};

} // namespace vigilex
