#include "console/machine/MachineDetailModel.h"

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "console/kit/Formatters.h"
#include "console/machine/MachineLogsModel.h"
#include "console/machine/MachineNotesModel.h"
#include "console/machine/MachinePayloadsModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"
#include "records/ServerTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace vigilex {

namespace {

// The sample with the greatest time: by the times they name when both read, else by their texts.
const DeviceTelemetrySnapshot *newestSample(const std::vector<DeviceTelemetrySnapshot> &samples)
{
    const DeviceTelemetrySnapshot *newest = nullptr;
    std::optional<QDateTime> newestTime;
    for (const DeviceTelemetrySnapshot &sample : samples) {
        const std::optional<QDateTime> time = sample.createdTime();
        bool later = false;
        if (!newest) {
            later = true;
        } else if (time && newestTime) {
            later = *time > *newestTime;
        } else {
            later = sample.createdAt > newest->createdAt;
        }
        if (later) {
            newest = &sample;
            newestTime = time;
        }
    }
    return newest;
}

} // namespace

MachineDetailModel::MachineDetailModel(RosterMachine machine, Services services, QObject *parent)
    : view::PageModel(services.clock, parent), m_machine(std::move(machine)), m_fleet(services.fleet),
      m_thisComputerSerial(std::move(services.thisComputerSerial)), m_localAppScan(std::move(services.localAppScan)),
      m_notice(new view::TransientText(services.clock, std::chrono::seconds(kPageFeedbackSeconds), this)),
      m_notesModel(new MachineNotesModel(*this)), m_logsModel(new MachineLogsModel(*this)),
      m_payloadsModel(new MachinePayloadsModel(*this))
{
    connect(m_notice, &view::TransientText::changed, this, [this] { notify(PageFeedbackPart); });
    const QDateTime inAnHour = now().addSecs(3600);
    m_scheduledDate = inAnHour;
    m_restartDate = inAnHour;
}

MachineDetailModel::~MachineDetailModel()
{
    // Every sleeper resumes on a later turn, finds the model gone and ends; replies still on their way
    // are dropped by the same guard.
    m_lifetime.cancel();
}

QDateTime MachineDetailModel::now() const
{
    return clock().now();
}

bool MachineDetailModel::isThisComputer() const
{
    return m_thisComputerSerial && m_machine.serialNumber == m_thisComputerSerial();
}

template<typename T> bool MachineDetailModel::setField(T &field, T value, Parts part)
{
    if (field == value) {
        return false;
    }
    field = std::move(value);
    notify(part);
    return true;
}

void MachineDetailModel::startDetached(QCoro::Task<> task)
{
    // A QCoro task runs on when its handle is dropped and frees itself at its end.
    Q_UNUSED(task)
}

// ---------------------------------------------------------------------------------------------------------
// The load task

void MachineDetailModel::started()
{
    m_firstPassDone = false;
}

void MachineDetailModel::stopped()
{
    invalidateLoads();
}

void MachineDetailModel::invalidateLoads()
{
    // Replies still on their way when the page hides are not applied.
    for (view::RequestGeneration *requests : {&m_statusRequests, &m_telemetryRequests, &m_historyRequests,
                                              &m_remoteAppsRequests, &m_updatesRequests, &m_scanRequests}) {
        requests->invalidate();
    }
    m_notesModel->dropStaleReplies();
    m_logsModel->dropStaleReplies();
    m_payloadsModel->dropStaleReplies();
    if (m_telemetryLoading || m_isScanningApps) {
        m_telemetryLoading = false;
        m_isScanningApps = false;
        notify(Parts(TelemetryPart) | LocalAppsPart);
    }
}

QCoro::Task<NextPass> MachineDetailModel::pass(CancelToken token)
{
    if (!m_firstPassDone) {
        co_return co_await firstPass(token);
    }
    QPointer<MachineDetailModel> self(this);
    // One after another, never two at once; a stop between two loads ends the pass there.
    co_await loadTelemetry();
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    co_await loadFleetStatus();
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    co_await loadRemoteInstalledApps();
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    ++m_passes;
    if (m_passes % 4 == 0) {
        co_await loadTelemetryHistory();
        if (!self || token.isCancelled()) {
            co_return std::nullopt;
        }
        co_await loadAvailableUpdates();
        if (!self || token.isCancelled()) {
            co_return std::nullopt;
        }
    }
    co_return std::chrono::seconds(kPollSeconds);
}

QCoro::Task<NextPass> MachineDetailModel::firstPass(CancelToken token)
{
    QPointer<MachineDetailModel> self(this);
    co_await loadFleetStatus();
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    if (isThisComputer()) {
        co_await scanLocalApps();
        co_return std::nullopt; // this computer's page is never polled
    }
    const std::function<QCoro::Task<>()> loads[] = {
        [this] { return loadTelemetry(); },           [this] { return loadTelemetryHistory(); },
        [this] { return m_notesModel->loadNotes(); }, [this] { return m_logsModel->loadLogs(); },
        [this] { return loadRemoteInstalledApps(); }, [this] { return loadAvailableUpdates(); }};
    for (const auto &load : loads) {
        co_await load();
        if (!self || token.isCancelled()) {
            co_return std::nullopt;
        }
    }
    m_firstPassDone = true;
    m_passes = 0;
    co_return std::chrono::seconds(kPollSeconds);
}

// ---------------------------------------------------------------------------------------------------------
// Loaders

QCoro::Task<> MachineDetailModel::loadFleetStatus()
{
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = m_statusRequests.next();
    std::optional<FleetDeviceStatus> status;
    QString error;
    try {
        status = co_await m_fleet.fetchDeviceStatus(serial());
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!self || !m_statusRequests.isCurrent(mine)) {
        co_return;
    }
    if (!status) {
        logError(QStringLiteral("Failed to load fleet status for %1: %2").arg(serial(), error), logcat::general);
    }
    setField(m_fleetStatus, std::move(status), StatusPart);
}

QCoro::Task<> MachineDetailModel::loadTelemetry()
{
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = m_telemetryRequests.next();
    if (!m_telemetryLoading) {
        m_telemetryLoading = true;
        notify(TelemetryPart);
    }
    std::optional<DeviceTelemetrySnapshot> latest;
    bool ok = false;
    QString error;
    try {
        const FleetAPIClient::QueryItems query{{QStringLiteral("serial"), serial()},
                                               {QStringLiteral("hours"), QString::number(kLatestTelemetryHours)}};
        const QByteArray body = co_await m_fleet.getData(QStringLiteral("device_telemetry"), query);
        const std::vector<DeviceTelemetrySnapshot> samples = readTelemetry(body);
        if (const DeviceTelemetrySnapshot *newest = newestSample(samples)) {
            latest = *newest;
        }
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!self || !m_telemetryRequests.isCurrent(mine)) {
        co_return;
    }
    if (!ok) {
        logError(QStringLiteral("Failed to load telemetry for %1: %2").arg(serial(), error), logcat::general);
    }
    m_telemetry = std::move(latest);
    m_telemetryLoading = false;
    notify(TelemetryPart);
}

std::vector<DeviceTelemetrySnapshot> MachineDetailModel::readTelemetry(const QByteArray &body)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    const QJsonValue list = document.isObject() ? document.object().value(QLatin1String("telemetry")) : QJsonValue();
    if (parse.error != QJsonParseError::NoError || !list.isArray()) {
        throw APIError::serverError(FleetAPIClient::decodeFailureText(QStringLiteral("Device telemetry"), body));
    }
    const QJsonArray array = list.toArray();
    std::vector<DeviceTelemetrySnapshot> samples;
    samples.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            continue;
        }
        try {
            samples.push_back(DeviceTelemetrySnapshot::fromJson(element.toObject(), KeyStyle::Wire));
        } catch (const std::exception &) {
            // One sample the server garbled costs that sample, not the whole history.
        }
    }
    return samples;
}

PreparedHistory MachineDetailModel::prepareHistory(const QByteArray &body)
{
    PreparedHistory prepared;
    prepared.samples = readTelemetry(body);
    prepared.events = deriveNetworkEvents(prepared.samples);
    prepared.trends = trends::buildTrendSeries(prepared.samples);
    return prepared;
}

void MachineDetailModel::applyHistory(PreparedHistory history)
{
    if (history.trends.snapshotCount != static_cast<qsizetype>(history.samples.size())) {
        history.trends = trends::buildTrendSeries(history.samples); // made by hand, without its lines
    }
    m_history = std::move(history.samples);
    m_events = std::move(history.events);
    m_trends = std::move(history.trends);
    m_historyLoaded = true;
    ++m_historyVersion;
    notify(HistoryPart);
}

QCoro::Task<> MachineDetailModel::loadTelemetryHistory()
{
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = m_historyRequests.next();
    const int hours = m_chartHours;
    PreparedHistory prepared;
    bool ok = false;
    QString error;
    try {
        const FleetAPIClient::QueryItems query{{QStringLiteral("serial"), serial()},
                                               {QStringLiteral("hours"), QString::number(hours)}};
        const QByteArray body = co_await m_fleet.getData(QStringLiteral("device_telemetry"), query);
        if (!self || !m_historyRequests.isCurrent(mine)) {
            co_return; // no decoding for a reply nobody will see
        }
        auto work = runBlocking([body] { return prepareHistory(body); });
        prepared = co_await std::move(work);
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!self || !m_historyRequests.isCurrent(mine) || hours != m_chartHours) {
        co_return; // a newer request, or another range, was asked for meanwhile
    }
    if (!ok) {
        logError(QStringLiteral("Failed to load telemetry history for %1: %2").arg(serial(), error), logcat::general);
    }
    if (!ok && m_history.empty() && m_events.empty()) {
        setField(m_historyLoaded, true, HistoryPart);
        co_return;
    }
    prepared.trends.hours = hours;
    applyHistory(std::move(prepared));
}

QCoro::Task<> MachineDetailModel::loadRemoteInstalledApps()
{
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = m_remoteAppsRequests.next();
    std::vector<RemoteInstalledApp> apps;
    try {
        apps = co_await m_fleet.fetchInstalledApps(serial());
    } catch (const std::exception &e) {
        if (self && m_remoteAppsRequests.isCurrent(mine)) {
            logError(QStringLiteral("Failed to load installed apps for %1: %2").arg(serial(), errorText(e)),
                     logcat::general);
        }
    }
    if (!self || !m_remoteAppsRequests.isCurrent(mine)) {
        co_return;
    }
    setField(m_remoteApps, std::move(apps), RemoteAppsPart);
}

QCoro::Task<> MachineDetailModel::loadAvailableUpdates()
{
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = m_updatesRequests.next();
    std::vector<AvailableUpdate> updates;
    try {
        updates = (co_await m_fleet.fetchAppUpdates()).updates;
    } catch (const std::exception &e) {
        if (self && m_updatesRequests.isCurrent(mine)) {
            logError(QStringLiteral("Failed to load available updates: ") + errorText(e), logcat::general);
        }
    }
    if (!self || !m_updatesRequests.isCurrent(mine)) {
        co_return;
    }
    if (updates != m_updates) {
        applyAvailableUpdates(std::move(updates));
    }
}

void MachineDetailModel::applyAvailableUpdates(std::vector<AvailableUpdate> updates)
{
    m_updates = std::move(updates);
    m_updatesByBundleId.clear();
    m_updatesByBundleId.reserve(static_cast<qsizetype>(m_updates.size()));
    for (size_t i = 0; i < m_updates.size(); ++i) {
        m_updatesByBundleId[m_updates[i].bundleId].push_back(i);
    }
    notify(UpdatesPart);
}

QCoro::Task<> MachineDetailModel::scanLocalApps()
{
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = m_scanRequests.next();
    if (!m_isScanningApps) {
        m_isScanningApps = true;
        notify(LocalAppsPart);
    }
    std::vector<InstalledApp> apps;
    if (m_localAppScan) {
        try {
            apps = co_await m_localAppScan();
        } catch (const std::exception &) {
            // The scan does not fail; an app it cannot read is simply absent.
        }
    }
    if (!self || !m_scanRequests.isCurrent(mine)) {
        co_return;
    }
    m_localApps = std::move(apps);
    m_isScanningApps = false;
    m_hasScannedApps = true;
    notify(LocalAppsPart);
}

// ---------------------------------------------------------------------------------------------------------
// View state

void MachineDetailModel::setChartHours(int hours)
{
    if (hours <= 0) {
        return;
    }
    if (m_chartHours != hours) {
        m_chartHours = hours;
        notify(HistoryPart);
    }
    startDetached(loadTelemetryHistory());
}

void MachineDetailModel::setAppFilter(AppFilter filter)
{
    setField(m_appFilter, filter, LocalAppsPart);
}

void MachineDetailModel::setDetailTab(DetailTab tab)
{
    setField(m_detailTab, tab, TabPart);
}

MachineDetailModel::DetailTab MachineDetailModel::shownTab() const
{
    return isThisComputer() ? DetailTab::overview : m_detailTab;
}

// ---------------------------------------------------------------------------------------------------------
// Updates

std::optional<AvailableUpdate> MachineDetailModel::newerAvailableUpdate(const QString &bundleId, const QString &version,
                                                                        const std::optional<QString> &build) const
{
    const auto found = m_updatesByBundleId.constFind(bundleId);
    if (found == m_updatesByBundleId.cend()) {
        return std::nullopt;
    }
    const std::optional<QString> installedBuild = build && !build->isEmpty() ? build : std::nullopt;
    for (const size_t index : *found) {
        const AvailableUpdate &update = m_updates[index];
        if (update.isNewer(version, installedBuild)) {
            return update;
        }
    }
    return std::nullopt;
}

std::vector<RemoteInstalledApp> MachineDetailModel::appsWithUpdates() const
{
    std::vector<RemoteInstalledApp> apps;
    for (const RemoteInstalledApp &app : m_remoteApps) {
        if (newerAvailableUpdate(app.bundleId, app.version, app.build)) {
            apps.push_back(app);
        }
    }
    return apps;
}

// ---------------------------------------------------------------------------------------------------------
// Page-level feedback and the restart

std::optional<QString> MachineDetailModel::commandFeedback() const
{
    if (!m_notice->isEmpty()) {
        return m_notice->text();
    }
    return m_commandOutcome;
}

bool MachineDetailModel::commandFeedbackFailed() const
{
    return m_notice->isEmpty() ? m_commandOutcomeFailed : m_notice->isError();
}

QCoro::Task<> MachineDetailModel::showCommandFeedback(QString text, FeedbackKind kind)
{
    m_commandOutcome.reset();
    m_notice->show(text, kind == FeedbackKind::failure);
    // Returns when the text has been on show for its time (cleared by then unless a newer text stands).
    co_await clock().sleep(m_notice->lifetime(), m_lifetime);
}

QCoro::Task<> MachineDetailModel::sendRestartNow()
{
    if (isLocked()) {
        co_return;
    }
    QPointer<MachineDetailModel> self(this);
    beginPageCommand();
    QString outcome;
    bool queued = false;
    try {
        const FleetCommandResponse reply = co_await m_fleet.sendCommand(serial(), QStringLiteral("restart"));
        queued = reply.queued;
        outcome = reply.queued ? QStringLiteral("Restart command queued (ID: %1)").arg(reply.commandId)
                               : QStringLiteral("Error: Command was not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    endPageCommand(outcome, !queued);
    if (queued) {
        startDetached(refreshAfterCommand());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Per-app feedback

std::optional<QString> MachineDetailModel::appFeedback(const QString &bundleId) const
{
    const auto found = m_appEntries.constFind(bundleId);
    return found == m_appEntries.cend() ? std::nullopt : std::optional<QString>(found->text);
}

bool MachineDetailModel::appIsUpdate(const QString &bundleId) const
{
    const auto found = m_appEntries.constFind(bundleId);
    return found != m_appEntries.cend() && found->isUpdate;
}

bool MachineDetailModel::isAppCommandInFlight(const QString &bundleId) const
{
    const auto found = m_appEntries.constFind(bundleId);
    return found != m_appEntries.cend() && !found->text.startsWith(QLatin1String("Error")) &&
           found->text != QLatin1String("Done");
}

quint64 MachineDetailModel::beginAppFeedback(const QString &bundleId, const QString &text, std::optional<bool> isUpdate)
{
    const quint64 command = ++m_appCommands;
    AppEntry &entry = m_appEntries[bundleId];
    if (isUpdate) {
        entry.isUpdate = *isUpdate;
    }
    entry.text = text;
    entry.command = command;
    notify(AppFeedbackPart);
    return command;
}

void MachineDetailModel::setAppFeedback(const QString &bundleId, quint64 command, const QString &text)
{
    const auto found = m_appEntries.find(bundleId);
    if (found == m_appEntries.end() || found->command != command || found->text == text) {
        return;
    }
    found->text = text;
    notify(AppFeedbackPart);
}

void MachineDetailModel::removeAppEntry(const QString &bundleId, quint64 command)
{
    const auto found = m_appEntries.find(bundleId);
    if (found == m_appEntries.end() || found->command != command) {
        return; // a newer command owns the entry now
    }
    m_appEntries.erase(found);
    notify(AppFeedbackPart);
}

QCoro::Task<> MachineDetailModel::sendAppCommand(QString bundleId, QString command)
{
    return sendAppCommandAs(std::move(bundleId), std::move(command), false);
}

QCoro::Task<> MachineDetailModel::sendUpdateCommand(QString bundleId)
{
    return sendAppCommandAs(std::move(bundleId), QStringLiteral("update_app"), true);
}

QCoro::Task<> MachineDetailModel::sendAppCommandAs(QString bundleId, QString command, bool isUpdate)
{
    if (isLocked()) {
        co_return;
    }
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = beginAppFeedback(bundleId, QStringLiteral("Sending\u2026"), isUpdate);
    QString outcome;
    bool queued = false;
    try {
        const QMap<QString, QString> params{{QStringLiteral("bundle_id"), bundleId}};
        const FleetCommandResponse reply = co_await m_fleet.sendCommand(serial(), command, params);
        queued = reply.queued;
        outcome = reply.queued ? QStringLiteral("Queued") : QStringLiteral("Error: Not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    setAppFeedback(bundleId, mine, outcome);
    if (queued) {
        startDetached(finishAppCommand(bundleId, mine));
    } else {
        startDetached(clearAppFeedbackLater(bundleId, mine));
    }
}

void MachineDetailModel::updateAll(const std::vector<RemoteInstalledApp> &apps)
{
    std::vector<QString> bundleIds;
    bundleIds.reserve(apps.size());
    for (const RemoteInstalledApp &app : apps) {
        bundleIds.push_back(app.bundleId);
    }
    startDetached(updateAllTask(std::move(bundleIds)));
}

QCoro::Task<> MachineDetailModel::updateAllTask(std::vector<QString> bundleIds)
{
    QPointer<MachineDetailModel> self(this);
    for (const QString &bundleId : bundleIds) {
        co_await sendUpdateCommand(bundleId);
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<> MachineDetailModel::refreshAfterCommand()
{
    QPointer<MachineDetailModel> self(this);
    const qint64 started = clock().monotonicMs();
    for (const int delay : kRefreshDelaysSeconds) {
        const qint64 remaining = qint64(delay) * 1000 - (clock().monotonicMs() - started);
        if (remaining > 0) {
            co_await clock().sleep(std::chrono::milliseconds(remaining), m_lifetime);
            if (!self) {
                co_return;
            }
        }
        co_await loadFleetStatus();
        if (!self) {
            co_return;
        }
        co_await loadTelemetry();
        if (!self) {
            co_return;
        }
        co_await loadRemoteInstalledApps();
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<> MachineDetailModel::finishAppCommand(QString bundleId, quint64 command)
{
    QPointer<MachineDetailModel> self(this);
    co_await refreshAfterCommand();
    if (!self) {
        co_return;
    }
    const auto found = m_appEntries.constFind(bundleId);
    if (found == m_appEntries.cend() || found->command != command || found->text.startsWith(QLatin1String("Error"))) {
        co_return; // a newer command owns the entry, or an error's own timer clears it
    }
    setAppFeedback(bundleId, command, QStringLiteral("Done"));
    co_await clock().sleep(std::chrono::seconds(kDoneClearSeconds), m_lifetime);
    if (!self) {
        co_return;
    }
    removeAppEntry(bundleId, command);
}

QCoro::Task<> MachineDetailModel::clearAppFeedbackLater(QString bundleId, quint64 command)
{
    QPointer<MachineDetailModel> self(this);
    co_await clock().sleep(std::chrono::seconds(kErrorClearSeconds), m_lifetime);
    if (!self) {
        co_return;
    }
    removeAppEntry(bundleId, command);
}

// ---------------------------------------------------------------------------------------------------------
// Scheduling

void MachineDetailModel::setScheduledDate(const QDateTime &date)
{
    setField(m_scheduledDate, date, SchedulePart);
}

bool MachineDetailModel::canScheduleUpdate() const
{
    return !m_isSchedulingUpdate && !isLocked() && m_scheduledDate.isValid() && m_scheduledDate > now();
}

QCoro::Task<bool> MachineDetailModel::scheduleUpdate(QString bundleId)
{
    if (!canScheduleUpdate()) {
        co_return false;
    }
    QPointer<MachineDetailModel> self(this);
    m_isSchedulingUpdate = true;
    notify(SchedulePart);
    const quint64 mine = beginAppFeedback(bundleId, QStringLiteral("Scheduling\u2026"), std::nullopt);
    QString outcome;
    try {
        const QMap<QString, QString> params{{QStringLiteral("bundle_id"), bundleId},
                                            {QStringLiteral("scheduled_at"), internetTimeText(m_scheduledDate)}};
        const FleetCommandResponse reply =
            co_await m_fleet.sendCommand(serial(), QStringLiteral("schedule_update"), params);
        outcome = reply.queued ? QStringLiteral("Update scheduled") : QStringLiteral("Error: Not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return false;
    }
    m_isSchedulingUpdate = false;
    notify(SchedulePart);
    setAppFeedback(bundleId, mine, outcome);
    startDetached(clearAppFeedbackLater(bundleId, mine));
    co_return true;
}

void MachineDetailModel::beginRestartSchedule(RestartScheduleTarget target)
{
    m_restartDate = now().addSecs(3600);
    m_restartTarget = std::move(target);
    notify(SchedulePart);
}

void MachineDetailModel::endRestartSchedule()
{
    setField(m_restartTarget, std::optional<RestartScheduleTarget>(), SchedulePart);
}

void MachineDetailModel::setRestartScheduleDate(const QDateTime &date)
{
    setField(m_restartDate, date, SchedulePart);
}

bool MachineDetailModel::canScheduleRestart() const
{
    return m_restartTarget && !m_isSendingCommand && !isLocked() && m_restartDate.isValid() && m_restartDate > now();
}

QCoro::Task<bool> MachineDetailModel::scheduleRestart()
{
    if (!canScheduleRestart()) {
        co_return false;
    }
    QPointer<MachineDetailModel> self(this);
    const RestartScheduleTarget target = *m_restartTarget;
    const QDateTime when = m_restartDate;
    m_restartTarget.reset();
    beginPageCommand();
    QString outcome;
    bool queued = false;
    try {
        QMap<QString, QString> params{{QStringLiteral("scheduled_at"), internetTimeText(when)}};
        QString command = QStringLiteral("restart");
        if (target.bundleId) {
            command = QStringLiteral("restart_app");
            params.insert(QStringLiteral("bundle_id"), *target.bundleId);
        }
        const FleetCommandResponse reply = co_await m_fleet.sendCommand(serial(), command, params);
        // The moment chosen at the press, in this computer's locale and zone (the reply may come later).
        queued = reply.queued;
        outcome = reply.queued ? QStringLiteral("%1 restart scheduled for %2 (ID: %3)")
                                     .arg(target.displayName, kit::abbreviatedDateTimeText(when))
                                     .arg(reply.commandId)
                               : QStringLiteral("Error: Command was not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return false;
    }
    endPageCommand(outcome, !queued);
    co_return true;
}

// ---------------------------------------------------------------------------------------------------------
// The sections' commands: payloads, pinning

void MachineDetailModel::beginPageCommand()
{
    m_isSendingCommand = true;
    m_commandOutcome.reset();
    m_commandOutcomeFailed = false;
    m_notice->clear();
    notify(PageFeedbackPart | SchedulePart);
}

void MachineDetailModel::endPageCommand(const QString &text, bool failed)
{
    m_notice->clear();
    m_commandOutcome = text;
    m_commandOutcomeFailed = failed;
    m_isSendingCommand = false;
    notify(PageFeedbackPart | SchedulePart);
}

QCoro::Task<> MachineDetailModel::queuePageCommand(QString command, QMap<QString, QString> params, QString queuedPrefix)
{
    if (isLocked()) {
        co_return;
    }
    QPointer<MachineDetailModel> self(this);
    beginPageCommand();
    QString outcome;
    bool queued = false;
    try {
        const FleetCommandResponse reply = co_await m_fleet.sendCommand(serial(), command, params);
        queued = reply.queued;
        outcome = reply.queued ? queuedPrefix + QString::number(reply.commandId) + QLatin1Char(')')
                               : QStringLiteral("Error: Command was not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    endPageCommand(outcome, !queued);
}

QCoro::Task<> MachineDetailModel::pinCurrentVersion(QString bundleId, QString version)
{
    if (isLocked()) {
        co_return;
    }
    QPointer<MachineDetailModel> self(this);
    const quint64 mine = beginAppFeedback(bundleId, QStringLiteral("Sending\u2026"), std::nullopt);
    QString outcome;
    try {
        const QMap<QString, QString> params{{QStringLiteral("bundle_id"), bundleId},
                                            {QStringLiteral("version"), version}};
        const FleetCommandResponse reply =
            co_await m_fleet.sendCommand(serial(), QStringLiteral("pin_version"), params);
        outcome = reply.queued ? QStringLiteral("Pinned to v") + version : QStringLiteral("Error: Not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    setAppFeedback(bundleId, mine, outcome);
    startDetached(clearAppFeedbackLater(bundleId, mine));
}

} // namespace vigilex
