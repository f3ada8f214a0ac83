/*
 * Loads the collected log entries for the page's machine and runs "Collect Now". loadLogs raises a
 * loading flag, fetches up to kLogsLimit entries and applies them only for the current request
 * token. collectLogsNow sends the "collect_logs" command, logs any failure, and shows the outcome
 * on the page's feedback line. After a queued reply, it waits kLogsReloadSeconds on the page clock
 * and then reloads through loadLogs. m_lifetime ties that wait to the model's life.
 */
#include "console/machine/MachineLogsModel.h"

#include "agent/LogCategories.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineDetailModel.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"

#include <QPointer>

#include <exception>

namespace vigilex {

MachineLogsModel::MachineLogsModel(MachineDetailModel &page) : QObject(&page), m_page(page) {}

MachineLogsModel::~MachineLogsModel()
{
    // The reload's sleep is given this token, so cancelling it here ends that wait. The self check
    // after the sleep then skips the reload.
    m_lifetime.cancel();
}

void MachineLogsModel::setSelectedLogBundleId(std::optional<QString> bundleId)
{
    // Selecting the same bundle id, or nullopt again, emits nothing.
    if (m_selectedLogBundleId == bundleId) {
        return;
    }
    m_selectedLogBundleId = std::move(bundleId);
    Q_EMIT changed();
}

void MachineLogsModel::dropStaleReplies()
{
    m_requests.invalidate();
    // The flag is lowered here because the invalidated load will never lower it itself.
    if (m_isLoadingLogs) {
        m_isLoadingLogs = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> MachineLogsModel::loadLogs()
{
    QPointer<MachineLogsModel> self(this);
    const QString serial = m_page.serial();
    const quint64 mine = m_requests.next();
    if (!m_isLoadingLogs) {
        m_isLoadingLogs = true;
        Q_EMIT changed();
    }
    std::vector<AppLogEntry> logs;
    try {
        // At most kLogsLimit (50) entries are requested.
        logs = co_await m_page.fleet().fetchAppLogs(serial, kLogsLimit);
    } catch (const std::exception &e) {
        // Only a failure of the current request is logged; stale ones and those for a deleted
        // model stay silent.
        if (self && m_requests.isCurrent(mine)) {
            logError(QStringLiteral("Failed to load logs for %1: %2").arg(serial, errorText(e)), logcat::general);
        }
    }
    // On failure, logs is still empty when it is applied, so a current failed load clears the list
    // and lowers the flag.
    if (!self || !m_requests.isCurrent(mine)) {
        co_return;
    }
    m_logs = std::move(logs);
    m_isLoadingLogs = false;
    Q_EMIT changed();
}

QCoro::Task<> MachineLogsModel::collectLogsNow()
{
    // While the page is locked, nothing is sent and nothing is shown.
    if (m_page.isLocked()) {
        co_return;
    }
    QPointer<MachineLogsModel> self(this);
    const QString serial = m_page.serial();
    // nullopt means the request threw, false means the server answered without queueing, and true
    // means the command was queued.
    std::optional<bool> queued;
    QString error;
    try {
        queued = (co_await m_page.fleet().sendCommand(serial, QStringLiteral("collect_logs"))).queued;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    // Logged whether or not the page is still there to show it.
    if (!queued) {
        logError(QStringLiteral("Failed to collect logs for %1: %2").arg(serial, error), logcat::general);
    } else if (!*queued) {
        logError(QStringLiteral("Log collection for %1 was not queued").arg(serial), logcat::general);
    }
    // Beyond this point the code touches the page's feedback, so it needs the model to still
    // exist.
    if (!self) {
        co_return;
    }
    using Kind = MachineCommandsModel::FeedbackKind;
    if (!queued) {
        co_await m_page.commands().showCommandFeedback(QStringLiteral("Error: Log collection failed: ") + error,
                                                       Kind::failure);
        co_return;
    }
    if (!*queued) {
        co_await m_page.commands().showCommandFeedback(QStringLiteral("Error: Log collection was not queued"),
                                                       Kind::failure);
        co_return;
    }
    co_await m_page.commands().showCommandFeedback(QStringLiteral("Log collection queued"));
    if (!self) {
        co_return;
    }
    // This waits kLogsReloadSeconds (3 seconds) on the page's clock and can be cut short by
    // m_lifetime when the model is destroyed.
    co_await m_page.clock().sleep(std::chrono::seconds(kLogsReloadSeconds), m_lifetime);
    if (!self) {
        co_return;
    }
    // The reload goes through loadLogs, so it takes a new token and shows the loading flag like
    // any other load.
    co_await loadLogs();
}

} // namespace vigilex
