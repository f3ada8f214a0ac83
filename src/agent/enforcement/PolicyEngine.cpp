// The policy engine's object, its policy files and the sync with the fleet server. The enforcement pass
// and pause are in PolicyEngineEnforcement.cpp, the app restart rules in PolicyEngineAppRestarts.cpp.

#include "agent/enforcement/PolicyEngine.h"

#include "agent/LogCategories.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "core/FleetSettingsStore.h"
#include "core/UserDefaults.h"
#include "fleet/APIError.h"
#include "fleet/FleetAPIClient.h"
#include "records/JsonValues.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace vigilex {

namespace {

// The library of a policies file; none unless the whole content is an array of policies that all decode.
std::optional<std::vector<DevicePolicy>> decodeLibrary(const QByteArray &data)
{
    // The whole file is rejected when one element fails, so a partly readable library never comes
    // back as a shorter list. For example, [{valid}, {broken}] gives none, not one policy.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    std::vector<DevicePolicy> policies;
    policies.reserve(size_t(array.size()));
    for (const QJsonValue &value : array) {
        // A non-object element, such as a bare number in the array, rejects the library rather
        // than being skipped.
        if (!value.isObject()) {
            return std::nullopt;
        }
        try {
            // KeyStyle::File is the key style the writer in libraryFile uses, so a library this
            // engine wrote decodes again.
            policies.push_back(DevicePolicy::fromJson(value.toObject(), KeyStyle::File));
        } catch (const DecodingError &) {
            return std::nullopt;
        }
    }
    return policies;
}

// The policy of a cache file; none unless the content is one policy object that decodes.
std::optional<DevicePolicy> decodeCache(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Only a single object is a cache. An array, even one holding exactly one policy, gives none.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    try {
        // This uses the same key style as the writer in cacheFile.
        return DevicePolicy::fromJson(document.object(), KeyStyle::File);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

} // namespace

// m_context is a reference, so the AgentContext must outlive the engine. context.clock must point
// at a clock.
PolicyEngine::PolicyEngine(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

PolicyEngine::~PolicyEngine()
{
    // The warning and resume tasks hold the engine weakly; cancelled, they end at their next turn.
    if (m_restartWarningToken) {
        m_restartWarningToken->cancel();
    }
    if (m_resumeToken) {
        m_resumeToken->cancel();
    }
}

// ---------------------------------------------------------------------------------------------------
// Wiring and the loop

void PolicyEngine::setUpdateService(UpdatePolicyApplier *service)
{
    m_updateService = service;
}

void PolicyEngine::setSystemMonitor(AppSnapshotSource *monitor)
{
    m_systemMonitor = monitor;
}

FolderRetentionService *PolicyEngine::folderRetention() const
{
    return m_folderRetention;
}

void PolicyEngine::setFolderRetention(FolderRetentionService *service)
{
    // m_folderRetention is a QPointer, so a destroyed service reads as null and applySideEffects
    // skips it.
    m_folderRetention = service;
}

NetworkShareMonitor *PolicyEngine::shareMonitor() const
{
    return m_shareMonitor;
}

void PolicyEngine::setShareMonitor(NetworkShareMonitor *monitor)
{
    m_shareMonitor = monitor;
}

void PolicyEngine::start()
{
    // A second start while the loop exists neither reloads the files nor starts a second loop.
    if (m_task->exists()) {
        return;
    }
    // The files are loaded before the loop starts, so the first enforcement pass works with the
    // policy from disk rather than with none.
    loadFromDisk();
    m_task->start(m_clock, this, &PolicyEngine::runPass);
}

void PolicyEngine::stop()
{
    m_task->cancel();
}

QCoro::Task<NextPass> PolicyEngine::runPass(CancelToken token)
{
    // Each co_await may resume after the engine is destroyed. After either await, a null self or a
    // cancelled token returns no next pass, without touching any member.
    const QPointer self(this);
    co_await enforce();
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    // The sync runs after enforcement, so a newly fetched policy is first enforced in the
    // following pass.
    co_await syncPolicy();
    if (!self || token.isCancelled()) {
        co_return std::nullopt;
    }
    // Low-data mode is read at every pass, so a change of it takes effect with the next sleep: 10
    // seconds normally, 120 in low-data mode.
    co_return m_context.settings->lowDataMode() ? Millis(lowDataPassInterval) : Millis(passInterval);
}

// ---------------------------------------------------------------------------------------------------
// The policy files

QString PolicyEngine::supportDirectory() const
{
    const QString folder = m_context.paths.applicationSupport;
    // mkpath runs on every path request and its result is not checked.
    QDir().mkpath(folder);
    return folder;
}

QString PolicyEngine::policiesFilePath() const
{
    return supportDirectory() + QLatin1Char('/') + policiesFileName;
}

QString PolicyEngine::cacheFilePath() const
{
    return supportDirectory() + QLatin1Char('/') + cacheFileName;
}

RecordFile<std::vector<DevicePolicy>> PolicyEngine::libraryFile() const
{
    // Each call builds a new RecordFile that binds the path to a decoder and an encoder. The path
    // is taken afresh each time.
    return {policiesFilePath(), logcat::policy, &decodeLibrary, [](const std::vector<DevicePolicy> &policies) {
                QJsonArray array;
                for (const DevicePolicy &policy : policies) {
                    array.append(policy.toJson(KeyStyle::File));
                }
                return QJsonDocument(array).toJson(QJsonDocument::Indented);
            }};
}

RecordFile<DevicePolicy> PolicyEngine::cacheFile() const
{
    return {cacheFilePath(), logcat::policy, &decodeCache, [](const DevicePolicy &policy) {
                return QJsonDocument(policy.toJson(KeyStyle::File)).toJson(QJsonDocument::Compact);
            }};
}

std::vector<DevicePolicy> PolicyEngine::loadPolicies() const
{
    // valueOr drops the read state, so a missing library and an undecodable one both look empty
    // here. Editing goes through loadPoliciesForEditing, which reports the difference.
    return libraryFile().valueOr({});
}

PolicyEngine::LibraryRead PolicyEngine::loadPoliciesForEditing()
{
    // What could not be read is kept beside the library before anything can write over it.
    RecordFile<std::vector<DevicePolicy>>::Read read = libraryFile().readForUpdate();
    // Any state other than Damaged, for example a missing file, gives the value or an empty list,
    // with no problem text.
    if (read.state != RecordFileBase::State::Damaged) {
        return {std::move(read.value).value_or(std::vector<DevicePolicy>{}), std::nullopt};
    }
    // An empty keptPath means the damaged file could not be moved aside and still sits under the
    // library name. The problem text then says that saves cannot succeed.
    if (read.keptPath.isEmpty()) {
        return {{},
                QStringLiteral("%1 could not be read and could not be moved aside; changes cannot be saved")
                    .arg(policiesFileName)};
    }
    return {{},
            QStringLiteral("%1 could not be read; it was kept as %2")
                .arg(policiesFileName, QFileInfo(read.keptPath).fileName())};
}

std::optional<DevicePolicy> PolicyEngine::loadCache() const
{
    // Only the value is kept, so a missing cache and a damaged cache both give none.
    return cacheFile().read().value;
}

bool PolicyEngine::savePolicies(const std::vector<DevicePolicy> &policies)
{
    // Policies that leave the library while a fetch is in flight must not come back with its answer.
    if (m_fetchesInFlight > 0) {
        // Say the library holds A, B and C, and the console saves A and C while a fetch is out. B
        // is then recorded under the next removal number, and a fetch that began before that
        // number and returns B does not apply it.
        QSet<QUuid> kept;
        for (const DevicePolicy &policy : policies) {
            kept.insert(policy.id);
        }
        // The old library is read before the write below, because after the write the removed ids
        // are no longer in the file.
        for (const DevicePolicy &old : loadPolicies()) {
            if (!kept.contains(old.id)) {
                // The counter is pre-incremented, so the first removal is numbered 1, above the
                // starting snapshot of 0.
                m_removedDuringFetch.append({++m_removalCount, old.id});
            }
        }
    }
    return libraryFile().write(policies);
}

bool PolicyEngine::saveCache(const DevicePolicy &policy)
{
    const bool written = cacheFile().write(policy);
    // A failed write clears m_cacheWritten. The next sync that fetches the same policy then tries
    // the write again instead of skipping it.
    m_cacheWritten = written ? std::optional(policy) : std::nullopt;
    return written;
}

void PolicyEngine::loadFromDisk()
{
    for (const DevicePolicy &policy : loadPolicies()) {
        // The first library policy whose serial list holds this serial, compared case-sensitively,
        // wins. Later matches are ignored.
        if (policy.assignedSerials.contains(m_context.serial, Qt::CaseSensitive)) {
            setActivePolicy(policy);
            // The match is also cached, so the cache still yields it if the library later loses
            // it.
            saveCache(policy);
            applySideEffects();
            Q_EMIT libraryChanged();
            return;
        }
    }
    // With no library match, the cached policy is used. With no cache either, the active policy is
    // cleared.
    setActivePolicy(loadCache());
    applySideEffects();
    Q_EMIT libraryChanged();
}

void PolicyEngine::noteLocalEdit()
{
    // The files are reloaded first, so the logged rule names reflect the edited library.
    loadFromDisk();
    // Every edit restarts the hold. An edit at 10:00:00 skips syncs until 10:10:00.
    setLocalEditAuthorityUntil(m_clock.now().addSecs(localEditHold.count()));
    QStringList names;
    if (m_activePolicy) {
        for (const KeepAliveRule &rule : m_activePolicy->keepAliveRules) {
            // Each name is quoted and the names are joined with ", ". Rules named Mail and Notes
            // log as ["Mail", "Notes"].
            names.append(QLatin1Char('"') + rule.name + QLatin1Char('"'));
        }
    }
    logInfo(QStringLiteral("Policy edited locally — active keep-alive rules: [%1]; sync deferred for %2s")
                .arg(names.join(QStringLiteral(", ")), QString::number(localEditHold.count())),
            logcat::policy);
}

void PolicyEngine::applySideEffects()
{
    if (m_folderRetention) {
        // Without a policy, an empty list is handed over, so rules from an earlier policy stop
        // applying.
        m_folderRetention->setPolicyRules(m_activePolicy ? m_activePolicy->retentionRules
                                                         : std::vector<RetentionRule>{});
    }
    if (m_shareMonitor) {
        QList<MonitoredShare> shares;
        if (m_activePolicy) {
            shares =
                QList<MonitoredShare>(m_activePolicy->monitoredShares.begin(), m_activePolicy->monitoredShares.end());
        }
        m_shareMonitor->setPolicyShares(std::move(shares));
    }
}

void PolicyEngine::log(const QString &message)
{
    // Each line gets a fresh id and the clock's current time. The signal follows every append.
    appendLogEntry(m_log, LogEntry{QUuid::createUuid(), m_clock.now(), message});
    Q_EMIT logChanged();
}

// ---------------------------------------------------------------------------------------------------
// The library on the fleet server

void PolicyEngine::deployPolicies(std::vector<DevicePolicy> policies, std::function<void(DeployOutcome)> done)
{
    enqueueFleetJob(
        [this, policies = std::move(policies), done = std::move(done)] { return runDeploy(policies, done); });
}

void PolicyEngine::deletePolicies(std::vector<DevicePolicy> batch, std::function<void(QList<QUuid>)> done)
{
    // Withdrawn now, not when the delete's turn comes: a deploy ahead of it in the queue must not upload them.
    for (const DevicePolicy &policy : batch) {
        // Withdrawals are counted. If two deletes name X, its count is 2, and X stays withdrawn
        // until both deletes finish.
        ++m_withdrawnIds[policy.id];
    }
    enqueueFleetJob([this, batch = std::move(batch), done = std::move(done)] { return runDelete(batch, done); });
}

void PolicyEngine::enqueueFleetJob(FleetJob job)
{
    m_fleetJobs.push_back(std::move(job));
    // Only the first job starts the runner; jobs added later are picked up by its loop. The flag
    // is set before the call so that a runner which finishes at once has its own reset to false
    // respected, rather than overwritten afterwards.
    if (!m_fleetJobRunning) {
        m_fleetJobRunning = true;
        // The runner's task is not awaited.
        runFleetJobs(QPointer(this));
    }
}

QCoro::Task<> PolicyEngine::runFleetJobs(QPointer<PolicyEngine> self)
{
    // self is checked before each job, since the engine can be destroyed while a job is awaited.
    while (self && !self->m_fleetJobs.empty()) {
        const FleetJob job = std::move(self->m_fleetJobs.front());
        // The job leaves the queue before it is awaited, so a job enqueued meanwhile lines up
        // behind the rest.
        self->m_fleetJobs.pop_front();
        co_await job();
    }
    if (self) {
        self->m_fleetJobRunning = false;
    }
}

QCoro::Task<> PolicyEngine::runDeploy(std::vector<DevicePolicy> policies, std::function<void(DeployOutcome)> done)
{
    const QPointer self(this);
    DeployOutcome outcome;
    for (const DevicePolicy &policy : policies) {
        // Withdrawal is checked right before each upload. A delete asked for mid-deploy skips the
        // policies not yet uploaded, but not the one in flight.
        if (m_withdrawnIds.contains(policy.id)) {
            ++outcome.skipped;
            continue;
        }
        bool uploaded = false;
        try {
            co_await m_context.fleet->uploadPolicy(policy);
            uploaded = true;
        } catch (const std::exception &) {
            // The exception itself is dropped; only the failed count records it.
            uploaded = false;
        }
        // Once the engine is gone, the deploy stops and done never runs.
        if (!self) {
            co_return;
        }
        ++(uploaded ? outcome.deployed : outcome.failed);
    }
    if (done) {
        done(outcome);
    }
}

QCoro::Task<> PolicyEngine::runDelete(std::vector<DevicePolicy> batch, std::function<void(QList<QUuid>)> done)
{
    const QPointer self(this);
    QList<QUuid> failed;
    for (const DevicePolicy &policy : batch) {
        std::optional<QString> error;
        try {
            co_await m_context.fleet->deletePolicy(policy.id);
        } catch (const APIError &e) {
            // APIError is caught first so that its own description is logged. Other exceptions go
            // through errorText.
            error = e.description();
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        if (!self) {
            co_return;
        }
        if (error) {
            logError(QStringLiteral("Failed to delete policy %1: %2").arg(uuidText(policy.id), *error),
                     logcat::general);
            failed.append(policy.id);
        }
    }
    // Each id is released whether its delete succeeded or failed.
    for (const DevicePolicy &policy : batch) {
        // The count is decremented and the id erased at zero: 2 becomes 1 and X is kept, then 1
        // becomes 0 and X is erased.
        if (auto it = m_withdrawnIds.find(policy.id); it != m_withdrawnIds.end() && --it.value() <= 0) {
            m_withdrawnIds.erase(it);
        }
    }
    if (done) {
        done(failed);
    }
}

// ---------------------------------------------------------------------------------------------------
// The sync

QCoro::Task<> PolicyEngine::syncPolicy()
{
    const QPointer self(this);
    // The hold applies only while now is before its end. The value stays set after it expires, but
    // the comparison is then false.
    if (m_localEditAuthorityUntil && m_clock.now() < *m_localEditAuthorityUntil) {
        logInfo(QStringLiteral("Policy sync deferred — honoring a recent local edit"), logcat::policy);
        co_return;
    }

    // Only removals numbered above this snapshot count against this fetch.
    const quint64 removalsBefore = m_removalCount;
    ++m_fetchesInFlight;
    std::optional<DevicePolicy> fetched;
    std::optional<QString> failure;
    try {
        fetched = co_await m_context.fleet->fetchDevicePolicy(m_context.serial);
    } catch (const APIError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    bool removedMeanwhile = false;
    for (const auto &[number, id] : std::as_const(m_removedDuringFetch)) {
        // With a snapshot of 3 and removals [(2,B),(4,C)], a fetched C is discarded. A fetched B
        // is applied, because B was removed before this fetch began.
        removedMeanwhile = removedMeanwhile || (number > removalsBefore && fetched && fetched->id == id);
    }
    // The list is cleared only when the last fetch ends, so entries stay while any other fetch
    // still needs them.
    if (--m_fetchesInFlight == 0) {
        m_removedDuringFetch.clear();
    }

    // A failed fetch keeps the active policy and leaves lastSync unchanged.
    if (failure) {
        logError(QStringLiteral("Policy sync failed: ") + *failure, logcat::policy);
        co_return;
    }
    // No assigned policy leaves the active policy as it was, but still counts as a sync below.
    if (!fetched) {
        logInfo(QStringLiteral("Policy sync: no policy assigned to this device"), logcat::policy);
    } else if (removedMeanwhile) {
        logInfo(QStringLiteral("Policy sync: '%1' (%2) was deleted locally while it was fetched; not applied")
                    .arg(fetched->name, uuidText(fetched->id)),
                logcat::policy);
    } else {
        setActivePolicy(*fetched);
        // Comparing with the last policy written avoids rewriting the cache at every pass when the
        // server keeps sending the same policy.
        if (m_cacheWritten != fetched) {
            saveCache(*fetched);
        }
        applySideEffects();
        logInfo(QStringLiteral("Policy sync: applied '%1' (%2)").arg(fetched->name, uuidText(fetched->id)),
                logcat::policy);
    }
    const QDateTime now = m_clock.now();
    setLastSync(now);
    // The time is written now when it was never written, when the clock went back, or when 60
    // seconds have passed. With a write at 10:00:00, the passes at :10 through :50 defer, and
    // 10:01:00 writes.
    const bool writeNow = !m_syncTimeWrittenAt || now < *m_syncTimeWrittenAt ||
                          m_syncTimeWrittenAt->secsTo(now) >= syncTimeWriteInterval.count();
    m_context.defaults().set(FleetSettingsStore::lastPolicySyncTimestampKey, secondsSince1970(now),
                             writeNow ? UserDefaults::Write::now : UserDefaults::Write::later);
    if (writeNow) {
        m_syncTimeWrittenAt = now;
    }
}

// ---------------------------------------------------------------------------------------------------
// Observable setters

void PolicyEngine::setActivePolicy(std::optional<DevicePolicy> policy)
{
    // Equal values emit nothing, so refetching the same policy raises no activePolicyChanged.
    if (m_activePolicy == policy) {
        return;
    }
    m_activePolicy = std::move(policy);
    Q_EMIT activePolicyChanged();
}

void PolicyEngine::setLastCheck(std::optional<QDateTime> date)
{
    if (m_lastCheck == date) {
        return;
    }
    m_lastCheck = std::move(date);
    Q_EMIT lastCheckChanged();
}

void PolicyEngine::setLastSync(std::optional<QDateTime> date)
{
    if (m_lastSync == date) {
        return;
    }
    m_lastSync = std::move(date);
    Q_EMIT lastSyncChanged();
}

void PolicyEngine::setPaused(bool paused)
{
    if (m_isPaused == paused) {
        return;
    }
    m_isPaused = paused;
    Q_EMIT pausedChanged(paused);
}

void PolicyEngine::setPauseResumeAt(std::optional<QDateTime> date)
{
    if (m_pauseResumeAt == date) {
        return;
    }
    m_pauseResumeAt = std::move(date);
    Q_EMIT pauseResumeAtChanged();
}

void PolicyEngine::setPendingRestartAt(std::optional<QDateTime> date)
{
    if (m_pendingRestartAt == date) {
        return;
    }
    m_pendingRestartAt = std::move(date);
    Q_EMIT pendingRestartAtChanged();
}

void PolicyEngine::setLocalEditAuthorityUntil(std::optional<QDateTime> date)
{
    if (m_localEditAuthorityUntil == date) {
        return;
    }
    m_localEditAuthorityUntil = std::move(date);
    Q_EMIT localEditAuthorityUntilChanged();
}

void PolicyEngine::setRestartWarningToken(std::optional<CancelToken> token)
{
    // Tokens are compared by value; only a different token, or a change to or from none, emits.
    if (m_restartWarningToken == token) {
        return;
    }
    m_restartWarningToken = std::move(token);
    Q_EMIT restartWarningTaskChanged();
}

void PolicyEngine::setResumeToken(std::optional<CancelToken> token)
{
    if (m_resumeToken == token) {
        return;
    }
    m_resumeToken = std::move(token);
    Q_EMIT resumeTaskChanged();
}

} // namespace vigilex
