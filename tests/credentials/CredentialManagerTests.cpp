// The manager's stored state, rescan timer, sinks, the set in force and the administrator's changes.

#include "credentials/CredentialTestKit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace morvane;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// Builds a set that has only a name, the first pipeline's account and location, and the choice
// "kx5". The aggregate order, as makeSet in the record tests also shows, is: the name, three other
// optionals, then account and location for kx5, kx5-2 and kx5-3, and last the selected pipeline.
CredentialSet namedSet(const QString &name, const char *account = "acct", const char *location = "ABCD1234")
{
    return CredentialSet{
        name,         std::nullopt, std::nullopt, std::nullopt, QString::fromUtf8(account), QString::fromUtf8(location),
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("kx5")};
}

// Storage keys under which the manager keeps its sets and schedules; tests write to them directly
// to plant bad data before a manager starts.
const QString kSetsKey = QStringLiteral("morvane_credentials_credentialSets");
const QString kSchedulesKey = QStringLiteral("morvane_credentials_schedules");

} // namespace

TEST_F(CredentialTest, FirstStartHasEmptyStateAndNoTimer)
{
    // Over empty storage the manager starts with no sets and no schedules. Its choice is "kx5",
    // its scan locations are the defaults, and its zone is the system zone. It books no call on
    // the fake clock until the scanner starts.
    auto manager = makeManager();
    EXPECT_TRUE(manager->currentSets().isEmpty());
    EXPECT_TRUE(manager->schedules().isEmpty());
    EXPECT_EQ(manager->selectedPipeline(), QStringLiteral("kx5"));
    EXPECT_EQ(manager->additionalScanLocations(), CredentialManager::defaultScanLocations());
    EXPECT_FALSE(manager->isScannerRunning());
    EXPECT_EQ(clock.pendingCalls(), 0);
    EXPECT_EQ(manager->locationTimezone(), QTimeZone::systemTimeZone());
}

TEST_F(CredentialTest, StateSurvivesARestart)
{
    {
        auto manager = makeManager();
        manager->upsertSet(namedSet(QStringLiteral("Summer")));
        manager->addSchedule(CredentialSchedule(QStringLiteral("Summer"), 6, 1, 8, 31, 3, true, std::nullopt));
        // The pipeline choice is recorded even for a name ("Other") that has no set yet; after the
        // restart it is applied when a set of that name is added.
        manager->choosePipeline(QStringLiteral("kx5-3"), QStringLiteral("Other"));
        // This is the manager-wide choice, kept apart from the per-set choices made with
        // choosePipeline.
        manager->setSelectedPipeline(QStringLiteral("kx5-2"));
    }
    auto manager = makeManager();
    ASSERT_EQ(manager->currentSets().size(), 1);
    EXPECT_EQ(manager->currentSets()[0], namedSet(QStringLiteral("Summer")));
    ASSERT_EQ(manager->schedules().size(), 1);
    // The schedule arguments are set name, start month, start day, end month, end day, priority,
    // recurring and year, so the 3 given above comes back as the priority.
    EXPECT_EQ(manager->schedules()[0].priority, 3);
    EXPECT_EQ(manager->selectedPipeline(), QStringLiteral("kx5-2"));
    manager->upsertSet(namedSet(QStringLiteral("Other")));
    EXPECT_EQ(manager->currentSets()[1].selectedPipeline, QStringLiteral("kx5-3"));
    // Every instance over the same storage sees the same values; so do the type's own readers.
    EXPECT_EQ(CredentialManager::storedCredentialSets(*storage), manager->currentSets());
}

TEST_F(CredentialTest, UndecodableStoredValuesAreLeftUntouchedUntilReplaced)
{
    // The stored schedule lacks most of its required fields, so decoding it fails; the manager
    // must still leave these exact bytes in storage.
    const QByteArray badSchedules = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","credentialSetName":"W"}])";
    storage->setData(kSchedulesKey, badSchedules);
    storage->setData(kSetsKey, "not json");
    auto manager = makeManager();
    // Undecodable stored values load as empty lists, and starting the manager writes nothing back
    // over them.
    EXPECT_TRUE(manager->schedules().isEmpty());
    EXPECT_TRUE(manager->currentSets().isEmpty());
    EXPECT_EQ(storage->data(kSchedulesKey), badSchedules);
    EXPECT_EQ(storage->data(kSetsKey), QByteArray("not json"));
    EXPECT_TRUE(CredentialManager::storedSchedules(*storage).isEmpty());

    // Only an explicit replacement writes over the bad value, here with an empty JSON array.
    manager->setSchedules({});
    EXPECT_EQ(storage->data(kSchedulesKey), QByteArray("[]"));
}

TEST_F(CredentialTest, StoredFormsAreTheDocumentedKeysAndShapes)
{
    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials());
    auto manager = makeManager();
    // The scan imports the planted Desktop file as the set Main and records when it was read.
    manager->scan(false);
    manager->choosePipeline(QStringLiteral("kx5-2"), QStringLiteral("Main"));
    manager->setSelectedPipeline(QStringLiteral("kx5-3"));

    const QJsonArray sets = QJsonDocument::fromJson(storage->data(kSetsKey).value()).array();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Main"));
    // 2026-03-02 09:00 UTC as seconds since 2001-01-01.
    EXPECT_DOUBLE_EQ(sets[0].toObject().value(QStringLiteral("lastReadAt")).toDouble(), 794134800.0);
    const QJsonObject stamps =
        QJsonDocument::fromJson(storage->data(QStringLiteral("morvane_credentials_importTimestamps")).value()).object();
    // Import records are stored as a JSON object that maps each set name to a number.
    EXPECT_TRUE(stamps.value(QStringLiteral("Main")).isDouble());
    const QJsonObject selections =
        QJsonDocument::fromJson(storage->data(QStringLiteral("morvane_credentials_pipelineSelections")).value())
            .object();
    // Per-set choices are stored as a JSON object that maps each set name to a pipeline id.
    EXPECT_EQ(selections, QJsonObject({{"Main", "kx5-2"}}));
    // The manager-wide choice is stored as a plain string, not as JSON.
    EXPECT_EQ(storage->string(QStringLiteral("morvane_credentials_selectedPipeline")), QStringLiteral("kx5-3"));
}

TEST_F(CredentialTest, AManagerKeepsToTheStorageItIsGiven)
{
    // The package's own file, for an application without a settings store.
    const auto file = std::make_shared<JsonFileCredentialStorage>(CredentialStorage::defaultFilePath());
    {
        CredentialManager manager(file, clock);
        manager.upsertSet(namedSet(QStringLiteral("Std")));
    }
    // A storage reopened on the same path reads the one set, so the value went to the file and not
    // only to the manager's memory.
    EXPECT_TRUE(QFile::exists(CredentialStorage::defaultFilePath()));
    EXPECT_EQ(CredentialManager::storedCredentialSets(JsonFileCredentialStorage(file->filePath())).size(), 1);

    // Another manager over another storage neither sees nor touches the file's values.
    auto memory = std::make_shared<MemoryCredentialStorage>();
    CredentialManager other(memory, clock);
    EXPECT_TRUE(other.currentSets().isEmpty());
    other.upsertSet(namedSet(QStringLiteral("Mem")));
    EXPECT_EQ(CredentialManager::storedCredentialSets(*memory).size(), 1);
    // The file still holds only Std after the memory-backed manager added Mem.
    EXPECT_EQ(CredentialManager::storedCredentialSets(*file).size(), 1);
    EXPECT_EQ(CredentialManager::storedCredentialSets(*file).at(0).name, QStringLiteral("Std"));

    // A storage is required.
    EXPECT_THROW(CredentialManager(nullptr, clock), std::invalid_argument);
}

TEST_F(CredentialTest, CorruptStorageFileIsMovedAsideBeforeAWrite)
{
    const QString path = storage->filePath();
    write(QStringLiteral("store/defaults.json"), "{ broken");
    auto manager = makeManager();
    // The first write moves the unreadable file aside under a corrupt- name and then writes a new
    // file, which holds only set A.
    manager->upsertSet(namedSet(QStringLiteral("A")));
    EXPECT_EQ(CredentialManager::storedCredentialSets(*storage).size(), 1);
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);
}

TEST_F(CredentialTest, RescanIntervalIs30SecondsWithoutSetsAnd3600WithSets)
{
    auto manager = makeManager();
    manager->startScanner();
    EXPECT_TRUE(manager->isScannerRunning());
    EXPECT_EQ(logs.last(), QStringLiteral("info: Credential scanner started"));
    ASSERT_EQ(clock.requestedDelays().size(), 1u);
    // On the fake clock, requestedDelays records every delay asked for, and advance runs the calls
    // that come due. Starting the scanner with no sets asks for 30 s.
    EXPECT_EQ(clock.requestedDelays().back(), 30s);

    // When 30 s pass, a scan runs, finds nothing and books another 30 s, which makes two recorded
    // delays.
    clock.advance(30s); // an empty scan, then 30 s again
    ASSERT_EQ(clock.requestedDelays().size(), 2u);
    EXPECT_EQ(clock.requestedDelays().back(), 30s);

    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials());
    // One second short of the 30 s delay, so the new file is not yet imported; the next second
    // fires the scan.
    clock.advance(29s);
    EXPECT_TRUE(manager->currentSets().isEmpty());
    clock.advance(1s);
    EXPECT_EQ(setNames(*manager), QStringList({"Main"}));
    // Once a set exists the next delay is 3600 s, and exactly one call stays pending.
    EXPECT_EQ(clock.requestedDelays().back(), 3600s);
    EXPECT_EQ(clock.pendingCalls(), 1);

    write(QStringLiteral("Documents/credentials_Second.xml"), simpleCredentials());
    // The same one-second-short check for the hourly delay: the second file appears only when the
    // full 3600 s have passed.
    clock.advance(3599s);
    EXPECT_EQ(manager->currentSets().size(), 1);
    clock.advance(1s);
    EXPECT_EQ(manager->currentSets().size(), 2);
    EXPECT_EQ(clock.requestedDelays().back(), 3600s);

    manager->stopScanner();
    EXPECT_FALSE(manager->isScannerRunning());
    EXPECT_EQ(clock.pendingCalls(), 0);
    clock.advance(10h);
    // After the stop, ten hours book nothing new; the four recorded delays are 30, 30, 3600 and
    // 3600 s.
    EXPECT_EQ(clock.requestedDelays().size(), 4u);
}

TEST_F(CredentialTest, StartingTheScannerAgainRestartsTheCycleAndAGoneManagerIsNotCalled)
{
    auto manager = makeManager();
    manager->startScanner();
    clock.advance(20s);
    // Starting again at 20 s withdraws the first call and books a fresh 30 s one, so one call is
    // still pending.
    manager->startScanner();
    EXPECT_EQ(clock.pendingCalls(), 1);
    clock.advance(20s); // the first timer would have fired at 30 s
    // At 40 s the first timer would already have fired; no new delay is recorded, which shows it
    // was withdrawn.
    EXPECT_EQ(clock.requestedDelays().size(), 2u);
    clock.advance(10s);
    // At 50 s the restarted call (20 + 30) fires, scans and books the next delay.
    EXPECT_EQ(clock.requestedDelays().size(), 3u);

    manager.reset();
    // Destroying the manager withdraws its pending call, so advancing an hour afterwards calls
    // nothing on the freed object.
    EXPECT_EQ(clock.pendingCalls(), 0);
    clock.advance(1h);
}

TEST_F(CredentialTest, StoppingFromASinkDuringATimedScanEndsTheCycle)
{
    auto manager = makeManager();
    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials());
    // The logger gets two strings and this one uses only the message. It stops the scanner from
    // inside the timed scan, when the import is logged, and the scanner must stay stopped after
    // the scan returns.
    manager->setLogger([&manager](const QString &, const QString &message) {
        if (message.startsWith(QStringLiteral("CREDENTIALS imported"))) {
            manager->stopScanner();
        }
    });
    // scheduleNextScan books a single call without startScanner; with no sets the delay is 30 s,
    // so advancing 30 s runs the scan.
    manager->scheduleNextScan();
    clock.advance(30s);
    EXPECT_EQ(manager->currentSets().size(), 1);
    EXPECT_FALSE(manager->isScannerRunning());
}

TEST_F(CredentialTest, WithoutLoggerLinesGoToStandardOutputAndWithoutAuditLoggerEventsAreDropped)
{
    // Built without setting a logger or an audit logger. The start line goes to standard output
    // with an [INFO] prefix, while the add and delete of the set write nothing there.
    CredentialManager manager(storage, clock);
    testing::internal::CaptureStdout();
    manager.startScanner();
    manager.upsertSet(namedSet(QStringLiteral("Quiet")));
    manager.deleteSet(QStringLiteral("Quiet"));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "[INFO] Credential scanner started\n");
    EXPECT_TRUE(CredentialManager::storedCredentialSets(*storage).isEmpty());
}

TEST_F(CredentialTest, ActiveSetFollowsTheTopMatchingSeason)
{
    auto manager = makeManager();
    manager->setLocationTimezone(QTimeZone::utc());
    // With no sets there is no active set.
    EXPECT_EQ(manager->activeSet(utc(2026, 7, 1)), std::nullopt);
    for (const char *name : {"Base", "Summer", "Winter"}) {
        manager->upsertSet(namedSet(QString::fromUtf8(name)));
    }
    EXPECT_EQ(manager->activeSet(utc(2026, 7, 1))->name, QStringLiteral("Base"));
    // Sets without schedules: activeSet falls back to the first stored set, while activeSetName
    // stays empty because no season matches.
    EXPECT_EQ(manager->activeSetName(utc(2026, 7, 1)), std::nullopt);

    manager->addSchedule(CredentialSchedule(QStringLiteral("Summer"), 6, 1, 8, 31, 1, true, std::nullopt));
    manager->addSchedule(CredentialSchedule(QStringLiteral("Winter"), 6, 1, 8, 31, 1, true, std::nullopt));
    manager->addSchedule(CredentialSchedule(QStringLiteral("Winter"), 11, 1, 2, 28, 1, true, std::nullopt));
    // Summer and Winter both cover July at priority 1; the one stored first wins.
    EXPECT_EQ(manager->activeSet(utc(2026, 7, 1))->name, QStringLiteral("Summer"));  // equal priority: first stored
    // Winter's 11/1 to 2/28 season runs past the year end, so a January day matches it.
    EXPECT_EQ(manager->activeSet(utc(2027, 1, 10))->name, QStringLiteral("Winter")); // across the new year
    // No season covers April, so the first set, Base, is active again.
    EXPECT_EQ(manager->activeSet(utc(2026, 4, 1))->name, QStringLiteral("Base"));

    // The top season names a missing set: the first set, not the lower season's set.
    manager->addSchedule(CredentialSchedule(QStringLiteral("Missing"), 7, 1, 7, 31, 9, true, std::nullopt));
    // activeSetName reports the top season's name even though no set carries it.
    EXPECT_EQ(manager->activeSetName(utc(2026, 7, 1)), QStringLiteral("Missing"));
    EXPECT_EQ(manager->activeSet(utc(2026, 7, 1))->name, QStringLiteral("Base"));

    // The venue's time zone decides the day.
    manager->addSchedule(CredentialSchedule(QStringLiteral("Winter"), 4, 1, 4, 30, 5, true, std::nullopt));
    const QDateTime lateMarch = QDateTime(QDate(2026, 3, 31), QTime(23, 30), QTimeZone::utc());
    // 23:30 UTC on the last day of March is already April at UTC+1, so the April season, priority
    // 5, matches only once the zone is moved an hour ahead.
    EXPECT_EQ(manager->activeSet(lateMarch)->name, QStringLiteral("Base"));
    manager->setLocationTimezone(QTimeZone(3600));
    EXPECT_EQ(manager->activeSet(lateMarch)->name, QStringLiteral("Winter"));
}

TEST_F(CredentialTest, ActiveCredentialsNeedAConfiguredPipeline)
{
    auto manager = makeManager();
    // With no sets there are no active credentials.
    EXPECT_EQ(manager->activeCredentials(utc(2026, 1, 1)), std::nullopt);
    manager->upsertSet(namedSet(QStringLiteral("NoPipeline"), "acct", ""));
    // An empty location means no pipeline is configured, so there are no credentials even though a
    // set is active.
    EXPECT_EQ(manager->activeCredentials(utc(2026, 1, 1)), std::nullopt);
    manager->deleteSet(QStringLiteral("NoPipeline"));
    manager->upsertSet(namedSet(QStringLiteral("Ok"), "acct", "ABCD1234"));
    const CredentialManager::ActiveCredentials expected{QStringLiteral("acct"), QStringLiteral("ABCD1234")};
    // The result is the account and location of the active set's chosen pipeline.
    EXPECT_EQ(manager->activeCredentials(utc(2026, 1, 1)), expected);
}

TEST_F(CredentialTest, StoredActiveSetHasNoFallbackOnceSchedulesExist)
{
    auto manager = makeManager();
    manager->setLocationTimezone(QTimeZone::utc());
    // storedActiveSet reads only the given storage and zone; over empty storage it returns
    // nothing.
    EXPECT_EQ(CredentialManager::storedActiveSet(utc(2026, 7, 1), *storage, QTimeZone::utc()), std::nullopt);
    manager->upsertSet(namedSet(QStringLiteral("Base")));
    manager->upsertSet(namedSet(QStringLiteral("Summer")));
    EXPECT_EQ(CredentialManager::storedActiveSet(utc(2026, 7, 1), *storage, QTimeZone::utc())->name,
              QStringLiteral("Base"));

    manager->addSchedule(CredentialSchedule(QStringLiteral("Summer"), 6, 1, 8, 31, 0, true, std::nullopt));
    const QDateTime april = utc(2026, 4, 1);
    // Once any schedule is stored, storedActiveSet returns nothing on a day no season covers,
    // while the instance's activeSet still falls back to the first set.
    EXPECT_EQ(CredentialManager::storedActiveSet(april, *storage, QTimeZone::utc()), std::nullopt);
    EXPECT_EQ(manager->activeSet(april)->name, QStringLiteral("Base"));
    EXPECT_EQ(CredentialManager::storedActiveSet(utc(2026, 7, 1), *storage, QTimeZone::utc())->name,
              QStringLiteral("Summer"));
}

TEST_F(CredentialTest, UpsertAndChoosePipelineAudit)
{
    auto manager = makeManager();
    QSignalSpy setsChanged(manager.get(), &CredentialManager::currentSetsChanged);
    // The choice is made before Main exists; it is audited at once, and the first upsert then
    // carries kx5-3.
    manager->choosePipeline(QStringLiteral("kx5-3"), QStringLiteral("Main"));
    manager->upsertSet(namedSet(QStringLiteral("Main"), "first"));
    EXPECT_EQ(manager->currentSets()[0].selectedPipeline, QStringLiteral("kx5-3"));
    manager->upsertSet(namedSet(QStringLiteral("Main"), "second"));
    manager->choosePipeline(QStringLiteral("kx5-2"), QStringLiteral("Main"));
    EXPECT_EQ(manager->currentSets()[0].selectedPipeline, QStringLiteral("kx5-2"));
    EXPECT_EQ(manager->currentSets()[0].kx5Account, QStringLiteral("second"));
    EXPECT_EQ(manager->currentSets().size(), 1);
    // Four calls emit currentSetsChanged three times.
    EXPECT_EQ(setsChanged.count(), 3);
    // choosePipeline does not store the list by itself.
    EXPECT_EQ(CredentialManager::storedCredentialSets(*storage).at(0).selectedPipeline, QStringLiteral("kx5-3"));

    // Audit records follow the calls in order; a set added through upsertSet is reported as added
    // "manually".
    const std::vector<AuditRecord> expected = {
        {"credentialActiveSetChanged", "Pipeline for 'Main' set to kx5-3"},
        {"credentialSetAdded", "Added set 'Main' manually"},
        {"credentialSetUpdated", "Updated set 'Main'"},
        {"credentialActiveSetChanged", "Pipeline for 'Main' set to kx5-2"},
    };
    EXPECT_EQ(audits, expected);
}

TEST_F(CredentialTest, DeletingASetTakesItsSchedulesAndImportRecord)
{
    write(QStringLiteral("Documents/credentials_Summer.xml"), simpleCredentials());
    auto manager = makeManager();
    // The scan imports the Documents file as the set Summer.
    manager->scan(false);
    manager->upsertSet(namedSet(QStringLiteral("Other")));
    manager->addSchedule(CredentialSchedule(QStringLiteral("Summer"), 6, 1, 8, 31, 0, true, std::nullopt));
    manager->addSchedule(CredentialSchedule(QStringLiteral("Other"), 1, 1, 2, 1, 0, true, std::nullopt));
    manager->addSchedule(CredentialSchedule(QStringLiteral("Summer"), 9, 1, 9, 30, 0, true, std::nullopt));
    // Earlier records are cleared so only the deletion's record is compared.
    audits.clear();

    manager->deleteSet(QStringLiteral("Summer"));
    EXPECT_EQ(setNames(*manager), QStringList({"Other"}));
    ASSERT_EQ(manager->schedules().size(), 1);
    EXPECT_EQ(manager->schedules()[0].credentialSetName, QStringLiteral("Other"));
    // One record names the set and counts the schedules removed with it: two of the three, since
    // Other's season stays.
    const std::vector<AuditRecord> expected = {{"credentialSetDeleted", "Deleted set 'Summer' and 2 schedule(s)"}};
    EXPECT_EQ(audits, expected);

    // After a restart it returns only because its file is still there (imported anew as a new set).
    audits.clear();
    auto restarted = makeManager();
    EXPECT_EQ(setNames(*restarted), QStringList({"Other"}));
    // scan returns the number of sets it imported, and the re-imported Summer comes before Other
    // in the list.
    EXPECT_EQ(restarted->scan(false), 1);
    EXPECT_EQ(setNames(*restarted), QStringList({"Summer", "Other"}));
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].event, QStringLiteral("credentialSetAdded"));

    audits.clear();
    restarted->deleteSet(QStringLiteral("Nothing"));
    const std::vector<AuditRecord> none = {{"credentialSetDeleted", "Deleted set 'Nothing' and 0 schedule(s)"}};
    // Deleting a name that has no set is still audited, with 0 schedules.
    EXPECT_EQ(audits, none);
}

TEST_F(CredentialTest, AuditTextsCarryPlaceholderLikeNamesAsTheyAre)
{
    // Names are outside text: a "%1" or "%2" in them is never filled in.
    for (const QString &name : {QStringLiteral("Promo %1"), QStringLiteral("Sale %2 %1"), QStringLiteral("100%")}) {
        SCOPED_TRACE(name.toStdString());
        auto manager = makeManager();
        audits.clear();
        manager->upsertSet(namedSet(name));
        manager->upsertSet(namedSet(name));
        // A "%1" in the pipeline id passes through unchanged as well.
        manager->choosePipeline(QStringLiteral("kx5-%1"), name);
        const CredentialSchedule season(name, 12, 1, 2, 28, 5, true, std::nullopt);
        manager->addSchedule(season);
        manager->addSchedule(CredentialSchedule(name, 3, 1, 3, 2, 0, true, std::nullopt));
        // The season is removed by id; the 3/1 to 3/2 season remains, so the deletion counts 1
        // schedule.
        manager->removeSchedule(season.id);
        manager->deleteSet(name);
        const std::vector<AuditRecord> expected = {
            {"credentialSetAdded", QStringLiteral("Added set '") + name + QStringLiteral("' manually")},
            {"credentialSetUpdated", QStringLiteral("Updated set '") + name + QStringLiteral("'")},
            {"credentialActiveSetChanged", QStringLiteral("Pipeline for '") + name + QStringLiteral("' set to kx5-%1")},
            {"seasonScheduleAdded", QStringLiteral("Season '") + name + QStringLiteral("' 12/1\u20132/28 P5")},
            {"seasonScheduleAdded", QStringLiteral("Season '") + name + QStringLiteral("' 3/1\u20133/2 P0")},
            {"seasonScheduleDeleted", QStringLiteral("Removed season '") + name + QStringLiteral("' 12/1\u20132/28")},
            {"credentialSetDeleted", QStringLiteral("Deleted set '") + name + QStringLiteral("' and 1 schedule(s)")},
        };
        EXPECT_EQ(audits, expected);
    }
}

TEST_F(CredentialTest, SeasonsAddAndRemoveWithTheirAuditTexts)
{
    auto manager = makeManager();
    QSignalSpy schedulesChanged(manager.get(), &CredentialManager::schedulesChanged);
    const CredentialSchedule winter(QStringLiteral("Winter"), 12, 1, 2, 28, 5, true, std::nullopt);
    manager->addSchedule(winter);
    manager->removeSchedule(QUuid::createUuid());
    manager->removeSchedule(winter.id);
    EXPECT_TRUE(manager->schedules().isEmpty());
    // Three calls emit schedulesChanged three times, including the removal of an id that was never
    // added, yet that removal writes no audit record.
    EXPECT_EQ(schedulesChanged.count(), 3);
    const std::vector<AuditRecord> expected = {
        {"seasonScheduleAdded", QStringLiteral("Season 'Winter' 12/1\u20132/28 P5")},
        {"seasonScheduleDeleted", QStringLiteral("Removed season 'Winter' 12/1\u20132/28")},
    };
    EXPECT_EQ(audits, expected);
    EXPECT_TRUE(CredentialManager::storedSchedules(*storage).isEmpty());
}

TEST_F(CredentialTest, ImportRecordsSurviveARestartAndABadOneIsIgnoredButKept)
{
    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials());
    // A fresh manager imports the file and reports 1.
    ASSERT_EQ(makeManager()->scan(false), 1);
    // After a restart the unchanged file is taken over, not read again.
    EXPECT_EQ(makeManager()->scan(false), 0);

    // One value of the wrong type spoils the whole stored object: it reads as empty and stays as it is.
    const QString key = QStringLiteral("morvane_credentials_importTimestamps");
    // "yesterday" is not a number, so the whole object is ignored, Other's valid 1.5 included, and
    // the bytes stay in storage.
    const QByteArray bad = R"({"Main":"yesterday","Other":1.5})";
    storage->setData(key, bad);
    const QString selectionsKey = QStringLiteral("morvane_credentials_pipelineSelections");
    // A number where a pipeline name belongs spoils the selections object in the same way.
    const QByteArray badSelections = R"({"Main":3})";
    storage->setData(selectionsKey, badSelections);
    auto manager = makeManager();
    EXPECT_EQ(storage->data(key), bad);
    EXPECT_EQ(storage->data(selectionsKey), badSelections);
    EXPECT_EQ(manager->scan(false), 1);
    // Without a usable import record, Main is imported again; without a usable selection, it gets
    // the default "kx5".
    EXPECT_EQ(manager->currentSets().at(0).selectedPipeline, QStringLiteral("kx5"));
}
