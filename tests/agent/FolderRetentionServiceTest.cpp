/*
 * Drives FolderRetentionService end to end on a test agent with a virtual clock and a fake trash.
 * The tests cover the timing of scheduled sweeps, preview and live runs, the status kept for each
 * rule, the service's own log and the agent-wide log, the reports for rules that are refused,
 * point at a missing folder or have a negative age, and the rule that a second sweep does nothing
 * while one is running. The fixture's service is built on agent.context, so it shares the agent's
 * paths, clock and trash, and file ages set through put stay true as the clock moves. Other tests
 * cover the rules file: its round trip, the way bad or damaged files are treated, and the cap on
 * ages. One test runs the real freedesktop trash in a child process whose XDG_DATA_HOME points
 * into the test folder.
 */
#include "AgentTestSupport.h"
#include "RetentionTestSupport.h"

#include "agent/enforcement/FolderRetentionService.h"
#include "platform/linux/FreedesktopTrash.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/ChildProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using RuleStatus = FolderRetentionService::RuleStatus;

using test::kBroad;

class FolderRetentionServiceTest : public test::AgentTest
{
protected:
    // Lies under the agent's home inside the test folder, never under the real home.
    QString dumps() const { return agent.context.paths.home + QStringLiteral("/Pictures/dumps"); }

    // Ages are measured from the agent's virtual clock, not from the wall clock.
    QString put(const QString &relative, const QByteArray &contents, qint64 ageHours)
    {
        return test::writeFileModified(dumps() + QLatin1Char('/') + relative, contents,
                                       agent.clock.now().addSecs(-ageHours * 3600));
    }

    // A rule with a 72-hour maximum age; its other fields keep their defaults.
    RetentionRule rule(const QString &name, const QString &folder, bool dryRun)
    {
        RetentionRule r;
        r.name = name;
        r.folderPath = folder;
        r.dryRun = dryRun;
        r.maxAgeHours = 72;
        return r;
    }

    // Reads the service's own log, not the agent-wide log that LogCapture collects.
    QStringList logLines() const
    {
        QStringList lines;
        for (const LogEntry &entry : service.log()) {
            lines.append(entry.message);
        }
        return lines;
    }

    void sweep() { test::runTask(service.sweepAll()); }

    // Members are built in the order they are declared, so the agent exists before the service
    // takes its context, and the service is destroyed first.
    test::TestAgent agent{home.path()};
    FolderRetentionService service{agent.context};
};

TEST_F(FolderRetentionServiceTest, SweepsThirtySecondsAfterTheStartThenEveryNineHundred)
{
    // Read before start(), so the sweep times below can be given as offsets from it.
    const QDateTime start = agent.clock.now();
    ASSERT_TRUE(service.upsertRule(rule(QStringLiteral("Dumps"), dumps(), true)));
    put(QStringLiteral("a.jpg"), "12345", 100);
    put(QStringLiteral("fresh.jpg"), "12345", 1);

    service.start();
    EXPECT_TRUE(service.task()->exists());
    // At 29 seconds nothing has run yet: there is no last sweep and no rule status.
    agent.clock.advance(29s);
    EXPECT_FALSE(service.lastSweep().has_value());
    EXPECT_TRUE(service.ruleStatus().isEmpty());

    agent.clock.advance(1s);
    // The wait ends once the sweep is recorded and the loop is again asleep on the clock, which is
    // its one pending sleeper.
    ASSERT_TRUE(test::waitUntil([&] { return service.lastSweep().has_value() && agent.clock.pendingSleepers() == 1; }));
    EXPECT_EQ(*service.lastSweep(), start.addSecs(30));
    // Only a.jpg (100 hours old) is past the 72-hour age, so this is 1 file of 5 bytes; fresh.jpg
    // (1 hour old) is not.
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Dumps: preview \u2014 1 file (5 bytes) would be removed")});
    const QUuid id = service.rules().front().id;
    // The status holds, in order: the sweep time, the file count, the byte count, whether this was
    // a preview, and the error.
    EXPECT_EQ(service.ruleStatus().value(id), (RuleStatus{start.addSecs(30), 1, 5, true, std::nullopt}));
    EXPECT_TRUE(QFileInfo::exists(dumps() + QStringLiteral("/a.jpg"))); // a preview removes nothing

    // The next sweep is due 900 seconds after the first, at start + 930. At 899 seconds there is
    // still only one log line.
    agent.clock.advance(899s);
    EXPECT_EQ(service.log().size(), 1);
    agent.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return service.log().size() == 2 && agent.clock.pendingSleepers() == 1; }));
    EXPECT_EQ(*service.lastSweep(), start.addSecs(930));
    // A preview removes nothing, so the second sweep finds the same file and writes the same line.
    EXPECT_EQ(service.log().last().message, service.log().first().message);

    // Stopped: no more sweeps.
    service.task()->cancel();
    // After the task is cancelled, a whole virtual hour passes without another sweep.
    agent.clock.advance(1h);
    EXPECT_EQ(service.log().size(), 2);
}

TEST_F(FolderRetentionServiceTest, LiveRunRemovesOldFilesAndPrunesWithItsTexts)
{
    // Collects the agent-wide log, so the test can check which lines reach it besides the
    // service's own log.
    test::LogCapture unified;
    RetentionRule live = rule(QStringLiteral("Dumps"), dumps(), false);
    live.removeEmptyFolders = true;
    // A policy rule is swept the same way as a local one.
    service.setPolicyRules({live});
    put(QStringLiteral("old/a.jpg"), "12345", 100);
    const QString fresh = put(QStringLiteral("fresh.jpg"), "1", 1);
    // Once old/a.jpg is removed, `old` is empty too, so the live run prunes both `old` and
    // `emptied`.
    ASSERT_TRUE(QDir().mkpath(dumps() + QStringLiteral("/emptied")));

    sweep();
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("Dumps: removed 1 file (5 bytes)"),
                                       QStringLiteral("Dumps: removed 2 empty folders")}));
    // The status counts only files; the pruned folders do not appear in it.
    EXPECT_EQ(service.ruleStatus().value(live.id), (RuleStatus{agent.clock.now(), 1, 5, false, std::nullopt}));
    // Only the removal line reaches the agent-wide log; the pruning line stays in the service's
    // log.
    ASSERT_EQ(unified.lines.size(), 1u);
    EXPECT_EQ(unified.lines[0].message, QStringLiteral("Dumps: removed 1 file (5 bytes)"));
    EXPECT_EQ(unified.lines[0].category, QStringLiteral("retention"));
    EXPECT_EQ(unified.lines[0].level, LogLevel::Info);
    // Three moves in all: the file and both folders go through the trash.
    EXPECT_EQ(agent.trash.moved.load(), 3); // the file and the two folders
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // The rule's own folder survives pruning.
    EXPECT_TRUE(QFileInfo(dumps()).isDir());
}

TEST_F(FolderRetentionServiceTest, AFileThatCannotBeRemovedIsCountedOnceAndNamed)
{
    test::LogCapture unified;
    const RetentionRule live = rule(QStringLiteral("Dumps"), dumps(), false);
    service.upsertRule(live);
    put(QStringLiteral("a.jpg"), "12345", 100);
    put(QStringLiteral("b.jpg"), "12345", 110);
    const QString oldest = put(QStringLiteral("c.jpg"), "12", 120);
    // The oldest file goes away while the newest is being removed.
    agent.trash.beforeMove = [oldest](const QString &) { QFile::remove(oldest); };

    sweep();
    // Only a.jpg and b.jpg count (5 + 5 = 10 bytes), and the status carries a failure count.
    EXPECT_EQ(service.ruleStatus().value(live.id),
              (RuleStatus{agent.clock.now(), 2, 10, false, QStringLiteral("1 file could not be removed")}));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Dumps: removed 2 files (10 bytes), 1 failed")});
    // The failed file is named once, in the agent-wide error log.
    EXPECT_EQ(unified.count(QStringLiteral("Retention could not remove %1: No such file or directory").arg(oldest)), 1);
    EXPECT_EQ(unified.count(QStringLiteral("Dumps: removed 2 files (10 bytes), 1 failed")), 1);
}

TEST_F(FolderRetentionServiceTest, RefusedMissingAndNegativeAgeRulesReportAtEverySweep)
{
    put(QStringLiteral("a.jpg"), "12345", 100);
    const RetentionRule refused = rule(QStringLiteral("Config"), QStringLiteral("~/.config"), false);
    const RetentionRule missing = rule(QStringLiteral("Card"), dumps() + QStringLiteral("-card"), false);
    // validateFolder accepts "~/Pictures/dumps", but the sweep looks for this text as written and
    // does not find it.
    const RetentionRule tilde = rule(QStringLiteral("Tilde"), QStringLiteral("~/Pictures/dumps"), false);
    RetentionRule negative = rule(QStringLiteral("Negative"), dumps(), false);
    negative.maxAgeHours = -1;
    // None of these four rules touches a file.
    service.setRules({refused, missing, tilde, negative});

    // These are the log lines one sweep must write, one per rule and in rule order.
    const QStringList once{QStringLiteral("Config: ") + kBroad,
                           QStringLiteral("Card: folder not found at %1").arg(missing.folderPath),
                           QStringLiteral("Tilde: folder not found at ~/Pictures/dumps"),
                           QStringLiteral("Negative: The maximum age can't be negative.")};
    sweep();
    EXPECT_EQ(logLines(), once);
    // sweep() is called directly here. The lines repeat in full at every sweep, not only the first
    // time.
    agent.clock.advance(900s);
    sweep();
    EXPECT_EQ(logLines(), once + once);

    const QDateTime now = agent.clock.now();
    // The log line uses the refusal text. The status stores that same text, but stores "Folder not
    // found" for the missing folders.
    EXPECT_EQ(service.ruleStatus().value(refused.id), (RuleStatus{now, 0, 0, false, kBroad}));
    EXPECT_EQ(service.ruleStatus().value(missing.id),
              (RuleStatus{now, 0, 0, false, QStringLiteral("Folder not found")}));
    EXPECT_EQ(service.ruleStatus().value(tilde.id), (RuleStatus{now, 0, 0, false, QStringLiteral("Folder not found")}));
    EXPECT_EQ(service.ruleStatus().value(negative.id),
              (RuleStatus{now, 0, 0, false, QStringLiteral("The maximum age can't be negative.")}));
    // No rule removed the old file.
    EXPECT_TRUE(QFileInfo::exists(dumps() + QStringLiteral("/a.jpg")));
}

TEST_F(FolderRetentionServiceTest, RunsWithNothingToDoChangeNothingOrLittle)
{
    QSignalSpy sweeping(&service, &FolderRetentionService::sweepingChanged);
    RetentionRule disabled = rule(QStringLiteral("Off"), dumps(), false);
    disabled.enabled = false;
    // A disabled rule and a rule with no folder are skipped without any trace. There is no sweep
    // time, no status and no sweepingChanged signal.
    service.setRules({disabled, rule(QStringLiteral("No folder"), QString(), false)});
    sweep();
    EXPECT_FALSE(service.lastSweep().has_value());
    EXPECT_TRUE(service.ruleStatus().isEmpty());
    EXPECT_EQ(sweeping.count(), 0);

    // Nothing selected: zeros, no line, and empty folders stay even when the rule prunes.
    put(QStringLiteral("fresh.jpg"), "1", 1);
    // The only file is 1 hour old, so neither rule selects anything.
    ASSERT_TRUE(QDir().mkpath(dumps() + QStringLiteral("/empty")));
    const RetentionRule preview = rule(QStringLiteral("Preview"), dumps(), true);
    RetentionRule live = rule(QStringLiteral("Live"), dumps(), false);
    live.removeEmptyFolders = true;
    service.setRules({preview, live});
    // A run that selects nothing writes no log line but still records a status, with zero counts.
    sweep();
    EXPECT_TRUE(service.log().isEmpty());
    EXPECT_EQ(service.ruleStatus().value(preview.id), (RuleStatus{agent.clock.now(), 0, 0, true, std::nullopt}));
    EXPECT_EQ(service.ruleStatus().value(live.id), (RuleStatus{agent.clock.now(), 0, 0, false, std::nullopt}));
    // Pruning is skipped when no file was removed, even though this rule prunes.
    EXPECT_TRUE(QFileInfo(dumps() + QStringLiteral("/empty")).isDir());
    // The one real sweep emits the signal twice.
    EXPECT_EQ(sweeping.count(), 2);
}

TEST_F(FolderRetentionServiceTest, ASweepNowDuringASweepDoesNothing)
{
    service.setRules({rule(QStringLiteral("Dumps"), dumps(), false)});
    put(QStringLiteral("a.jpg"), "1", 100);
    put(QStringLiteral("b.jpg"), "1", 100);
    // The removal waits on its worker until the gate opens, so the first sweep is surely under way.
    QSemaphore gate;
    agent.trash.beforeMove = [&gate](const QString &) {
        gate.acquire();
        gate.release();
    };

    // Releases the gate on every way out, so a failed assertion does not leave a worker blocked.
    auto openOnExit = qScopeGuard([&gate] { gate.release(); }); // no worker is left waiting

    // The first sweep runs until it waits on the blocked removal, which leaves it under way.
    QCoro::Task<> first = service.sweepAll();
    ASSERT_TRUE(service.isSweeping());
    // The second call sees a sweep under way and ends without doing anything.
    test::runTask(service.sweepAll()); // returns at once
    EXPECT_TRUE(service.isSweeping());
    gate.release();
    test::runTask(std::move(first));
    EXPECT_FALSE(service.isSweeping());
    // Both files went through the trash exactly once, which shows the second call added no
    // removals.
    EXPECT_EQ(agent.trash.calls.load(), 2);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Dumps: removed 2 files (2 bytes)")});
}

TEST_F(FolderRetentionServiceTest, PolicyAndLocalRulesShareAStatusAndEditsKeepTheirPlace)
{
    put(QStringLiteral("a.jpg"), "12345", 100);
    RetentionRule local = rule(QStringLiteral("Local"), dumps(), true);
    // The copy shares the local rule's id, so both rules write to the same status entry.
    RetentionRule fromPolicy = local;
    fromPolicy.name = QStringLiteral("Policy");
    fromPolicy.folderPath = dumps() + QStringLiteral("-elsewhere");
    // A second policy rule, on the root folder, which is refused.
    const RetentionRule other = rule(QStringLiteral("Other"), QStringLiteral("/"), true);
    service.setPolicyRules({fromPolicy, other});
    service.upsertRule(local);
    sweep();
    // The policy's copy ran first (not found); the local rule, run later, decides the status.
    EXPECT_EQ(service.ruleStatus().value(local.id), (RuleStatus{agent.clock.now(), 1, 5, true, std::nullopt}));
    // Two entries: the shared id and the refused rule's id.
    EXPECT_EQ(service.ruleStatus().size(), 2);

    // Deleting a policy rule's id drops only its status.
    service.deleteRule(other.id);
    // deleteRule on a policy rule's id drops only its status; the list of policy rules still holds
    // both.
    EXPECT_FALSE(service.ruleStatus().contains(other.id));
    EXPECT_EQ(service.policyRules().size(), 2u);

    const RetentionRule second = rule(QStringLiteral("Second"), dumps(), true);
    service.upsertRule(second);
    local.name = QStringLiteral("Renamed");
    // Upserting an existing id replaces that rule where it stands, so the renamed rule stays first
    // and the new one stays second.
    service.upsertRule(local);
    ASSERT_EQ(service.rules().size(), 2u);
    EXPECT_EQ(service.rules()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(service.rules()[1].id, second.id);
}

TEST_F(FolderRetentionServiceTest, RulesFileRoundTripsAndABadRuleSpoilsTheWholeFile)
{
    RetentionRule a = rule(QStringLiteral("A"), dumps(), true);
    a.fileFilter = RetentionFileFilter::media;
    service.upsertRule(a);
    service.upsertRule(rule(QStringLiteral("B"), dumps(), false));
    service.setPolicyRules({rule(QStringLiteral("Policy"), dumps(), true)});

    // Only local rules are written to the file; the policy rule does not appear, which is why the
    // array holds 2 entries.
    QFile file(service.rulesFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    // The file is indented JSON, and the kind is stored as its name, "media".
    EXPECT_TRUE(text.contains("\n        \"fileFilter\": \"media\""));
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(array.size(), 2);
    // Each stored rule has 11 fields.
    EXPECT_EQ(array.at(0).toObject().size(), 11);

    FolderRetentionService reader(agent.context);
    // A second service that reads the file gets the same rules in the same order.
    reader.loadRules();
    EXPECT_EQ(reader.rules(), service.rules());

    // One rule with an unknown kind: the file is ignored as a whole and the list stays as it was.
    QJsonArray spoiled = array;
    QJsonObject bad = spoiled.at(1).toObject();
    // "photos" is not a known kind, so this one field makes the whole file unusable.
    bad.insert(QStringLiteral("fileFilter"), QStringLiteral("photos"));
    spoiled.replace(1, bad);
    test::writeFileModified(service.rulesFilePath(), QJsonDocument(spoiled).toJson(), agent.clock.now());
    FolderRetentionService fresh(agent.context);
    fresh.start();
    // A service that starts on the spoiled file has no rules at all.
    EXPECT_TRUE(fresh.rules().empty());
    reader.loadRules();
    // A failed load leaves the rules that `reader` already held in place.
    EXPECT_EQ(reader.rules(), service.rules());
}

TEST_F(FolderRetentionServiceTest, AnUnreadableRulesFileIsKeptBeforeTheNextSave)
{
    test::LogCapture unified;
    // Cut off in the middle of a string, so it is not valid JSON.
    const QByteArray damaged = "[{\"name\": \"Ceremony\", \"folderPath\": \"/data/cer";
    QDir().mkpath(agent.context.paths.applicationSupport);
    test::writeFileModified(service.rulesFilePath(), damaged, agent.clock.now());

    service.start();
    EXPECT_TRUE(service.rules().empty());
    // Before writing, the save moves the unreadable file aside under a "corrupt-" suffix, so the
    // damaged text is kept, not overwritten.
    ASSERT_TRUE(service.upsertRule(rule(QStringLiteral("New"), dumps(), true)));

    const QStringList kept = QDir(agent.context.paths.applicationSupport)
                                 .entryList({QStringLiteral("retention_rules.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(agent.context.paths.applicationSupport + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), damaged);
    // The log names the file the damaged text was kept in.
    EXPECT_EQ(unified.count(QStringLiteral("retention_rules.json could not be read; kept as ") + kept.first()), 1);

    FolderRetentionService reader(agent.context);
    reader.loadRules();
    ASSERT_EQ(reader.rules().size(), 1u);
    EXPECT_EQ(reader.rules().front().name, QStringLiteral("New"));

    // A later save finds a sound file and keeps nothing more aside.
    service.upsertRule(rule(QStringLiteral("Another"), dumps(), true));
    // The file is now valid, so the next save sets nothing more aside and there is still one kept
    // copy.
    EXPECT_EQ(QDir(agent.context.paths.applicationSupport)
                  .entryList({QStringLiteral("retention_rules.json.corrupt-*")}, QDir::Files)
                  .size(),
              1);

    // A new start after a stop reads the file again.
    service.task()->cancel();
    // This empties only the list in memory. The two rules that start then shows are read back from
    // the file.
    service.setRules({});
    service.start();
    EXPECT_EQ(service.rules().size(), 2u);
    service.task()->cancel();
}

TEST_F(FolderRetentionServiceTest, TheLogKeepsTheLatestHundredAndOne)
{
    // After 150 entries the log holds 101: m50 through m150, oldest first.
    for (int i = 1; i <= 150; ++i) {
        service.appendLog(QStringLiteral("m%1").arg(i));
    }
    ASSERT_EQ(service.log().size(), 101);
    EXPECT_EQ(service.log().first().message, QStringLiteral("m50"));
    EXPECT_EQ(service.log().last().message, QStringLiteral("m150"));
}

// The whole way with the freedesktop trash. The trash lives in the XDG data folder, which Qt reads from the
// environment: each sweep runs in a child whose environment names the data folder (this process's own is
// never changed). Argument: the agent's root, the file's name and contents; answer: the last log line and
// the rule's error ("none" without one).
[[maybe_unused]] const bool trashProbeRegistered =
    test::registerProbe(QStringLiteral("retention-trash"), [](const QString &argument) {
        // The argument holds three parts separated by newlines: the agent's root, the file name
        // and the file's contents.
        const QStringList parts = argument.split(QLatin1Char('\n'));
        if (parts.size() != 3) {
            // Any other number of parts is answered with this text.
            return QStringLiteral("bad probe");
        }
        // The child builds its own agent under the parent's folder, so the parent can check the
        // files that the child moved.
        test::TestAgent agent{parts[0]};
        FreedesktopTrash trash;
        // Puts the real freedesktop trash in place of the test agent's trash.
        agent.context.platform.trash = &trash;
        FolderRetentionService service{agent.context};
        RetentionRule r;
        r.name = QStringLiteral("Dumps");
        r.folderPath = agent.context.paths.home + QStringLiteral("/Pictures/dumps");
        r.maxAgeHours = 72;
        r.dryRun = false;
        service.setRules({r});
        // 100 hours old, which is past the rule's 72-hour age, so the live sweep removes it.
        test::writeFileModified(r.folderPath + QLatin1Char('/') + parts[1], parts[2].toUtf8(),
                                agent.clock.now().addSecs(-100 * 3600));
        test::runTask(service.sweepAll());
        // The answer's first line is empty when the sweep wrote no log line.
        const QString line = service.log().isEmpty() ? QString() : service.log().last().message;
        const std::optional<QString> error = service.ruleStatus().value(service.rules().front().id).error;
        // The parent splits the answer at the newline into the log line and the error.
        return line + QLatin1Char('\n') + error.value_or(QStringLiteral("none"));
    });

TEST_F(FolderRetentionServiceTest, FilesGoToTheUsersTrashOrAreDeletedWhenItRefuses)
{
    // Only the child gets the changed XDG_DATA_HOME; this process's environment stays as it is.
    const auto sweepWithDataHome = [&](const QString &dataHome, const QString &name, const QString &contents) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        const test::ProbeResult result = test::runProbe(
            QStringLiteral("retention-trash"), QStringList{home.path(), name, contents}.join(QLatin1Char('\n')), env);
        // The child must have run to its end for its answer to count.
        EXPECT_TRUE(result.finished);
        return result.output.split(QLatin1Char('\n'));
    };
    const QStringList first =
        sweepWithDataHome(home.file(QStringLiteral(".local/share")), QStringLiteral("a.jpg"), QStringLiteral("12345"));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0], QStringLiteral("Dumps: removed 1 file (5 bytes)"));
    // The trash keeps the file under files/ and a matching .trashinfo entry under info/.
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral(".local/share/Trash/files/a.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral(".local/share/Trash/info/a.jpg.trashinfo"))));

    // A trash that cannot be set up refuses, and the file is deleted instead.
    home.writeFile(QStringLiteral("data2/Trash"), "not a folder");
    const QStringList second =
        sweepWithDataHome(home.file(QStringLiteral("data2")), QStringLiteral("b.jpg"), QStringLiteral("123"));
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], QStringLiteral("Dumps: removed 1 file (3 bytes)"));
    EXPECT_FALSE(QFileInfo::exists(dumps() + QStringLiteral("/b.jpg")));
    // Deleting the file after the trash refused is not an error.
    EXPECT_EQ(second[1], QStringLiteral("none"));
}

TEST_F(FolderRetentionServiceTest, AgesAreCappedAtACenturyAndAFailedWriteIsReported)
{
    const qint64 limit = FolderRetentionService::maxAgeHoursLimit;
    // A century: 36500 days of 24 hours, which is 876000 hours.
    EXPECT_EQ(limit, 36'500 * 24);
    struct Case
    {
        qint64 given;
        qint64 stored;
    };
    const Case cases[] = {
        {5'000 * 24, 5000 * 24}, {limit, limit}, {limit + 1, limit}, {std::numeric_limits<qint64>::max(), limit}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        RetentionRule r = rule(QStringLiteral("Aged"), dumps(), true);
        r.maxAgeHours = c.given;
        ASSERT_TRUE(service.upsertRule(r));
        FolderRetentionService reader(agent.context);
        reader.loadRules();
        // back() is the rule that was just saved.
        ASSERT_FALSE(reader.rules().empty());
        EXPECT_EQ(reader.rules().back().maxAgeHours, c.stored);
    }

    // A support folder that cannot hold the file: every writer says so.
    ASSERT_TRUE(QDir(agent.context.paths.applicationSupport).removeRecursively());
    // A plain file now stands where the support folder was, so the rules file cannot be written
    // there.
    QFile blocker(agent.context.paths.applicationSupport);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // saveRules, upsertRule and deleteRule all report the failed write by returning false.
    EXPECT_FALSE(service.saveRules());
    EXPECT_FALSE(service.upsertRule(rule(QStringLiteral("Lost"), dumps(), true)));
    EXPECT_FALSE(service.deleteRule(service.rules().front().id));
}

} // namespace
} // namespace vigilex
