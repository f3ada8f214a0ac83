/*
 * Keeps a remote machine's reported apps, the fleet's update list and a feedback line per app, and
 * sends app commands. The load tasks stamp each request with a generation, so only the newest
 * reply is applied; the update list is also indexed by bundle id to answer which installed app has
 * a newer entry. Every app command writes a feedback entry carrying a fresh command number. The
 * follow-ups ("Done" after the page refresh, timed clearing) compare that number before touching
 * the entry. Sends run through the page's action owner and hold only a copied route and a QPointer
 * to the model, so they finish even if the model goes; every wait takes m_lifetime and ends early
 * when the model is destroyed.
 */
#include "console/machine/MachineAppsModel.h"

#include "agent/LogCategories.h"
#include "console/base/ActionOwner.h"
#include "console/machine/MachineDetailModel.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"
#include "records/ServerTime.h"

#include <QMap>
#include <QPointer>

#include <exception>

namespace vigilex {

MachineAppsModel::MachineAppsModel(MachineDetailModel &page)
    : QObject(&page), m_page(page), m_scheduledDate(page.now().addSecs(3600))
{
}

MachineAppsModel::~MachineAppsModel()
{
    // Every waiting follow-up resumes on a later turn, finds the model gone and ends.
    m_lifetime.cancel();
}

void MachineAppsModel::dropStaleReplies()
{
    // Bumping the generations makes isCurrent false for every request already sent, so their
    // replies are dropped.
    m_appsRequests.invalidate();
    m_updatesRequests.invalidate();
}

QCoro::Task<> MachineAppsModel::loadRemoteInstalledApps()
{
    // Taken before the first await, because the model may be destroyed while the task is
    // suspended.
    QPointer<MachineAppsModel> self(this);
    const QString serial = m_page.serial();
    // A later load takes a newer number, which makes this one stale.
    const quint64 mine = m_appsRequests.next();
    std::vector<RemoteInstalledApp> apps;
    try {
        // On failure apps stays empty and the code falls through, so a failed load replaces a
        // previous list (say of 5 apps) with an empty one and still marks the load as ended.
        apps = co_await m_page.fleet().fetchInstalledApps(serial);
    } catch (const std::exception &e) {
        // Failures of stale requests are not logged.
        if (self && m_appsRequests.isCurrent(mine)) {
            logError(QStringLiteral("Failed to load installed apps for %1: %2").arg(serial, errorText(e)),
                     logcat::general);
        }
    }
    if (!self || !m_appsRequests.isCurrent(mine)) {
        co_return;
    }
    // Emits only when the list differs, except on the first completed load, which always emits so
    // that hasLoadedInstalledApps turns true.
    if (m_remoteApps != apps || !m_appsLoaded) {
        m_remoteApps = std::move(apps);
        m_appsLoaded = true;
        Q_EMIT changed();
    }
}

QCoro::Task<> MachineAppsModel::loadAvailableUpdates()
{
    QPointer<MachineAppsModel> self(this);
    const quint64 mine = m_updatesRequests.next();
    std::vector<AvailableUpdate> updates;
    try {
        // A failure leaves updates empty, which then replaces a non-empty list below.
        updates = (co_await m_page.fleet().fetchAppUpdates()).updates;
    } catch (const std::exception &e) {
        if (self && m_updatesRequests.isCurrent(mine)) {
            logError(QStringLiteral("Failed to load available updates: ") + errorText(e), logcat::general);
        }
    }
    if (!self || !m_updatesRequests.isCurrent(mine)) {
        co_return;
    }
    // An unchanged list skips rebuilding the index and emitting changed.
    if (updates != m_updates) {
        applyAvailableUpdates(std::move(updates));
    }
}

void MachineAppsModel::applyAvailableUpdates(std::vector<AvailableUpdate> updates)
{
    m_updates = std::move(updates);
    m_updatesByBundleId.clear();
    // The list size is an upper bound on the number of distinct bundle ids.
    m_updatesByBundleId.reserve(static_cast<qsizetype>(m_updates.size()));
    for (size_t i = 0; i < m_updates.size(); ++i) {
        // Positions are stored in list order: for [A v2, B v1, A v3], the index holds A→[0, 2] and
        // B→[1].
        m_updatesByBundleId[m_updates[i].bundleId].push_back(i);
    }
    Q_EMIT changed();
}

std::optional<AvailableUpdate> MachineAppsModel::newerAvailableUpdate(const QString &bundleId, const QString &version,
                                                                      const std::optional<QString> &build) const
{
    const auto found = m_updatesByBundleId.constFind(bundleId);
    if (found == m_updatesByBundleId.cend()) {
        return std::nullopt;
    }
    // An empty build string is treated the same as no build.
    const std::optional<QString> installedBuild = build && !build->isEmpty() ? build : std::nullopt;
    for (const size_t index : *found) {
        const AvailableUpdate &update = m_updates[index];
        // The first newer entry in list order is returned, which is not necessarily the highest
        // version.
        if (update.isNewer(version, installedBuild)) {
            return update;
        }
    }
    return std::nullopt;
}

std::vector<RemoteInstalledApp> MachineAppsModel::appsWithUpdates() const
{
    std::vector<RemoteInstalledApp> apps;
    for (const RemoteInstalledApp &app : m_remoteApps) {
        // The result keeps the order of m_remoteApps.
        if (newerAvailableUpdate(app.bundleId, app.version, app.build)) {
            apps.push_back(app);
        }
    }
    return apps;
}

// ---------------------------------------------------------------------------------------------------------
// Each app's feedback

std::optional<QString> MachineAppsModel::appFeedback(const QString &bundleId) const
{
    const auto found = m_appEntries.constFind(bundleId);
    return found == m_appEntries.cend() ? std::nullopt : std::optional<QString>(found->text);
}

bool MachineAppsModel::appIsUpdate(const QString &bundleId) const
{
    const auto found = m_appEntries.constFind(bundleId);
    return found != m_appEntries.cend() && found->isUpdate;
}

bool MachineAppsModel::isAppCommandInFlight(const QString &bundleId) const
{
    const auto found = m_appEntries.constFind(bundleId);
    // Any other text counts as in flight, including "Sending…", "Queued", "Scheduling…" and
    // "Pinned to v…", until the entry is removed.
    return found != m_appEntries.cend() && !found->text.startsWith(QLatin1String("Error")) &&
           found->text != QLatin1String("Done");
}

quint64 MachineAppsModel::beginAppFeedback(const QString &bundleId, const QString &text, std::optional<bool> isUpdate)
{
    // Pre-increment makes the first command 1, so the 0 that sendOne uses when the model is gone
    // never matches an entry.
    const quint64 command = ++m_appCommands;
    // Creates the entry if it is absent; with isUpdate unset, as for pin and schedule, the
    // previous flag is kept.
    AppEntry &entry = m_appEntries[bundleId];
    if (isUpdate) {
        entry.isUpdate = *isUpdate;
    }
    entry.text = text;
    entry.command = command;
    Q_EMIT changed();
    return command;
}

void MachineAppsModel::setAppFeedback(const QString &bundleId, quint64 command, const QString &text)
{
    const auto found = m_appEntries.find(bundleId);
    // Ignored when the entry is gone, belongs to a newer command or already has this text, which
    // avoids a redundant changed.
    if (found == m_appEntries.end() || found->command != command || found->text == text) {
        return;
    }
    found->text = text;
    Q_EMIT changed();
}

void MachineAppsModel::removeAppEntry(const QString &bundleId, quint64 command)
{
    const auto found = m_appEntries.find(bundleId);
    if (found == m_appEntries.end() || found->command != command) {
        return; // a newer command owns the entry now
    }
    m_appEntries.erase(found);
    Q_EMIT changed();
}

QCoro::Task<> MachineAppsModel::finishAppCommand(QString bundleId, quint64 command)
{
    QPointer<MachineAppsModel> self(this);
    // Waits for the page's refresh so "Done" appears only after the refreshed state.
    co_await m_page.refreshAfterCommand();
    if (!self) {
        co_return;
    }
    const auto found = m_appEntries.constFind(bundleId);
    if (found == m_appEntries.cend() || found->command != command || found->text.startsWith(QLatin1String("Error"))) {
        co_return; // a newer command owns the entry, or an error's own wait clears it
    }
    setAppFeedback(bundleId, command, QStringLiteral("Done"));
    // Destroying the model cancels m_lifetime and ends this wait early; the self check then stops
    // the task.
    co_await m_page.clock().sleep(std::chrono::seconds(kDoneClearSeconds), m_lifetime);
    if (!self) {
        co_return;
    }
    removeAppEntry(bundleId, command);
}

QCoro::Task<> MachineAppsModel::clearAppFeedbackLater(QString bundleId, quint64 command)
{
    QPointer<MachineAppsModel> self(this);
    co_await m_page.clock().sleep(std::chrono::seconds(kErrorClearSeconds), m_lifetime);
    if (!self) {
        co_return;
    }
    removeAppEntry(bundleId, command);
}

// ---------------------------------------------------------------------------------------------------------
// Commands

QCoro::Task<> MachineAppsModel::sendAppCommand(QString bundleId, QString command)
{
    return sendAppCommandAs(std::move(bundleId), std::move(command), false);
}

QCoro::Task<> MachineAppsModel::sendUpdateCommand(QString bundleId)
{
    return sendAppCommandAs(std::move(bundleId), QStringLiteral("update_app"), true);
}

QCoro::Task<> MachineAppsModel::sendAppCommandAs(QString bundleId, QString command, bool isUpdate)
{
    // The send runs to its end when the page goes; the app's feedback is shown while the model is there.
    QCoro::Task<> send = m_page.actions().run(command, [route = m_page.commandRoute(), model = QPointer(this), bundleId,
                                                        command, isUpdate](view::ActionOwner::Guard owner) {
        return sendOne(owner, route, model, bundleId, command, isUpdate);
    });
    co_await send;
}

QCoro::Task<> MachineAppsModel::sendOne(view::ActionOwner::Guard owner, MachineDetailModel::CommandRoute route,
                                        QPointer<MachineAppsModel> model, QString bundleId, QString command,
                                        bool isUpdate)
{
    // While locked, nothing is sent and no feedback entry is written.
    if (route.locked()) {
        co_return;
    }
    // With the model gone, 0 stands for the command and matches no entry.
    const quint64 mine = model ? model->beginAppFeedback(bundleId, QStringLiteral("Sending\u2026"), isUpdate) : 0;
    QString outcome;
    bool queued = false;
    try {
        const QMap<QString, QString> params{{QStringLiteral("bundle_id"), bundleId}};
        const FleetCommandResponse reply = co_await route.fleet->sendCommand(route.serial, command, params);
        queued = reply.queued;
        // A reply that is not queued becomes an "Error" text, so isAppCommandInFlight and
        // finishAppCommand treat it as a failure.
        outcome = reply.queued ? QStringLiteral("Queued") : QStringLiteral("Error: Not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    // When the owner guard reports gone, the task ends here without logging or feedback.
    if (!owner) {
        co_return;
    }
    if (!queued) {
        // Logged whether or not the page is still there to show it.
        logError(QStringLiteral("Failed to queue %1 for %2 on %3: %4").arg(command, bundleId, route.serial, outcome),
                 logcat::general);
    }
    if (!model) {
        co_return;
    }
    model->setAppFeedback(bundleId, mine, outcome);
    if (queued) {
        // Not awaited, so sendOne returns once "Queued" is written; in updateEach the next app
        // starts without waiting for the refresh.
        model->finishAppCommand(bundleId, mine); // runs on by itself
    } else {
        // The error text stays for kErrorClearSeconds (8) and is then removed, unless a newer
        // command took the entry.
        model->clearAppFeedbackLater(bundleId, mine);
    }
}

void MachineAppsModel::updateAll(const std::vector<RemoteInstalledApp> &apps)
{
    // Copies the bundle ids into the task so that it does not refer to the caller's vector.
    std::vector<QString> bundleIds;
    bundleIds.reserve(apps.size());
    for (const RemoteInstalledApp &app : apps) {
        bundleIds.push_back(app.bundleId);
    }
    // One run sends each app in turn to the end of the list, whether or not the page is still there.
    m_page.actions().run(QStringLiteral("Update All"),
                         [route = m_page.commandRoute(), model = QPointer(this), bundleIds = std::move(bundleIds)](
                             view::ActionOwner::Guard owner) { return updateEach(owner, route, model, bundleIds); });
}

QCoro::Task<> MachineAppsModel::updateEach(view::ActionOwner::Guard owner, MachineDetailModel::CommandRoute route,
                                           QPointer<MachineAppsModel> model, std::vector<QString> bundleIds)
{
    const QString command = QStringLiteral("update_app");
    for (const QString &bundleId : bundleIds) {
        // One app's failure does not stop the loop; only a gone owner does.
        co_await sendOne(owner, route, model, bundleId, command, true);
        if (!owner) {
            co_return;
        }
    }
}

QCoro::Task<> MachineAppsModel::pinCurrentVersion(QString bundleId, QString version)
{
    // Checked before any feedback is written, so a locked console shows nothing.
    if (m_page.isLocked()) {
        co_return;
    }
    QPointer<MachineAppsModel> self(this);
    const quint64 mine = beginAppFeedback(bundleId, QStringLiteral("Sending\u2026"), std::nullopt);
    QString outcome;
    try {
        const QMap<QString, QString> params{{QStringLiteral("bundle_id"), bundleId},
                                            {QStringLiteral("version"), version}};
        const FleetCommandResponse reply =
            co_await m_page.fleet().sendCommand(m_page.serial(), QStringLiteral("pin_version"), params);
        // The success text carries the version, e.g. version 2.1 gives "Pinned to v2.1".
        outcome = reply.queued ? QStringLiteral("Pinned to v") + version : QStringLiteral("Error: Not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    setAppFeedback(bundleId, mine, outcome);
    // Success and failure texts are both cleared after kErrorClearSeconds.
    clearAppFeedbackLater(bundleId, mine);
}

// ---------------------------------------------------------------------------------------------------------
// Scheduling an update

void MachineAppsModel::setScheduledDate(const QDateTime &date)
{
    if (m_scheduledDate != date) {
        m_scheduledDate = date;
        Q_EMIT scheduleChanged();
    }
}

bool MachineAppsModel::canScheduleUpdate() const
{
    // The date must be strictly after now: with now at 10:00, a date of 10:00 is refused.
    return !m_isSchedulingUpdate && !m_page.isLocked() && m_scheduledDate.isValid() && m_scheduledDate > m_page.now();
}

QCoro::Task<bool> MachineAppsModel::scheduleUpdate(QString bundleId)
{
    // Checked again at the press, since the state may have changed since the button was enabled.
    if (!canScheduleUpdate()) {
        co_return false;
    }
    QPointer<MachineAppsModel> self(this);
    // Set before the await, so a second press during the request fails canScheduleUpdate.
    m_isSchedulingUpdate = true;
    Q_EMIT scheduleChanged();
    const quint64 mine = beginAppFeedback(bundleId, QStringLiteral("Scheduling\u2026"), std::nullopt);
    QString outcome;
    try {
        const QMap<QString, QString> params{{QStringLiteral("bundle_id"), bundleId},
                                            {QStringLiteral("scheduled_at"), internetTimeText(m_scheduledDate)}};
        const FleetCommandResponse reply =
            co_await m_page.fleet().sendCommand(m_page.serial(), QStringLiteral("schedule_update"), params);
        outcome = reply.queued ? QStringLiteral("Update scheduled") : QStringLiteral("Error: Not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        // When the model went away during the send, the task returns false whatever the reply was.
        co_return false;
    }
    // Cleared on success and on failure alike.
    m_isSchedulingUpdate = false;
    Q_EMIT scheduleChanged();
    setAppFeedback(bundleId, mine, outcome);
    clearAppFeedbackLater(bundleId, mine);
    // True means the request ran to its end; whether it was queued shows only in the feedback
    // text.
    co_return true;
}

} // namespace vigilex
