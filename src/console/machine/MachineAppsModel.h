#pragma once

#include "console/base/ActionOwner.h"
#include "console/base/RequestGeneration.h"
#include "console/machine/MachineDetailModel.h"
#include "fleet/FleetRecords.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

// The apps a remote machine reports, over the page model: its installed apps, the fleet's update list, the
// app commands (quit, launch, restart, update, pin, schedule an update) and each app's own feedback line.
// The page model's loop loads the reported apps at every pass and the update list at the first and every
// fourth; a stopped page drops the replies still on their way (dropStaleReplies).
//
// Each app's feedback entry carries the number of the command that wrote it; a follow-up (the "Done" after
// the refresh passes, the clearing waits) acts only on the entry its own command wrote, so an older command's
// wait never removes or finishes a newer command's text. Every command is refused while the console is locked.
class MachineAppsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDoneClearSeconds = 3;
    static constexpr int kErrorClearSeconds = 8;

    explicit MachineAppsModel(MachineDetailModel &page);
    ~MachineAppsModel() override;

    const std::vector<RemoteInstalledApp> &remoteInstalledApps() const { return m_remoteApps; }
    const std::vector<AvailableUpdate> &availableUpdates() const { return m_updates; }
    // Whether a load of the reported apps has ended (with a list, an empty one or a failure): until then an
    // empty list says nothing about the machine.
    bool hasLoadedInstalledApps() const { return m_appsLoaded; }

    // Each never throws and applies only the newest reply.
    QCoro::Task<> loadRemoteInstalledApps();
    QCoro::Task<> loadAvailableUpdates();
    // Puts an update list in place and indexes it by bundle id.
    void applyAvailableUpdates(std::vector<AvailableUpdate> updates);
    // Replies still on their way are not applied.
    void dropStaleReplies();

    // --- updates ---
    // The first entry of the update list for this bundle id (exact) that is newer than the installed
    // version and build (an empty build counts as none); none otherwise.
    std::optional<AvailableUpdate> newerAvailableUpdate(const QString &bundleId, const QString &version,
                                                        const std::optional<QString> &build) const;
    // The reported apps that have a newer entry, in their order.
    std::vector<RemoteInstalledApp> appsWithUpdates() const;

    // --- each app's feedback ---
    std::optional<QString> appFeedback(const QString &bundleId) const;
    bool appIsUpdate(const QString &bundleId) const;
    // An entry that neither begins with "Error" nor is "Done".
    bool isAppCommandInFlight(const QString &bundleId) const;

    // --- commands ---
    // Queues "quit_app", "launch_app" or "restart_app" for one app.
    QCoro::Task<> sendAppCommand(QString bundleId, QString command);
    // Queues "update_app" for one app.
    QCoro::Task<> sendUpdateCommand(QString bundleId);
    // Sends the updates one after another in a task of its own, to the end of the list when the page goes;
    // returns at once.
    void updateAll(const std::vector<RemoteInstalledApp> &apps);
    // Queues "pin_version" for one app at its installed version.
    QCoro::Task<> pinCurrentVersion(QString bundleId, QString version);

    // --- the update-schedule sheet ---
    const QDateTime &scheduledDate() const { return m_scheduledDate; }
    void setScheduledDate(const QDateTime &date);
    // Whether "Schedule" may be pressed: no scheduling request runs, not locked, the date lies after now.
    bool canScheduleUpdate() const;
    bool isSchedulingUpdate() const { return m_isSchedulingUpdate; }
    // Queues "schedule_update" at scheduledDate (an internet date-time in UTC with "Z"). Checks again at the
    // press: refused (false, nothing sent) while a request runs or when the date is not after now.
    QCoro::Task<bool> scheduleUpdate(QString bundleId);

Q_SIGNALS:
    // The reported apps, the update list or an app's feedback changed.
    void changed();
    // The update-schedule sheet's date or its running request changed.
    void scheduleChanged();

private:
    struct AppEntry
    {
        QString text;
        bool isUpdate = false;
        quint64 command = 0;
    };

    QCoro::Task<> sendAppCommandAs(QString bundleId, QString command, bool isUpdate);
    // One app command, sent whether or not the model is still there; its feedback shown while it is.
    static QCoro::Task<> sendOne(view::ActionOwner::Guard owner, MachineDetailModel::CommandRoute route,
                                 QPointer<MachineAppsModel> model, QString bundleId, QString command, bool isUpdate);
    static QCoro::Task<> updateEach(view::ActionOwner::Guard owner, MachineDetailModel::CommandRoute route,
                                    QPointer<MachineAppsModel> model, std::vector<QString> bundleIds);
    QCoro::Task<> finishAppCommand(QString bundleId, quint64 command);
    QCoro::Task<> clearAppFeedbackLater(QString bundleId, quint64 command);
    // Writes an app's feedback as a new command's and returns the command's number.
    quint64 beginAppFeedback(const QString &bundleId, const QString &text, std::optional<bool> isUpdate);
    // Replaces the text of that command's entry (nothing when a newer command wrote the entry since).
    void setAppFeedback(const QString &bundleId, quint64 command, const QString &text);
    void removeAppEntry(const QString &bundleId, quint64 command);

    MachineDetailModel &m_page;
    // Cancelled when the model goes away: every wait of the follow-ups takes it.
    CancelToken m_lifetime;
    std::vector<RemoteInstalledApp> m_remoteApps;
    std::vector<AvailableUpdate> m_updates;
    QHash<QString, std::vector<size_t>> m_updatesByBundleId;
    QHash<QString, AppEntry> m_appEntries;
    quint64 m_appCommands = 0;
    QDateTime m_scheduledDate;
    bool m_isSchedulingUpdate = false;
    bool m_appsLoaded = false;
    view::RequestGeneration m_appsRequests;
    view::RequestGeneration m_updatesRequests;
};

} // namespace vigilex
