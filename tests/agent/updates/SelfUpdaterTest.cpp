// The self-update's evaluation and execution: the decision's effects, the attempt up to the hand-over to
// the swap script, the attempt record, and once the whole way with the real script and real processes.

#include "agent/updates/SelfUpdater.h"

#include "agent/updates/SelfUpdateScript.h"
#include "core/FleetSettingsStore.h"
#include "platform/linux/SystemdHelperLauncher.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/FakeHelperLauncher.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include "SelfUpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace vigilex::test {
namespace {

// The build "200" matches the bundle writeReleaseZip packs. The URL is stored exactly as given,
// whitespace included, so tests can check how the updater cleans it.
AvailableUpdate agentRelease(const QString &version, bool critical,
                             const QString &url = QStringLiteral("https://downloads.example/agent.zip"))
{
    AvailableUpdate release;
    release.bundleId = agentBundleId;
    release.version = version;
    release.build = QStringLiteral("200");
    release.critical = critical;
    release.downloadUrl = url;
    return release;
}

// Lets a test start an evaluation and keep polling while it is suspended on a gate or the clock;
// `done` must outlive the task.
QCoro::Task<> evaluateThenFlag(SelfUpdater *updater, bool *done)
{
    co_await updater->evaluateSelfUpdate();
    *done = true;
}

class SelfUpdaterTest : public HomeTest
{
protected:
    void SetUp() override
    {
        server.setRequireAuth(false);
        // The dev server's port must be positive, or every test that fetches releases from it
        // would fail for an unrelated reason.
        ASSERT_GT(server.start(), 0);
        root = QFileInfo(home.path()).canonicalFilePath();
        agent = std::make_unique<TestAgent>(root, server.baseUrl());
        running = writeAgentBundle(root + QStringLiteral("/Applications"), QStringLiteral("QUAV Vigilex.app"),
                                   QStringLiteral("1.4.0"));
        // The agent is made to believe it runs from a 1.4.0 bundle, build 100, under root, with
        // the fake launcher standing in for helper starts.
        agent->context.bundlePath = running;
        agent->context.executablePath = running + QStringLiteral("/Contents/MacOS/") + agentExecutable;
        agent->context.platform.helpers = &launcher;
        support = std::make_unique<FakeSelfUpdateSupport>(root + QStringLiteral("/service"));
        // The default case for every test: one critical 1.5.0 release, whose download is a copy of
        // a real 1.5.0 archive.
        support->releases = std::vector<AvailableUpdate>{agentRelease(QStringLiteral("1.5.0"), true)};
        support->payload = writeReleaseZip(root + QStringLiteral("/releases"), QStringLiteral("1.5.0"));
        // The script reports ready as soon as it is started.
        launcher.onStart = [](const FakeHelperLauncher::Start &start) {
            // Index 5 of the script's command is the staging folder: /bin/sh, script, pid, new
            // bundle, target, staging. Writing the ready file there stands for a script that
            // accepts its arguments at once.
            QFile ready(start.command.at(5) + QLatin1Char('/') + SelfUpdateScript::readyFileName());
            ready.open(QIODevice::WriteOnly);
        };
    }

    void TearDown() override
    {
        // The updater goes first because it was built over agent->context and would otherwise
        // outlive it.
        updater.reset();
        agent.reset();
        server.stop();
        // Sweeps up builds the real swap test started, which nothing else holds.
        killProcessesRunningFrom(root);
    }

    SelfUpdater &selfUpdater()
    {
        // Built on first use, so a test can change the context or support before the updater reads
        // them. A test's updater.reset() makes the next call stand for a fresh agent start.
        if (!updater) {
            updater = std::make_unique<SelfUpdater>(agent->context, *support);
        }
        return *updater;
    }

    void evaluate() { runTask(selfUpdater().evaluateSelfUpdate()); }

    // Evaluates while moving virtual time on in small steps, for evaluations that wait on the clock.
    void evaluateOverTime()
    {
        bool done = false;
        QCoro::Task<> task = evaluateThenFlag(&selfUpdater(), &done);
        ASSERT_TRUE(waitUntil([&] {
            // Each poll moves virtual time 100 ms while something sleeps, so a 5-second wait ends
            // after 50 polls.
            if (agent->clock.pendingSleepers() > 0) {
                agent->clock.advance(Millis(100));
            }
            return done;
        }));
    }

    void setPin(const QString &version)
    {
        // Pins are stored as a map from bundle id to version;
        // APinDictionaryWithAnythingButTextCountsAsNoPin adds a non-text entry to the same map.
        agent->defaults.set(FleetSettingsStore::pinnedVersionsKey, QVariantMap{{agentBundleId, version}});
    }

    QStringList stagingFolders() const
    {
        // Only folders with the script's staging prefix count, so other entries in the private
        // temp folder do not disturb the emptiness checks.
        return QDir(agent->context.paths.privateTemp)
            .entryList({SelfUpdateScript::stagingPrefix() + QLatin1Char('*')}, QDir::Dirs);
    }

    devserver::FleetDevServer server;
    QString root;
    std::unique_ptr<TestAgent> agent;
    QString running;
    FakeHelperLauncher launcher;
    std::unique_ptr<FakeSelfUpdateSupport> support;
    std::unique_ptr<SelfUpdater> updater;
    LogCapture log;
};

TEST_F(SelfUpdaterTest, InstallsACriticalReleaseAndHandsOverToTheScript)
{
    // Surrounding whitespace, spaces and brackets in the address test that it is trimmed and
    // percent-encoded before the download.
    support->releases = std::vector<AvailableUpdate>{agentRelease(
        QStringLiteral("1.5.0"), true, QStringLiteral(" https://downloads.example/QUAV Vigilex [1.5].zip\n"))};
    QSignalSpy quits(&selfUpdater(), &SelfUpdater::quitRequested);
    QSignalSpy updating(&selfUpdater(), &SelfUpdater::isSelfUpdatingChanged);

    evaluate();

    ASSERT_EQ(support->downloads.size(), 1u);
    EXPECT_EQ(support->downloads[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://downloads.example/QUAV%20Vigilex%20%5B1.5%5D.zip"));

    ASSERT_EQ(support->backups.size(), 1u);
    const RunningBundleBackup &backup = support->backups[0];
    EXPECT_EQ(backup.bundleId, agentBundleId);
    EXPECT_EQ(backup.name, QStringLiteral("QUAV Vigilex"));
    EXPECT_EQ(backup.previousVersion, QStringLiteral("1.4.0"));
    EXPECT_EQ(backup.previousBuild, QStringLiteral("100"));
    // The name is built from the bundle name, the previous version and "b" plus the previous
    // build: 1.4.0 and 100 give "_1.4.0_b100".
    EXPECT_EQ(backup.backupFileName, QStringLiteral("QUAV Vigilex_1.4.0_b100.app"));
    EXPECT_EQ(backup.originalPath, running);
    EXPECT_EQ(backup.backedUpAt, agent->clock.now());

    const QStringList staging = stagingFolders();
    ASSERT_EQ(staging.size(), 1);
    const QString stagingFolder = agent->context.paths.privateTemp + QLatin1Char('/') + staging[0];
    // Qt's 0x0077 mask covers the group and other permission bits, so any of them set would fail
    // this check.
    EXPECT_EQ(QFileInfo(stagingFolder).permissions().toInt() & 0x0077, 0) << "private to its owner";
    const QString script = stagingFolder + QStringLiteral("/self_update.sh");
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_TRUE(SystemdHelperLauncher::isValidName(launcher.starts[0].name));
    // The updater's pid, not a helper's, is passed, because the script waits for the agent itself.
    // A "relaunch" marker precedes the command that restarts the build in place.
    const QStringList expected = {QStringLiteral("/bin/sh"),
                                  script,
                                  QString::number(QCoreApplication::applicationPid()),
                                  stagingFolder + QStringLiteral("/extracted/QUAV Vigilex.app"),
                                  running,
                                  stagingFolder,
                                  support->backupsFolder() + QStringLiteral("/QUAV Vigilex_1.4.0_b100.app"),
                                  agentExecutable,
                                  QStringLiteral("relaunch"),
                                  running + QStringLiteral("/Contents/MacOS/") + agentExecutable};
    EXPECT_EQ(launcher.starts[0].command, expected);
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(scriptFile.readAll(), SelfUpdateScript::text());

    EXPECT_EQ(quits.count(), 1);
    EXPECT_FALSE(selfUpdater().isSelfUpdating());
    // Two changes: on while the attempt runs, off once it has handed over.
    EXPECT_EQ(updating.count(), 2);
    EXPECT_EQ(log.count(QStringLiteral("Self-update: critical release, currently 1.4.0 — updating to 1.5.0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Self-update: relaunching into 1.5.0")), 1);
    const std::optional<SelfUpdateAttempt> attempt = selfUpdater().storedAttempt();
    ASSERT_TRUE(attempt.has_value());
    EXPECT_EQ(attempt->identity, agentRelease(QStringLiteral("1.5.0"), true).id());
    // "started" marks an attempt the updater handed over to the script; the failure tests check
    // for other outcomes.
    EXPECT_EQ(attempt->outcome, QStringLiteral("started"));
}

TEST_F(SelfUpdaterTest, TheNewBuildClearsTheAttemptRecord)
{
    evaluate();
    ASSERT_TRUE(selfUpdater().storedAttempt().has_value());

    // The swap happened: the next start of the agent runs 1.5.0 (build 200) from the same place.
    updater.reset();
    // The swap is simulated by hand: the same path now holds 1.5.0, build 200, and a fresh updater
    // evaluates as the new build would.
    ASSERT_TRUE(QDir(running).removeRecursively());
    writeAgentBundle(root + QStringLiteral("/Applications"), QStringLiteral("QUAV Vigilex.app"),
                     QStringLiteral("1.5.0"), QStringLiteral("200"));
    evaluate();

    EXPECT_FALSE(selfUpdater().storedAttempt().has_value());
    EXPECT_EQ(log.count(QStringLiteral("Self-update: now running 1.5.0")), 1);
    // Still one download from the first pass: the release equals the running version, so nothing
    // is fetched again.
    EXPECT_EQ(support->downloads.size(), 1u) << "1.5.0 is not newer than itself";
}

TEST_F(SelfUpdaterTest, AFailedBackupAbortsAndTheReleaseIsNotTriedAgain)
{
    support->backupError = QStringLiteral("No space left on device");
    QSignalSpy quits(&selfUpdater(), &SelfUpdater::quitRequested);

    evaluate();

    // Nothing was launched and nothing is left in the private temp folder, so the called-off
    // attempt cleaned up after itself.
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(quits.count(), 0);
    EXPECT_FALSE(selfUpdater().isSelfUpdating());
    EXPECT_TRUE(stagingFolders().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Self-update: couldn't archive the running app, so the update is called off — "
                                       "No space left on device")),
              1);
    const std::optional<SelfUpdateAttempt> attempt = selfUpdater().storedAttempt();
    ASSERT_TRUE(attempt.has_value());
    // The reason is kept in the stored outcome, not only in the log.
    EXPECT_TRUE(attempt->outcome.contains(QStringLiteral("No space left on device")));

    // The next passes leave the release alone, saying so once.
    support->backupError.clear();
    evaluate();
    evaluate();
    EXPECT_EQ(support->downloads.size(), 1u);
    // Both passes skip the release, but the skip is logged only on the first.
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Self-update: 1.5.0 was already tried here on ")), 1);

    // A new pin is a new decision: the release is tried again.
    setPin(QStringLiteral("1.5.0"));
    evaluate();
    // Two downloads but still one start: the first attempt stopped at the backup, and the pinned
    // retry got all the way to the script.
    EXPECT_EQ(support->downloads.size(), 2u);
    EXPECT_EQ(launcher.starts.size(), 1u);
}

struct MarkedFailure
{
    const char *name;
    // Receives the test's payload folder and returns the file the fake download copies.
    std::function<QString(const QString &folder)> payload; // writes the download's contents, returns its path
    QString url;
    // Empty means no error line may be logged for this failure.
    QString logLine; // empty: the failure is silent
};

void PrintTo(const MarkedFailure &c, std::ostream *os)
{
    *os << c.name;
}

class SelfUpdaterFailures : public SelfUpdaterTest, public ::testing::WithParamInterface<MarkedFailure>
{
};

TEST_P(SelfUpdaterFailures, AreRecordedSoTheReleaseIsNotDownloadedEveryPass)
{
    const MarkedFailure &c = GetParam();
    const QString folder = root + QStringLiteral("/payloads");
    QDir().mkpath(folder);
    support->payload = c.payload(folder);
    support->releases = std::vector<AvailableUpdate>{agentRelease(QStringLiteral("1.5.0"), true, c.url)};

    evaluate();
    evaluate();

    // Two passes but one download: each failure is recorded, and the second pass leaves the
    // release alone.
    EXPECT_EQ(support->downloads.size(), 1u);
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_FALSE(selfUpdater().isSelfUpdating());
    EXPECT_TRUE(stagingFolders().isEmpty());
    ASSERT_TRUE(selfUpdater().storedAttempt().has_value());
    int errors = 0;
    for (const LogCapture::Line &line : log.lines) {
        // Lines saying the release was already tried are left out, so only the failure's own error
        // line is checked.
        if (line.level == LogLevel::Error && !line.message.contains(QStringLiteral("already tried"))) {
            ++errors;
            EXPECT_EQ(line.message, c.logLine);
        }
    }
    EXPECT_EQ(errors, c.logLine.isEmpty() ? 0 : 1);
}

// Writes `size` bytes of 'x', which is enough to test the size threshold and the archive check.
QString bytesFile(const QString &folder, const QString &name, int size)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'x'));
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Attempt, SelfUpdaterFailures,
    ::testing::Values(
        MarkedFailure{"AnotherAppsBundle",
                      [](const QString &folder) {
                          // A valid archive whose bundle carries another identifier.
                          return writeReleaseZip(folder, QStringLiteral("1.5.0"), QStringLiteral("com.morvane.Other"));
                      },
                      QStringLiteral("https://downloads.example/agent.zip"),
                      QStringLiteral("Self-update aborted — extracted bundle identity is com.morvane.Other, not "
                                     "com.morvane.QUAV-Vigilex")},
        MarkedFailure{"AnotherVersion",
                      [](const QString &folder) { return writeReleaseZip(folder, QStringLiteral("1.6.0")); },
                      QStringLiteral("https://downloads.example/agent.zip"),
                      QStringLiteral("Self-update aborted — Install finished, but the app on disk is 1.6.0, not "
                                     "1.5.0. The update archive may hold a different version")},
        MarkedFailure{"TooSmall", [](const QString &folder) { return bytesFile(folder, QStringLiteral("a.zip"), 999); },
                      QStringLiteral("https://downloads.example/agent.zip"), QString()},
        MarkedFailure{"LargeEnoughButNotAZip",
                      [](const QString &folder) { return bytesFile(folder, QStringLiteral("b.zip"), 1000); },
                      QStringLiteral("https://downloads.example/agent.zip"),
                      QStringLiteral("Self-update download failed: Failed to extract update archive")},
        MarkedFailure{"BundleOneFolderTooDeep",
                      [](const QString &folder) {
                          // The bundle sits in deep/Release/ and the archive is made from deep, so
                          // its top level holds Release/ rather than the bundle; this fails
                          // without an error line.
                          const QString content = folder + QStringLiteral("/deep");
                          writeAgentBundle(content + QStringLiteral("/Release"), QStringLiteral("QUAV Vigilex.app"),
                                           QStringLiteral("1.5.0"));
                          SecureZip::create(content, folder + QStringLiteral("/deep.zip"));
                          return folder + QStringLiteral("/deep.zip");
                      },
                      QStringLiteral("https://downloads.example/agent.zip"), QString()},
        MarkedFailure{"DiskImage",
                      [](const QString &folder) { return bytesFile(folder, QStringLiteral("c.dmg"), 4000); },
                      QStringLiteral("https://downloads.example/agent.dmg"),
                      QStringLiteral("Self-update download failed: Failed to mount DMG")}),
    [](const ::testing::TestParamInfo<MarkedFailure> &info) { return std::string(info.param.name); });

TEST_F(SelfUpdaterTest, ADownloadAddressThatIsNotHttpsIsRefused)
{
    support->releases = std::vector<AvailableUpdate>{
        agentRelease(QStringLiteral("1.5.0"), true, QStringLiteral("http://downloads.example/agent.zip"))};
    evaluate();
    evaluate();
    // Refused before the download is asked for, yet still recorded, so the second pass logs
    // nothing new.
    EXPECT_TRUE(support->downloads.empty());
    EXPECT_EQ(log.count(QStringLiteral("Self-update download failed: only https download addresses are accepted")), 1);
    EXPECT_TRUE(selfUpdater().storedAttempt().has_value());
}

TEST_F(SelfUpdaterTest, AReleaseThatCouldNotBeReachedIsTriedAgain)
{
    support->answer =
        ReleaseDownload{ReleaseDownload::Outcome::TransferFailed, {}, QStringLiteral("Connection refused"), 0};
    evaluate();
    EXPECT_EQ(log.count(QStringLiteral("Self-update download failed: Connection refused")), 1);
    EXPECT_FALSE(selfUpdater().storedAttempt().has_value());

    // A 503 status is handled the same way: no record and no staging left.
    support->answer = ReleaseDownload{ReleaseDownload::Outcome::HttpStatus, {}, {}, 503};
    evaluate();
    EXPECT_EQ(support->downloads.size(), 2u);
    EXPECT_FALSE(selfUpdater().storedAttempt().has_value());
    EXPECT_TRUE(stagingFolders().isEmpty());

    support->answer = ReleaseDownload{ReleaseDownload::Outcome::Saved, {}, {}, 200};
    evaluate();
    EXPECT_EQ(support->downloads.size(), 3u);
    // The third pass saves the download and reaches the launcher, which makes three downloads in
    // all.
    EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(SelfUpdaterTest, AHeldReleaseIsLoggedOncePerRelease)
{
    // A pin at the running version holds back the critical 1.5.0.
    setPin(QStringLiteral("1.4.0"));
    QSignalSpy held(&selfUpdater(), &SelfUpdater::criticalUpdateHeldByPinChanged);
    const QString heldLine =
        QStringLiteral("Self-update: critical version %1 is published, but this computer's version pin "
                       "holds it — move the pin in the admin portal to allow it");

    evaluate();
    evaluate();
    EXPECT_EQ(log.count(heldLine.arg(QStringLiteral("1.5.0"))), 1);
    EXPECT_EQ(selfUpdater().criticalUpdateHeldByPin(), agentRelease(QStringLiteral("1.5.0"), true));
    // Two passes over the same held release give one log line and one signal.
    EXPECT_EQ(held.count(), 1);

    // A different held release counts as new, so it is logged and signalled again.
    support->releases = std::vector<AvailableUpdate>{agentRelease(QStringLiteral("1.6.0"), true)};
    evaluate();
    EXPECT_EQ(log.count(heldLine.arg(QStringLiteral("1.6.0"))), 1);
    EXPECT_EQ(held.count(), 2);

    support->releases = std::vector<AvailableUpdate>{};
    evaluate();
    // An empty list clears the held release; no pass downloaded anything.
    EXPECT_FALSE(selfUpdater().criticalUpdateHeldByPin().has_value());
    EXPECT_TRUE(support->downloads.empty());
}

TEST_F(SelfUpdaterTest, AnUnpublishedPinIsLoggedEveryPass)
{
    setPin(QStringLiteral("1.7.0"));
    support->releases = std::vector<AvailableUpdate>{agentRelease(QStringLiteral("1.5.0"), false)};
    evaluate();
    evaluate();
    // Unlike a held release, this line comes back on every pass: two passes, two lines.
    EXPECT_EQ(log.count(QStringLiteral("Self-update: pinned to 1.7.0 but the server doesn't publish that version yet")),
              2);
    EXPECT_TRUE(support->downloads.empty());
}

TEST_F(SelfUpdaterTest, APinDictionaryWithAnythingButTextCountsAsNoPin)
{
    agent->defaults.set(FleetSettingsStore::pinnedVersionsKey,
                        QVariantMap{{agentBundleId, QStringLiteral("1.4.0")}, {QStringLiteral("com.other"), 3}});
    evaluate();
    EXPECT_FALSE(selfUpdater().criticalUpdateHeldByPin().has_value());
    EXPECT_EQ(support->downloads.size(), 1u) << "unpinned: the critical release installs";
}

TEST_F(SelfUpdaterTest, NothingHappensWhileASelfUpdateIsUnderWay)
{
    // The first evaluation stays inside downloadRelease until the gate opens.
    Gate gate;
    support->gate = &gate;
    bool done = false;
    QCoro::Task<> first = evaluateThenFlag(&selfUpdater(), &done);
    ASSERT_TRUE(waitUntil([&] { return support->downloads.size() == 1; }));
    EXPECT_TRUE(selfUpdater().isSelfUpdating());
    const size_t linesBefore = log.lines.size();

    // Runs while the first evaluation is still under way: it must neither download nor log.
    evaluate();
    EXPECT_EQ(support->downloads.size(), 1u);
    EXPECT_EQ(log.lines.size(), linesBefore);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(selfUpdater().isSelfUpdating());
    // Once the gate opens, the suspended evaluation finishes and hands over exactly once.
    EXPECT_EQ(launcher.starts.size(), 1u);
}

struct OutsideCase
{
    const char *name;
    // Changes the context or the running bundle so that the agent does not run from an agent
    // bundle.
    std::function<void(AgentContext &, const QString &root, const QString &running)> arrange;
};

void PrintTo(const OutsideCase &c, std::ostream *os)
{
    *os << c.name;
}

class SelfUpdaterOutsideItsBundle : public SelfUpdaterTest, public ::testing::WithParamInterface<OutsideCase>
{
};

TEST_P(SelfUpdaterOutsideItsBundle, MakesNoAttempt)
{
    GetParam().arrange(agent->context, root, running);
    // With no stored list, a fetch would show up as a GET to the server, which must stay at zero.
    support->releases.reset(); // nothing stored: not even the list is fetched
    evaluate();
    evaluate();
    EXPECT_TRUE(support->downloads.empty());
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("app_updates")), 0);
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Self-update: off")), 1);
    // Two passes, but only the single "off" line is logged.
    EXPECT_EQ(log.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Running, SelfUpdaterOutsideItsBundle,
    ::testing::Values(OutsideCase{"ExecutableOutsideABundle",
                                  [](AgentContext &context, const QString &root, const QString &) {
                                      const QString bin = root + QStringLiteral("/bin");
                                      QDir().mkpath(bin);
                                      QFile::copy(idleAppProgram(), bin + QStringLiteral("/quav-vigilex"));
                                      // A bare executable copied out of any bundle stands as both
                                      // the bundle path and the executable path.
                                      context.bundlePath = bin + QStringLiteral("/quav-vigilex");
                                      context.executablePath = context.bundlePath;
                                  }},
                      OutsideCase{"ExecutableOfAnotherBundle",
                                  [](AgentContext &context, const QString &root, const QString &) {
                                      // The executable path points into a bundle other than the
                                      // one the context names.
                                      context.executablePath =
                                          writeAgentBundle(root, QStringLiteral("Other.app"), QStringLiteral("1.0")) +
                                          QStringLiteral("/Contents/MacOS/quav-vigilex");
                                  }},
                      OutsideCase{"BundleOfAnotherIdentifier",
                                  [](AgentContext &context, const QString &, const QString &) {
                                      // The identifier differs from the one the bundle on disk
                                      // carries.
                                      context.bundleId = QStringLiteral("com.morvane.QuavVigilex");
                                  }},
                      OutsideCase{"BundleWithoutVersion",
                                  [](AgentContext &, const QString &, const QString &running) {
                                      // Info.plist is rewritten without any version keys.
                                      writeInfoPlistBytes(
                                          running,
                                          QByteArrayLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                            "<key>CFBundleIdentifier</key>"
                                                            "<string>com.morvane.QUAV-Vigilex</string>"
                                                            "<key>CFBundleExecutable</key><string>quav-vigilex</string>"
                                                            "</dict></plist>"));
                                  }}),
    [](const ::testing::TestParamInfo<OutsideCase> &info) { return std::string(info.param.name); });

TEST_F(SelfUpdaterTest, FetchesTheReleaseListWhenNoneIsStored)
{
    // No stored list: the release list must come from the server.
    support->releases.reset();
    // The unpaired agent is refused: nothing changes and nothing is logged.
    server.setRequireAuth(true);
    evaluate();
    EXPECT_TRUE(support->downloads.empty());
    EXPECT_TRUE(log.lines.empty());

    server.setRequireAuth(false);
    server.setAppUpdates(QJsonArray{
        QJsonObject{{QStringLiteral("bundle_id"), agentBundleId},
                    {QStringLiteral("version"), QStringLiteral("1.5.0")},
                    {QStringLiteral("build"), QStringLiteral("200")},
                    {QStringLiteral("critical"), true},
                    {QStringLiteral("download_url"), QStringLiteral("https://downloads.example/agent.zip")}}});
    evaluate();
    // Two GETs: the refused pass and this one both asked the server.
    EXPECT_EQ(server.count(QStringLiteral("GET"), QStringLiteral("app_updates")), 2);
    EXPECT_EQ(support->downloads.size(), 1u);
    EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(SelfUpdaterTest, AHelperThatNeverReportsReadyIsCalledOff)
{
    // The fake start no longer writes the ready file, so the updater waits out its time limit on
    // the virtual clock.
    launcher.onStart = nullptr;
    QSignalSpy quits(&selfUpdater(), &SelfUpdater::quitRequested);

    evaluateOverTime();

    ASSERT_EQ(launcher.starts.size(), 1u);
    // The updater tells the script to stop by writing swap.cancel into the staging folder (command
    // index 5).
    EXPECT_TRUE(QFileInfo::exists(launcher.starts[0].command.at(5) + QStringLiteral("/swap.cancel")));
    EXPECT_EQ(quits.count(), 0);
    EXPECT_FALSE(selfUpdater().isSelfUpdating());
    EXPECT_EQ(log.count(QStringLiteral(
                  "Self-update: the helper did not report ready within 5 seconds — the update is called off")),
              1);
    ASSERT_TRUE(selfUpdater().storedAttempt().has_value());
    // The attempt is recorded, with an outcome other than "started".
    EXPECT_NE(selfUpdater().storedAttempt()->outcome, QStringLiteral("started"));
}

TEST_F(SelfUpdaterTest, AHelperThatCannotStartLeavesTheAgentRunning)
{
    // The launcher reports failure, with systemd-run's message as the reason.
    launcher.result = HelperStart{false, QStringLiteral("systemd-run: Failed to start transient service unit")};
    QSignalSpy quits(&selfUpdater(), &SelfUpdater::quitRequested);

    evaluate();

    EXPECT_EQ(quits.count(), 0);
    EXPECT_FALSE(selfUpdater().isSelfUpdating());
    EXPECT_EQ(log.count(QStringLiteral(
                  "Self-update: couldn't launch helper: systemd-run: Failed to start transient service unit")),
              1);
    // The staging folder made for the script is removed again.
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// The whole way: the release list from the dev fleet server, the real swap script started through the real
// launcher (setsid, never systemd), and a real process standing in for the running agent.
TEST_F(SelfUpdaterTest, SwapsTheRunningBundleForReal)
{
    // The real clock is used because real processes and the real script take real time.
    agent->context.clock = &Clock::system();
    SystemdHelperLauncher::Options options;
    // The setsid route starts the script in a session of its own, outside any transient unit.
    options.route = SystemdHelperLauncher::Route::Setsid;
    SystemdHelperLauncher realLauncher(options);
    agent->context.platform.helpers = &realLauncher;
    support->releases.reset();
    server.setAppUpdates(QJsonArray{
        QJsonObject{{QStringLiteral("bundle_id"), agentBundleId},
                    {QStringLiteral("version"), QStringLiteral("1.5.0")},
                    {QStringLiteral("build"), QStringLiteral("200")},
                    {QStringLiteral("critical"), true},
                    {QStringLiteral("download_url"), QStringLiteral("https://downloads.example/agent.zip")}}});

    // A real process run from the 1.4.0 bundle stands for the agent, and its pid is handed to the
    // updater in place of the test's own.
    QProcess stand;
    stand.start(running + QStringLiteral("/Contents/MacOS/") + agentExecutable, {QStringLiteral("60")});
    ASSERT_TRUE(stand.waitForStarted(10000));
    selfUpdater().setProcessId(stand.processId());
    QSignalSpy quits(&selfUpdater(), &SelfUpdater::quitRequested);

    evaluate();
    ASSERT_EQ(quits.count(), 1) << "the agent is asked to quit once the script is ready";
    stand.kill();
    stand.waitForFinished(10000);

    // The swap is done when the bundle shows 1.5.0 and the script has removed its staging folder;
    // the wait allows up to 60 s.
    ASSERT_TRUE(waitUntil(
        [&] { return bundleVersion(running) == QStringLiteral("1.5.0") && stagingFolders().isEmpty(); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return !processesRunningFrom(running).empty(); }, 10000)) << "the new build runs";
    EXPECT_TRUE(QFileInfo::exists(support->backupsFolder() + QStringLiteral("/QUAV Vigilex_1.4.0_b100.app")));
    // Only the bundle may be left in Applications, with no temporary copies beside it.
    EXPECT_EQ(
        QDir(root + QStringLiteral("/Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("QUAV Vigilex.app")});
}

} // namespace
} // namespace vigilex::test
