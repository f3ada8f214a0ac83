// The policy editor's model and rules without a screen: every edit lands in the policy and is saved once,
// an edit that changes nothing saves nothing, and the warnings the form shows.

#include "console/policy/PolicyEditorModel.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "console/policy/PolicyEditorRules.h"
#include "console/roster/KnownAppCatalogue.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <limits>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using namespace policyeditor;

const QString kThisSerial = QStringLiteral("TEST-SERIAL-0001");

class PolicyEditorModelTest : public test::HomeTest
{
protected:
    // A model over `policy` whose saves are counted and kept.
    std::unique_ptr<PolicyEditorModel> makeModel(DevicePolicy policy = {}, QString serial = kThisSerial)
    {
        RosterMachine studio;
        studio.serialNumber = QStringLiteral("c02studio");
        studio.displayName = QStringLiteral("Studio");
        RosterMachine bare;
        bare.serialNumber = QStringLiteral("BARE-1");
        bare.displayName = QStringLiteral("BARE-1");
        return std::make_unique<PolicyEditorModel>(
            std::move(policy), std::vector<RosterMachine>{studio, bare}, std::move(serial),
            [this](const QString &path) { return views.folderRetention.validateFolder(path); },
            [this](const DevicePolicy &saved) { this->saved.push_back(saved); });
    }

    test::ViewHarness views{home.path()};
    std::vector<DevicePolicy> saved;
};

TEST_F(PolicyEditorModelTest, ManualSerialsThisComputerAndRemoval)
{
    struct Case
    {
        const char *name;
        QStringList assigned;
        QString typed;
        QStringList expected;
        QString fieldAfter;
        int saves;
    };
    const Case cases[] = {
        {"blanks and lower case", {}, QStringLiteral("  abc123 \t"), {"ABC123"}, QString(), 1},
        {"duplicate once upper-cased", {"ABC123"}, QStringLiteral("abc123"), {"ABC123"}, QStringLiteral("abc123"), 0},
        {"only blanks", {}, QStringLiteral(" \t "), {}, QStringLiteral(" \t "), 0},
        {"a line break inside", {}, QStringLiteral("c02x\nab cd\n"), {"C02XABCD"}, QString(), 1},
        {"case-sensitive against a roster serial",
         {"c02studio"},
         QStringLiteral("c02studio"),
         {"c02studio", "C02STUDIO"},
         QString(),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        DevicePolicy policy;
        policy.assignedSerials = c.assigned;
        auto model = makeModel(policy);
        model->setNewSerial(c.typed);
        EXPECT_EQ(model->canAddManualSerial(), !normalisedManualSerial(c.typed).isEmpty());
        EXPECT_EQ(model->addManualSerial(), c.saves == 1);
        EXPECT_EQ(model->policy().assignedSerials, c.expected);
        EXPECT_EQ(model->newSerial(), c.fieldAfter);
        EXPECT_EQ(int(saved.size()), c.saves);
        if (!saved.empty()) {
            EXPECT_EQ(saved.back().assignedSerials, c.expected);
        }
    }

    // "This Computer": this computer's serial as it is, once; never when the serial is unknown.
    saved.clear();
    auto model = makeModel();
    EXPECT_TRUE(model->canAddThisComputer());
    EXPECT_TRUE(model->addThisComputer());
    EXPECT_FALSE(model->addThisComputer());
    EXPECT_EQ(model->policy().assignedSerials, QStringList{kThisSerial});
    EXPECT_EQ(saved.size(), 1u);
    auto unknown = makeModel({}, unknownSerial);
    EXPECT_FALSE(unknown->canAddThisComputer());
    EXPECT_FALSE(unknown->addThisComputer());
    EXPECT_TRUE(unknown->policy().assignedSerials.isEmpty());
    EXPECT_EQ(saved.size(), 1u);

    // A roster machine is assigned as the roster writes it and leaves the available ones; removing a serial
    // that is there twice removes both.
    saved.clear();
    DevicePolicy twice;
    twice.assignedSerials = {"A", "B", "A"};
    auto removal = makeModel(twice);
    removal->assignMachine(QStringLiteral("c02studio"));
    EXPECT_EQ(removal->policy().assignedSerials, (QStringList{"A", "B", "A", "c02studio"}));
    const std::vector<RosterMachine> available = availableMachines(removal->policy(), removal->knownMachines());
    ASSERT_EQ(available.size(), 1u);
    EXPECT_EQ(available.front().serialNumber, QStringLiteral("BARE-1"));
    removal->removeSerial(QStringLiteral("A"));
    EXPECT_EQ(removal->policy().assignedSerials, (QStringList{"B", "c02studio"}));
    removal->removeSerial(QStringLiteral("A"));
    EXPECT_EQ(saved.size(), 2u);

    // Chip texts: a name only when it differs; the serial secondary whenever the roster knows it.
    EXPECT_EQ(chipText(QStringLiteral("c02studio"), removal->knownMachines()).name, QStringLiteral("Studio"));
    EXPECT_TRUE(chipText(QStringLiteral("c02studio"), removal->knownMachines()).serialIsSecondary);
    EXPECT_EQ(chipText(QStringLiteral("BARE-1"), removal->knownMachines()).name, std::nullopt);
    EXPECT_TRUE(chipText(QStringLiteral("BARE-1"), removal->knownMachines()).serialIsSecondary);
    EXPECT_FALSE(chipText(QStringLiteral("ELSEWHERE"), removal->knownMachines()).serialIsSecondary);
}

TEST_F(PolicyEditorModelTest, HourLabelsAndTheCurrentlyActiveRule)
{
    const std::pair<int, const char *> labels[] = {{0, "12 AM"},  {1, "1 AM"},  {9, "9 AM"},  {11, "11 AM"},
                                                   {12, "12 PM"}, {13, "1 PM"}, {23, "11 PM"}};
    for (const auto &[hour, text] : labels) {
        EXPECT_EQ(hourLabel(hour), QString::fromLatin1(text)) << hour;
    }

    struct Case
    {
        int startHour, startMinute, endHour, endMinute;
        QTime now;
        bool active;
    };
    const Case cases[] = {
        {22, 0, 6, 0, QTime(23, 30), true},  {22, 0, 6, 0, QTime(5, 59), true}, {22, 0, 6, 0, QTime(6, 0), false},
        {22, 0, 6, 0, QTime(21, 59), false}, {22, 0, 6, 0, QTime(22, 0), true}, {12, 0, 12, 0, QTime(12, 0), false},
        {12, 0, 12, 0, QTime(0, 0), false},  {9, 0, 17, 0, QTime(9, 0), true},  {9, 0, 17, 0, QTime(17, 0), false},
    };
    for (const Case &c : cases) {
        TimeWindow window;
        window.startHour = c.startHour;
        window.startMinute = c.startMinute;
        window.endHour = c.endHour;
        window.endMinute = c.endMinute;
        EXPECT_EQ(windowIsActive(window, c.now), c.active)
            << c.startHour << ":" << c.startMinute << "-" << c.endHour << ":" << c.endMinute << " at "
            << c.now.toString().toStdString();
    }

    // Stored values outside the day are shown with a warning, never read as some other time.
    EXPECT_EQ(timeOfDay(22, 30), QTime(22, 30));
    EXPECT_EQ(timeOfDay(24, 0), std::nullopt);
    EXPECT_EQ(timeOfDay(7, 60), std::nullopt);
    EXPECT_EQ(storedTimeWarning(7, 15), std::nullopt);
    EXPECT_EQ(storedTimeWarning(25, 5), QStringLiteral("The stored time 25:05 is not a time of the day. Pick one."));
    EXPECT_EQ(storedHourWarning(23), std::nullopt);
    EXPECT_EQ(storedHourWarning(-1), QStringLiteral("The stored hour -1 is not an hour of the day. Pick one."));
}

TEST_F(PolicyEditorModelTest, KeepAliveRulesWindowsAndTheRestartSchedule)
{
    auto model = makeModel();
    model->addKeepAliveRule();
    ASSERT_EQ(model->policy().keepAliveRules.size(), 1u);
    const KeepAliveRule rule = model->policy().keepAliveRules.front();
    EXPECT_EQ(rule.name, QStringLiteral("Keep Alive Rule"));
    EXPECT_EQ(rule.days, Weekdays::mondayToFriday());
    model->addWindow(rule.id);
    const TimeWindow window = model->policy().keepAliveRules.front().windows.at(0);
    EXPECT_EQ(std::tuple(window.startHour, window.startMinute, window.endHour, window.endMinute),
              std::tuple(9, 0, 17, 0));
    model->setWindowEnd(rule.id, window.id, QTime(7, 15));
    EXPECT_EQ(model->policy().keepAliveRules.front().windows.at(0).endHour, 7);
    EXPECT_EQ(model->policy().keepAliveRules.front().windows.at(0).endMinute, 15);
    model->setWindowEnd(rule.id, window.id, QTime(7, 15)); // nothing changes, nothing is saved
    EXPECT_EQ(saved.size(), 3u);
    model->removeWindow(rule.id, window.id);
    EXPECT_TRUE(model->policy().keepAliveRules.front().windows.empty());

    // Two rules with one id (from a file): one delete removes both.
    DevicePolicy twins;
    KeepAliveRule twin;
    twins.keepAliveRules = {twin, twin, KeepAliveRule{}};
    auto other = makeModel(twins);
    saved.clear();
    other->removeKeepAliveRule(twin.id);
    EXPECT_EQ(other->policy().keepAliveRules.size(), 1u);
    EXPECT_EQ(saved.size(), 1u);

    // The restart schedule: switching it off keeps the time and days; midnight is hour 0.
    other->setRestartEnabled(true);
    other->setRestartTime(QTime(0, 0));
    other->setRestartDays(Weekdays::mondayToFriday());
    other->setRestartEnabled(false);
    other->setRestartEnabled(true);
    const RestartSchedule &schedule = other->policy().restartSchedule;
    EXPECT_EQ(std::tuple(schedule.enabled, schedule.hour, schedule.minute, schedule.days.rawValue),
              std::tuple(true, 0, 0, 62));
}

TEST_F(PolicyEditorModelTest, AppRestartRulesAndTheMemoryLimit)
{
    auto model = makeModel();
    model->addAppRestartRule();
    const QUuid id = model->policy().appRestartRules.front().id;
    const auto rule = [&] { return model->policy().appRestartRules.front(); };
    EXPECT_EQ(rule().trigger, AppRestartRule::Trigger::interval);
    EXPECT_EQ(rule().intervalHours, 4);

    // Set times: one 03:00 time appears once; switching back and forth keeps it.
    saved.clear();
    model->setTrigger(id, AppRestartRule::Trigger::scheduled);
    ASSERT_EQ(rule().scheduledTimes.size(), 1u);
    EXPECT_EQ(std::pair(rule().scheduledTimes[0].hour, rule().scheduledTimes[0].minute),
              std::pair(qint64(3), qint64(0)));
    EXPECT_EQ(saved.size(), 1u);
    model->setTrigger(id, AppRestartRule::Trigger::interval);
    model->setTrigger(id, AppRestartRule::Trigger::scheduled);
    EXPECT_EQ(rule().scheduledTimes.size(), 1u);
    model->setAppRestartApp(id, {QStringLiteral("com.morvane.QUAV-Viewer")});
    model->setAppRestartApp(id, {});
    EXPECT_TRUE(rule().bundleId.isEmpty());

    // The memory field: an empty field is no limit; 0, negative and unreadable numbers are refused and change
    // nothing (the agent would restart the app at every pass).
    struct Case
    {
        const char *text;
        std::optional<qint64> stored;
        MemoryInput::Kind kind;
        int saves;
    };
    const Case cases[] = {
        {"", std::nullopt, MemoryInput::Kind::noLimit, 1},
        {"512", 512, MemoryInput::Kind::limit, 1},
        {"0", 256, MemoryInput::Kind::refused, 0},
        {"-5", 256, MemoryInput::Kind::refused, 0},
        {"99999999999999999999", 256, MemoryInput::Kind::refused, 0},
        {"lots", 256, MemoryInput::Kind::refused, 0},
        {" 256 ", 256, MemoryInput::Kind::limit, 0},
        {"1,000", 1000, MemoryInput::Kind::limit, 1}, // the locale's group separator
        {"1,00", 256, MemoryInput::Kind::refused, 0}, // out of place
        {"+64", 64, MemoryInput::Kind::limit, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DevicePolicy policy;
        AppRestartRule limited;
        limited.maxMemoryMB = 256;
        policy.appRestartRules = {limited};
        auto memory = makeModel(policy);
        saved.clear();
        const MemoryInput input = memory->setMemoryLimit(limited.id, QString::fromLatin1(c.text));
        EXPECT_EQ(input.kind, c.kind);
        EXPECT_EQ(input.hint.isEmpty(), c.kind != MemoryInput::Kind::refused);
        EXPECT_EQ(memory->policy().appRestartRules.front().maxMemoryMB, c.stored);
        EXPECT_EQ(int(saved.size()), c.saves);
    }

    EXPECT_EQ(storedMemoryWarning(std::nullopt), std::nullopt);
    EXPECT_EQ(storedMemoryWarning(512), std::nullopt);
    EXPECT_TRUE(storedMemoryWarning(0).has_value());
    EXPECT_TRUE(storedMemoryWarning(-5).has_value());
    EXPECT_EQ(storedIntervalWarning(4), std::nullopt);
    EXPECT_TRUE(storedIntervalWarning(0).has_value());
    EXPECT_TRUE(storedIntervalWarning(5).has_value());
}

TEST_F(PolicyEditorModelTest, UpdatesAndVersionPins)
{
    auto model = makeModel();
    model->setUpdateMode(UpdatePolicy::UpdateMode::automatic);
    model->setUpdateWindowStart(22);
    model->setUpdateWindowEnd(6);
    EXPECT_EQ(std::pair(model->policy().updatePolicy.windowStart, model->policy().updatePolicy.windowEnd),
              std::pair(qint64(22), qint64(6)));

    const QStringList offered = offeredPinApps({});
    ASSERT_GE(offered.size(), 2);
    EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
    saved.clear();
    EXPECT_FALSE(model->addPin(offered[0], QStringLiteral("   "))) << "a version of blanks would block every update";
    EXPECT_FALSE(model->addPin(QString(), QStringLiteral("1.0")));
    EXPECT_TRUE(model->addPin(offered[0], QStringLiteral(" v4.2.1 ")));
    EXPECT_EQ(model->policy().updatePolicy.pinnedVersions.value(offered[0]), QStringLiteral(" v4.2.1 "));
    EXPECT_FALSE(model->addPin(offered[0], QStringLiteral("5.0")));
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_FALSE(offeredPinApps(model->policy().updatePolicy.pinnedVersions).contains(offered[0]));
    model->removePin(offered[0]);
    EXPECT_TRUE(offeredPinApps(model->policy().updatePolicy.pinnedVersions).contains(offered[0]));
    EXPECT_EQ(KnownAppCatalogue::lastIdentifierPart(QStringLiteral("com.morvane.QUAV-Viewer")),
              QStringLiteral("QUAV-Viewer"));
    EXPECT_EQ(KnownAppCatalogue::lastIdentifierPart(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST_F(PolicyEditorModelTest, CleanupAgeWritesGoByTheSharedRules)
{
    using kit::AgeUnit;
    constexpr qint64 cap = FolderRetentionService::maxAgeHoursLimit;
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    struct Write
    {
        const char *name;
        qint64 stored;
        std::optional<qint64> amount; // typed, or
        std::optional<AgeUnit> unit;  // chosen
        qint64 expected;
    };
    const Write writes[] = {
        {"2 while days show", 72, 2, {}, 48},
        {"0 while days show: one day", 72, 0, {}, 24},
        {"48 while hours show: then 2 days", 36, 48, {}, 48},
        {"36 while hours show", 5, 36, {}, 36},
        {"hours chosen for 3 days", 72, {}, AgeUnit::hours, 3},
        {"days chosen for 5 hours", 5, {}, AgeUnit::days, 120},
        {"the unit shown, from 0", 0, {}, AgeUnit::hours, 1},
        {"days capped", 72, 1'000'000'000'000, {}, cap},
        {"hours capped", 5, huge, {}, cap},
        {"days chosen for a huge hour count", 876'001, {}, AgeUnit::days, cap},
    };
    for (const Write &c : writes) {
        SCOPED_TRACE(c.name);
        DevicePolicy policy;
        RetentionRule rule;
        rule.maxAgeHours = c.stored;
        policy.retentionRules = {rule};
        auto model = makeModel(policy);
        if (c.amount) {
            model->setRetentionAmount(rule.id, *c.amount);
        } else {
            model->setRetentionUnit(rule.id, *c.unit);
        }
        EXPECT_EQ(model->policy().retentionRules.front().maxAgeHours, c.expected);
    }
}

TEST_F(PolicyEditorModelTest, FolderWarningsComeFromTheCleanupServiceCheck)
{
    const AgentPaths &paths = views.agent.context.paths;
    const QString tooBroad =
        QStringLiteral("That folder is too broad to clean safely. Choose a specific folder instead.");
    const QString system = QStringLiteral("System and app-support folders can't be cleaned.");
    const QString homeFolder = QStringLiteral("A home folder is too broad to clean safely. Choose a folder inside it.");
    const std::pair<QString, std::optional<QString>> cases[] = {
        {paths.home + QStringLiteral("/Library"), tooBroad},
        {paths.home + QStringLiteral("/Library/Caches"), system},
        {QStringLiteral("~/Library/Logs/old"), system},
        {paths.home, tooBroad},
        {QStringLiteral("~"), tooBroad},
        {paths.shared, tooBroad},
        {paths.shared + QStringLiteral("/Capture"), std::nullopt},
        {QStringLiteral("/home/someone"), homeFolder},
        {QStringLiteral("/Users/someone"), homeFolder},
        {QStringLiteral("~/.config/x"), system},
        {QStringLiteral("/tmp"), tooBroad},
        {QStringLiteral("/tmp/exports"), std::nullopt},
        {QStringLiteral("Pictures/Old"), QStringLiteral("The folder path must be a full path.")},
        {QString(), std::nullopt},
    };
    auto model = makeModel();
    for (const auto &[path, warning] : cases) {
        EXPECT_EQ(model->folderWarning(path), warning) << path.toStdString();
    }

    // The warning never blocks: the path is stored as typed.
    model->addRetentionRule();
    const QUuid id = model->policy().retentionRules.front().id;
    model->setRetentionFolder(id, paths.home + QStringLiteral("/Library"));
    EXPECT_EQ(model->policy().retentionRules.front().folderPath, paths.home + QStringLiteral("/Library"));
}

TEST_F(PolicyEditorModelTest, ShareAddressesNeverKeepAPassword)
{
    struct Case
    {
        const char *typed;
        const char *stored;
        std::optional<QString> warning;
    };
    const Case cases[] = {
        {"server/photos", "server/photos", std::nullopt},
        {"smb://server", "smb://server", std::nullopt},
        {"AFP://Server/Photos", "AFP://Server/Photos", std::nullopt},
        {"ftp://server/photos", "ftp://server/photos", unusableAddress},
        {"smb://", "smb://", unusableAddress},
        {"   ", "   ", unusableAddress},
        {"smb://u:pw@host/s", "smb://u@host/s", addressPassword},
        {"u:secret@nas/photos", "u@nas/photos", addressPassword},
        {"smb://u@host/s", "smb://u@host/s", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromLatin1(c.typed);
        EXPECT_EQ(addressWarning(typed), c.warning);
        auto model = makeModel();
        model->addShare();
        const QUuid id = model->policy().monitoredShares.front().id;
        saved.clear();
        model->setShareAddress(id, typed);
        EXPECT_EQ(model->policy().monitoredShares.front().address, QString::fromLatin1(c.stored));
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.back().monitoredShares.front().address, QString::fromLatin1(c.stored));
    }

    // A policy read from a hand-edited file loses the password at its next save.
    DevicePolicy fromFile;
    MonitoredShare share;
    share.address = QStringLiteral("smb://u:topsecret@nas/s");
    fromFile.monitoredShares = {share};
    auto model = makeModel(fromFile);
    saved.clear();
    model->setName(QStringLiteral("Renamed"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back().monitoredShares.front().address, QStringLiteral("smb://u@nas/s"));
}

} // namespace
} // namespace vigilex
