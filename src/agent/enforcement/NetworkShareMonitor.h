#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/enforcement/LogEntry.h"
#include "core/RecordFile.h"
#include "platform/Clock.h"
#include "platform/NetworkShares.h"
#include "records/ShareRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vigilex {

class AlertSink;

// Keeps this machine's network shares mounted: the user's own shares (kept in "monitored_shares.json")
// and the device policy's (set by the policy engine, never written). Each pass finds out for every share
// whether it is mounted, whether its mount point still answers and whether its server answers; remounts a
// share that dropped or went stale when it may; records a health state per share; keeps a short activity
// log; and raises one alert through the alert service when a share failed three times in a row.
//
// One loop task: the first pass 20 seconds after the start, later passes 60 seconds (300 in low-data
// mode) after the previous one ended. Main thread only.
class NetworkShareMonitor : public QObject
{
    Q_OBJECT
public:
    explicit NetworkShareMonitor(const AgentContext &context, QObject *parent = nullptr);

    const QString &serial() const { return m_context.serial; }

    const QList<MonitoredShare> &shares() const { return m_shares; }
    const QList<MonitoredShare> &policyShares() const { return m_policyShares; }
    // Set by the policy engine whenever it applies the policy in force (empty without one).
    void setPolicyShares(QList<MonitoredShare> shares);
    const QHash<QUuid, ShareHealth> &health() const { return m_health; }
    const QList<LogEntry> &log() const { return m_log; }
    const std::optional<QDateTime> &lastCheck() const { return m_lastCheck; }
    bool isChecking() const { return m_isChecking; }

    AlertSink *alertService() const { return m_alertService; }
    // Attached by the service host before start(); it must outlive the monitor.
    void setAlertService(AlertSink *service) { m_alertService = service; }

    // The file of the user's shares: <Application Support>/monitored_shares.json.
    QString sharesFilePath() const;
    // That file (RecordFile: pretty-printed, a damaged file kept aside before it is replaced).
    RecordFile<QList<MonitoredShare>> sharesFile() const;
    // Replaces the user's shares with the file's. A missing file, or one that cannot be read or decoded,
    // changes nothing (the next save keeps a damaged file aside before it writes).
    void loadShares();
    // Writes the user's shares, pretty-printed, whole and atomically, after keeping a damaged file aside; a
    // failure is logged. Returns whether they were written.
    bool saveShares();
    // Replaces the share with the same id in place, or appends it; then saves. Returns whether the list was
    // written. An address that carries a password (addressRefusal()) is refused: nothing changes and the
    // result is false, so the password never reaches the file, the console's rows or the log.
    bool upsertShare(const MonitoredShare &share);
    // Why an address cannot be stored: a password written into it ("smb://user:secret@nas/x"), which would
    // be kept and shown in the clear. None when the address may be stored (it may still be unusable).
    static std::optional<QString> addressRefusal(const QString &address);
    // Why a share cannot be mounted on this system whatever its server answers: an AFP address, for which
    // this system has no client. A check or a mount of such a share fails at once with this message.
    static std::optional<QString> mountRefusal(const MonitoredShare &share);
    // Removes the share, its health and its password; saves; ends its alert.
    void deleteShare(const MonitoredShare &share);
    // Stores a non-empty password in the Keychain, deletes it for an empty one. Returns whether the
    // Keychain now holds what was asked: the new password stored, or no password left.
    bool setPassword(const QString &password, const MonitoredShare &share);
    // Enabled policy and own shares whose health is a failure (a share in both lists counts twice).
    int problemShareCount() const;
    // Appends a line to the activity log (at most 101 lines).
    void appendLog(const QString &message);

    // Nothing while the task exists; otherwise loads the file and starts the check loop.
    void start();
    // Cancels and clears the loop task.
    void stop();
    // The observed loop task.
    ServiceTask *task() const { return m_task; }

    // One full pass over the policy shares, then the own shares; nothing while a pass runs.
    QCoro::Task<> checkAll();
    // The console's "check every share now".
    QCoro::Task<> checkNow();
    // Checks one share and records its health.
    QCoro::Task<> check(MonitoredShare share);
    // The console's "mount now": none when mounted, else the message for the user.
    QCoro::Task<std::optional<QString>> mountNow(MonitoredShare share);
    // Mounts the share; none on success, else the failure text.
    QCoro::Task<std::optional<QString>> mount(MonitoredShare share);
    // Mounts through the platform with the Keychain password; the mount point is looked up in the mount
    // table when the system does not give it ("unknown location" when not found).
    QCoro::Task<MountResult> mountShare(MonitoredShare share);

    static QString passwordKey(const QUuid &id);

Q_SIGNALS:
    void sharesChanged();
    void policySharesChanged();
    void healthChanged();
    void logChanged();
    void lastCheckChanged();
    void isCheckingChanged();

private:
    QCoro::Task<NextPass> checkPass(CancelToken token);
    void setChecking(bool checking);
    void storeHealth(const MonitoredShare &share, ShareHealth health);
    void setHealth(const MonitoredShare &share, ShareStatus status, const QString &detail,
                   std::optional<QString> mountPoint);
    void recordFailure(const MonitoredShare &share, ShareStatus status, const QString &detail);
    void recordRecovery(const MonitoredShare &share, const QString &mountPoint);
    void raiseUnavailableAlert(const MonitoredShare &share, const QString &detail);
    void clearAlert(const MonitoredShare &share);
    NetworkShares *platform() const { return m_context.platform.shares; }

    const AgentContext &m_context;
    Clock &m_clock;
    QList<MonitoredShare> m_shares;
    QList<MonitoredShare> m_policyShares;
    QHash<QUuid, ShareHealth> m_health;
    QList<LogEntry> m_log;
    std::optional<QDateTime> m_lastCheck;
    bool m_isChecking = false;
    AlertSink *m_alertService = nullptr;
    // Open unavailability alerts: share id -> the title they were raised with.
    QHash<QUuid, QString> m_alerted;
    ServiceTask *m_task;
};

} // namespace vigilex
