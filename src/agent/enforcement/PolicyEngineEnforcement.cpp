// The policy engine's enforcement pass: keep-alive windows, the scheduled restart of the machine with its
// warning, the update hook; and pause and resume.

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/enforcement/UpdatePolicyApplier.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "platform/MachineRestart.h"

#include <algorithm>
#include <cmath>

namespace vigilex {

// ---------------------------------------------------------------------------------------------------
// The pass

QCoro::Task<> PolicyEngine::enforce()
{
    // The guard is taken before the first await; after each co_await the engine may be gone, and
    // the pass returns instead of touching members.
    const QPointer self(this);
    // A paused engine, or one with no policy yet, does nothing in this pass, not even recording
    // the check time.
    if (m_isPaused || !m_activePolicy) {
        co_return;
    }
    // The pass works on the policy as it was at its start, whatever a sync puts in force meanwhile.
    const DevicePolicy policy = *m_activePolicy;
    const QDateTime now = m_clock.now();
    setLastCheck(now);
    // Hour, minute and weekday are read once in the engine's zone, so every rule in the pass is
    // judged against the same moment, however long the launches take.
    const QDateTime local = now.toTimeZone(zone());
    const int hour = local.time().hour();
    const int minute = local.time().minute();
    const int weekday = Weekdays::calendarWeekday(local.date());

    const AppWorkspace workspace(m_context.platform);
    for (const KeepAliveRule &rule : policy.keepAliveRules) {
        if (!rule.days.contains(weekday)) {
            continue;
        }
        // A rule with no windows holds all day on its days; with windows, the current hour and
        // minute must fall inside at least one of them.
        if (!rule.windows.empty() && std::none_of(rule.windows.begin(), rule.windows.end(),
                                                  [&](const TimeWindow &w) { return w.contains(hour, minute); })) {
            continue;
        }
        for (const QString &bundleId : rule.bundleIds) {
            if (workspace.isRunning(bundleId)) {
                continue;
            }
            // Launches are awaited one after another, so a slow bundle lookup delays the next app
            // and every later stage of the pass.
            co_await launchApp(bundleId, rule.name);
            if (!self) {
                co_return;
            }
        }
    }

    if (policy.restartSchedule.enabled) {
        // The check is synchronous: at most it starts the warning task and returns, so the pass
        // goes on to updates and app restarts.
        checkScheduledRestart(policy.restartSchedule, hour, minute, weekday);
    }

    // Updates are applied only in the automatic mode and only when an update service is wired;
    // otherwise the stage is skipped.
    if (policy.updatePolicy.mode == UpdatePolicy::UpdateMode::automatic && m_updateService) {
        co_await m_updateService->applyUpdatePolicy(policy.updatePolicy);
        if (!self) {
            co_return;
        }
    }

    // App restart rules come last and take the rules of the copied policy.
    co_await applyAppRestartRules(policy.appRestartRules);
}

QCoro::Task<std::optional<QString>> PolicyEngine::locateBundle(QString bundleId) const
{
    // The identifier is only ever compared with the identifiers of the bundles found.
    const InstalledAppsDiscovery discovery(m_context);
    // The discovery and the identifier are captured by value, so the work refers to nothing of the
    // engine while it runs.
    auto work = runBlocking([discovery, bundleId]() -> std::optional<QString> {
        const std::optional<FoundBundle> found = discovery.findApp(bundleId);
        // Only the found bundle's path is kept; no match gives an empty result.
        return found ? std::optional<QString>(found->path) : std::nullopt;
    });
    std::optional<QString> path = co_await std::move(work);
    co_return path;
}

QCoro::Task<> PolicyEngine::launchApp(QString bundleId, QString ruleName)
{
    const QPointer self(this);
    const std::optional<QString> bundle = co_await locateBundle(bundleId);
    if (!self) {
        co_return;
    }
    if (!bundle) {
        log(QStringLiteral("Could not find %1").arg(bundleId));
        co_return;
    }
    // Detached, as an argument list: the app outlives the agent.
    if (AppWorkspace(m_context.platform).openApplication(*bundle)) {
        log(QStringLiteral("Launched %1 (rule: %2)").arg(bundleId, ruleName));
    } else {
        log(QStringLiteral("Failed to launch %1: %2").arg(bundleId, launchFailureDescription));
    }
}

// ---------------------------------------------------------------------------------------------------
// The scheduled restart of the machine

void PolicyEngine::checkScheduledRestart(const RestartSchedule &schedule, int hour, int minute, int weekday)
{
    // Only a pass that falls in the exact scheduled hour and minute on a scheduled weekday acts;
    // if no pass runs in that minute, that day's restart does not happen.
    if (schedule.hour != hour || schedule.minute != minute || !schedule.days.contains(weekday)) {
        return;
    }
    const QDateTime now = m_clock.now();
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    const double lastRestart = m_context.defaults().doubleValue(FleetSettingsStore::lastPolicyRestartKey);
    // Passes 10 seconds apart within one due minute, and a relaunch within it, start one warning.
    if (!(nowSeconds - lastRestart > double(scheduledRestartSpacing.count()))) {
        return;
    }
    // A warning already counting down is left as it is, not restarted.
    if (m_pendingRestartAt) {
        return;
    }
    // The time is recorded before the warning starts, so the spacing check above holds even when
    // the restart is later cancelled or fails.
    m_context.settings->set(FleetSettingsStore::lastPolicyRestartKey, nowSeconds);
    const int warning = m_restartWarningSeconds;
    // The machine restart is due the warning's length after now; with a 300-second warning, five
    // minutes after the due minute.
    setPendingRestartAt(now.addSecs(warning));
    log(QStringLiteral("Scheduled restart in %1s — warning shown").arg(warning));

    // No restart is pending here, so any token left over is cancelled to keep an older warning
    // task from restarting the machine.
    if (m_restartWarningToken) {
        m_restartWarningToken->cancel();
    }
    const CancelToken token;
    setRestartWarningToken(token);
    // The task is not awaited and runs on its own; it holds a copy of the token, so cancelling the
    // stored token stops it.
    restartWarning(QPointer(this), &m_clock, Seconds(warning), token);
}

QCoro::Task<> PolicyEngine::restartWarning(QPointer<PolicyEngine> self, Clock *clock, Millis warning, CancelToken token)
{
    // One sleep for the whole warning; an interrupted sleep is no error, the checks below decide.
    co_await clock->sleep(warning, token);
    // A cancelled warning or a destroyed engine ends the task without restarting the machine.
    if (token.isCancelled() || !self) {
        co_return;
    }
    // The pending state is cleared before the restart starts, so nothing shows a countdown that
    // has already run out.
    self->setRestartWarningToken(std::nullopt);
    self->setPendingRestartAt(std::nullopt);
    self->log(QStringLiteral("Executing scheduled restart from policy"));
    restartMachine(self, self->m_context.platform.restarter);
}

QCoro::Task<> PolicyEngine::restartMachine(QPointer<PolicyEngine> self, MachineRestarter *restarter)
{
    // With no restarter, the result stays a failure with this message and is logged below.
    RestartResult result{false, QStringLiteral("Failed to create restart script")};
    if (restarter) {
        result = co_await restarter->restart();
    }
    if (!self) {
        co_return;
    }
    if (!result.success) {
        self->log(QStringLiteral("Restart failed: ") + result.message);
    }
}

void PolicyEngine::cancelPendingRestart()
{
    // Cancelling makes the warning task return at its check after the sleep; the recorded restart
    // time stays, so another pass within the spacing starts no new warning.
    if (m_restartWarningToken) {
        m_restartWarningToken->cancel();
    }
    setRestartWarningToken(std::nullopt);
    setPendingRestartAt(std::nullopt);
    log(QStringLiteral("Pending restart cancelled by user"));
}

// ---------------------------------------------------------------------------------------------------
// Pause and resume

std::optional<qint64> PolicyEngine::pauseMinutes(double amount, PauseUnit unit)
{
    // NaN, infinities and negative amounts are refused.
    if (!std::isfinite(amount) || amount < 0) {
        return std::nullopt;
    }
    const double perUnit = unit == PauseUnit::days ? 24.0 * 60.0 : unit == PauseUnit::hours ? 60.0 : 1.0;
    // In floating point, compared before any conversion: nothing overflows.
    const double minutes = std::floor(amount * perUnit);
    if (!(minutes <= double(maxPauseMinutes))) {
        return std::nullopt;
    }
    return qint64(minutes);
}

bool PolicyEngine::pause(std::optional<qint64> minutes)
{
    // No value means an indefinite pause; a given value must lie between 0 and maxPauseMinutes.
    if (minutes && (*minutes < 0 || *minutes > maxPauseMinutes)) {
        logError(QStringLiteral("Pause refused: %1 minutes is not a usable duration").arg(*minutes), logcat::policy);
        return false;
    }
    setPaused(true);
    // A new pause replaces an earlier timed one: its resume task is cancelled before any new one
    // starts.
    if (m_resumeToken) {
        m_resumeToken->cancel();
    }
    setResumeToken(std::nullopt);
    // An indefinite pause starts no resume task; only resume() ends it.
    if (!minutes) {
        setPauseResumeAt(std::nullopt);
        log(QStringLiteral("Enforcement paused indefinitely"));
        return true;
    }
    const qint64 seconds = *minutes * 60; // within range: minutes <= maxPauseMinutes
    setPauseResumeAt(m_clock.now().addSecs(seconds));
    log(QStringLiteral("Enforcement paused for %1 minutes").arg(*minutes));
    const CancelToken token;
    setResumeToken(token);
    // The resume task is not awaited; after the delay it calls resume() unless its token was
    // cancelled meanwhile.
    resumeLater(QPointer(this), &m_clock, Seconds(seconds), token);
    return true;
}

QCoro::Task<> PolicyEngine::resumeLater(QPointer<PolicyEngine> self, Clock *clock, Millis delay, CancelToken token)
{
    // Whether the sleep ran out or was cut short, only a cancelled task or a gone engine stops the resume.
    co_await clock->sleep(delay, token);
    if (token.isCancelled() || !self) {
        co_return;
    }
    self->resume();
}

void PolicyEngine::resume()
{
    // Cancelling the token here also stops a pending timed resume when resume() is called by hand.
    setPaused(false);
    setPauseResumeAt(std::nullopt);
    if (m_resumeToken) {
        m_resumeToken->cancel();
    }
    setResumeToken(std::nullopt);
    log(QStringLiteral("Enforcement resumed"));
}

std::optional<QString> PolicyEngine::pauseRemainingText() const
{
    if (!m_isPaused || !m_pauseResumeAt) {
        return std::nullopt;
    }
    // The time left is truncated to whole seconds, and a resume moment already past counts as 0:
    // 5430 s gives "1h 30m", 3599 s gives "59m".
    const qint64 seconds = std::max<qint64>(0, m_clock.now().msecsTo(*m_pauseResumeAt) / 1000);
    const qint64 minutes = seconds / 60;
    if (seconds < 3600) {
        return QStringLiteral("%1m").arg(minutes);
    }
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

} // namespace vigilex
