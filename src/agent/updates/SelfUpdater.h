#pragma once

#include "agent/AgentContext.h"
#include "agent/updates/SelfUpdateDecision.h"
#include "agent/updates/SelfUpdateSupport.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "records/JsonKit.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

// The agent's own bundle, as a self-update needs it: only an agent that runs from "<Name>.app/Contents/
// MacOS/<executable>" with a readable identifier (its own) and version can be updated in place.
struct RunningBundle
{
    // The bundle's real path (no links).
    QString path;
    QString executableName;
    QString bundleId;
    // CFBundleShortVersionString, never empty.
    QString version;
    std::optional<QString> build;
    std::optional<QString> name;

    bool operator==(const RunningBundle &) const = default;

    // The bundle at `bundlePath` when the executable at `executablePath` is its "Contents/MacOS/<name>", its
    // Info.plist names `ownBundleId` and a version, and neither path holds a control character; nothing
    // otherwise.
    static std::optional<RunningBundle> read(const QString &bundlePath, const QString &executablePath,
                                             const QString &ownBundleId);
};

// The record of the last self-update attempt, kept in the user defaults until the build it installs runs.
// While it names a release and pin, that release is not tried again: a failed attempt is not repeated
// every pass of the update loop.
struct SelfUpdateAttempt
{
    // The release's identity (AvailableUpdate::id()), version and build (empty without one).
    QString identity;
    QString version;
    QString build;
    // The agent's pin when the attempt began (empty without one).
    QString pin;
    QDateTime attemptedAt;
    // "started" while under way or handed over to the swap; what went wrong otherwise.
    QString outcome;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("identity", self.identity);
        io("version", self.version);
        io("build", self.build);
        io("pin", self.pin);
        io("attemptedAt", self.attemptedAt);
        io("outcome", self.outcome);
    }
    VIGILEX_RECORD_CODING(SelfUpdateAttempt)
};

// The agent's self-update: once per pass of the update loop it weighs the fleet's releases of the agent
// against the running build and this machine's pin, and when a release is to be installed it downloads and
// unpacks it into a private staging folder, checks that it is this agent at the announced version, backs up
// the running bundle, and hands over to the swap script, which replaces the bundle once the agent has quit.
//
// Main thread only. Reaches the update service only through SelfUpdateSupport; starts the script through
// the platform's HelperLauncher; quits the application by asking for it (quitRequested()).
class SelfUpdater : public QObject
{
    Q_OBJECT
public:
    // How long the agent waits for the swap script to report that it is ready.
    static constexpr Millis readyLimit{5000};
    // How long a recorded attempt keeps its release from being tried again.
    static constexpr Seconds attemptRecordLifetime{24 * 3600};

    SelfUpdater(const AgentContext &context, SelfUpdateSupport &support, QObject *parent = nullptr);

    // A self-update is under way (from the install decision until it gave up or handed over).
    bool isSelfUpdating() const { return m_selfUpdating; }
    // The newest critical release of the agent that this machine's pin holds back.
    const std::optional<AvailableUpdate> &criticalUpdateHeldByPin() const { return m_heldByPin; }

    // One evaluation: nothing while a self-update is under way or when the agent does not run from its own
    // bundle; otherwise the decision and what follows from it. Never throws.
    QCoro::Task<> evaluateSelfUpdate(CancelToken token = {});

    // The last attempt on record; nothing when there is none (or it cannot be read).
    std::optional<SelfUpdateAttempt> storedAttempt() const;

    // The process the swap script waits for before it swaps: this one, unless a test stands another in.
    qint64 processId() const { return m_processId; }
    void setProcessId(qint64 pid) { m_processId = pid; }

Q_SIGNALS:
    void isSelfUpdatingChanged(bool selfUpdating);
    void criticalUpdateHeldByPinChanged();
    // The swap script is ready and waits for the application to end: quit now.
    void quitRequested();

private:
    enum class Outcome {
        // The swap script took over: the application quits.
        HandedOver,
        // The release could not be reached (no answer, or not status 200): the next pass tries again.
        Unreachable,
        // Anything else: the release is not tried again until it or the pin changes.
        Failed,
    };
    struct AttemptResult
    {
        Outcome outcome = Outcome::Failed;
        QString note;
    };
    struct Staged
    {
        AttemptResult result;
        QString bundle;
        QString stagingFolder;
    };

    QCoro::Task<> install(AvailableUpdate release, RunningBundle running, std::optional<QString> pin,
                          CancelToken token);
    QCoro::Task<AttemptResult> runAttempt(AvailableUpdate release, RunningBundle running, CancelToken token);
    QCoro::Task<Staged> performSelfUpdate(AvailableUpdate release, CancelToken token);
    QCoro::Task<AttemptResult> launchSelfUpdateHelper(QString newBundle, QString stagingFolder, QString version,
                                                      QString backup, RunningBundle running, CancelToken token);
    QCoro::Task<> removeStagingFolder(QString stagingFolder);

    std::optional<QString> pinnedVersion(const QString &bundleId) const;
    void storeAttempt(const SelfUpdateAttempt &attempt);
    void clearAttempt();
    void clearAttemptWhenRunning(const RunningBundle &running);
    void setSelfUpdating(bool selfUpdating);
    void setHeldByPin(const std::optional<AvailableUpdate> &release);

    const AgentContext &m_context;
    SelfUpdateSupport &m_support;
    Clock &m_clock;
    bool m_selfUpdating = false;
    std::optional<AvailableUpdate> m_heldByPin;
    qint64 m_processId = 0;
    bool m_loggedNoBundle = false;
    // The release and pin whose skip was last logged.
    QString m_loggedSkip;
};

// The backups-manifest record of the running bundle: file name "<bundle name>_<numeric version>_b<build
// number>.app" ("Unknown" for a missing version or build), name CFBundleName or the bundle's file name.
RunningBundleBackup runningBundleBackup(const RunningBundle &running, const QDateTime &now);

} // namespace vigilex
