/*
 * Checks the machine page's pure text and layout rules without building any widget. It covers
 * which ordered blocks `pageBlocks` lists for a set of page facts, and the mute texts against a
 * fixed UTC clock. It also covers the mute menu, the detail tiles, trimming of a new name, the
 * restart prompts, warning feedback and the app name used in the restart question. Most checks are
 * table-driven, so a failing row is named rather than found by position.
 */
#include "console/machine/MachineDetailTexts.h"

#include "console/roster/KnownAppCatalogue.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using machinepage::Block;
using machinepage::PageFacts;
using Tab = MachineDetailModel::DetailTab;

// Each case pairs one combination of page facts with the exact block list expected. `EXPECT_EQ` on
// the vectors makes the order of blocks part of the rule, not only which ones appear.
TEST(MachineDetailTextsTest, PageBlocksFollowTheMachineTheTabAndWhatHasLoaded)
{
    // Starts from a default `PageFacts` and applies only the fields a case changes. A default
    // `PageFacts` describes a remote machine on the Overview tab with nothing loaded, as the
    // "remote, nothing loaded" case shows by expecting `remoteFrame`.
    const auto facts = [](auto change) {
        PageFacts f;
        change(f);
        return f;
    };
    // Every page starts with header and details. Only a remote page adds the tab picker, so pages
    // of this computer never offer tabs.
    const std::vector<Block> frame{Block::header, Block::details};
    const std::vector<Block> remoteFrame{Block::header, Block::details, Block::tabPicker};
    // Takes the base list by value, so appending for one case never changes `frame` or
    // `remoteFrame` for the next.
    const auto with = [](std::vector<Block> blocks, std::initializer_list<Block> more) {
        blocks.insert(blocks.end(), more);
        return blocks;
    };
    struct Case
    {
        const char *name;
        PageFacts facts;
        std::vector<Block> blocks;
    };
    const std::vector<Case> cases{
        {"this computer before its scan", facts([](PageFacts &f) { f.remote = false; }), frame},
        {"this computer while scanning, software chosen", facts([](PageFacts &f) {
             // Scanning only shows the local apps block when the Software tab is chosen on this
             // computer.
             f.remote = false;
             f.scanningApps = true;
             f.tab = Tab::software;
         }),
         with(frame, {Block::localApps})},
        {"this computer after a scan that found nothing", facts([](PageFacts &f) {
             // A finished scan with no result still shows the local apps block, so the empty
             // outcome has a place to be shown.
             f.remote = false;
             f.appsScanned = true;
         }),
         with(frame, {Block::localApps})},
        {"remote, nothing loaded", PageFacts{},
         with(remoteFrame, {Block::notes, Block::collectedLogs, Block::remoteCommands})},
        {"remote while its first telemetry loads", facts([](PageFacts &f) {
             // History and running apps without telemetry: only the loading block joins the frame,
             // ahead of notes. No scout card appears, and running apps comes last.
             f.telemetryLoading = true;
             f.hasHistory = true;
             f.hasStatusApps = true;
         }),
         with(remoteFrame, {Block::telemetryLoading, Block::notes, Block::collectedLogs, Block::remoteCommands,
                            Block::runningApps})},
        {"remote reloading its telemetry keeps the cards of the snapshot shown", facts([](PageFacts &f) {
             // Once a snapshot exists, a reload does not bring back the loading block. The scout
             // cards of the old snapshot stay in its place.
             f.telemetryLoading = true;
             f.hasTelemetry = true;
             f.hasHistory = true;
             f.hasStatusApps = true;
         }),
         with(remoteFrame,
              {Block::systemScout, Block::scoutTrends, Block::networkScout, Block::networkScoutTrends, Block::appScout,
               Block::notes, Block::collectedLogs, Block::remoteCommands, Block::runningApps})},
        {"remote with a history without network changes", facts([](PageFacts &f) {
             // Telemetry with history gives the three scouts and both trend blocks. The change log
             // is left out because there are no network events.
             f.hasTelemetry = true;
             f.hasHistory = true;
         }),
         with(remoteFrame, {Block::systemScout, Block::scoutTrends, Block::networkScout, Block::networkScoutTrends,
                            Block::appScout, Block::notes, Block::collectedLogs, Block::remoteCommands})},
        {"remote with network changes", facts([](PageFacts &f) {
             // Network events add the scout log right after the network trends, before the app
             // scout.
             f.hasTelemetry = true;
             f.hasHistory = true;
             f.hasNetworkEvents = true;
         }),
         with(remoteFrame,
              {Block::systemScout, Block::scoutTrends, Block::networkScout, Block::networkScoutTrends,
               Block::networkScoutLog, Block::appScout, Block::notes, Block::collectedLogs, Block::remoteCommands})},
        {"remote whose first history is on its way keeps the charts' room", facts([](PageFacts &f) {
             // A pending history alone already reserves both trend blocks, the same set as a
             // loaded history.
             f.hasTelemetry = true;
             f.historyPending = true;
         }),
         with(remoteFrame, {Block::systemScout, Block::scoutTrends, Block::networkScout, Block::networkScoutTrends,
                            Block::appScout, Block::notes, Block::collectedLogs, Block::remoteCommands})},
        {"remote with a history but no sample in the last hour", facts([](PageFacts &f) {
             // Without telemetry, history and network events bring no scout block at all. The
             // sample, not the history, opens the scout section.
             f.hasHistory = true;
             f.hasNetworkEvents = true;
         }),
         with(remoteFrame, {Block::notes, Block::collectedLogs, Block::remoteCommands})},
        {"software tab with updates and no reported apps", facts([](PageFacts &f) {
             // The Software tab replaces every overview block after the tab picker. Updates come
             // first, then the empty notice when no apps were reported.
             f.tab = Tab::software;
             f.hasUpdates = true;
         }),
         with(remoteFrame, {Block::availableUpdates, Block::softwareEmpty})},
        {"software tab while the first report of the apps is on its way", facts([](PageFacts &f) {
             // While the first app report is pending, the loading block takes the place of the
             // empty notice.
             f.tab = Tab::software;
             f.hasUpdates = true;
             f.remoteAppsPending = true;
         }),
         with(remoteFrame, {Block::availableUpdates, Block::softwareLoading})},
        {"software tab with reported apps", facts([](PageFacts &f) {
             // Reported apps show the installed list. No updates block appears because
             // `hasUpdates` stays false.
             f.tab = Tab::software;
             f.hasRemoteApps = true;
         }),
         with(remoteFrame, {Block::installedApps})},
    };
    for (const Case &c : cases) {
        // Tags any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(machinepage::pageBlocks(c.facts), c.blocks);
    }
    EXPECT_EQ(machinepage::tabTitle(Tab::overview), QStringLiteral("Overview"));
    EXPECT_EQ(machinepage::tabTitle(Tab::software), QStringLiteral("Software"));
}

TEST(MachineDetailTextsTest, MuteTextsTilesAndNames)
{
    // A fixed UTC instant keeps every remaining-time text exact and independent of the host's
    // zone.
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    using D = AlertSuppression::Duration;
    struct Case
    {
        // `std::nullopt` stands for a machine that was never muted.
        std::optional<AlertSuppression> mute;
        bool muted;
        QString remaining;
    };
    const QString serial = QStringLiteral("C02");
    // Tracing the one-hour rows: started 1 s ago leaves 3599 s, shown as "59 min left", so minutes
    // round down. Started 3570 s ago leaves 30 s, shown as "< 1 min left". Started 3601 s ago
    // expired a second ago, so the machine counts as unmuted with no text. The 24-hour row leaves
    // 86399 s, shown as "23h 59m left". The open-ended kinds ignore a start thirty days back.
    const std::vector<Case> cases{
        {std::nullopt, false, QString()},
        {AlertSuppression{serial, D::oneHour, now.addSecs(-1)}, true, QStringLiteral("59 min left")},
        {AlertSuppression{serial, D::oneHour, now.addSecs(-3570)}, true, QStringLiteral("< 1 min left")},
        {AlertSuppression{serial, D::oneHour, now.addSecs(-3601)}, false, QString()},
        {AlertSuppression{serial, D::twentyFourHours, now.addSecs(-1)}, true, QStringLiteral("23h 59m left")},
        {AlertSuppression{serial, D::untilRecovery, now.addDays(-30)}, true, QStringLiteral("Until recovery")},
        {AlertSuppression{serial, D::indefinitely, now.addDays(-30)}, true, QStringLiteral("Muted indefinitely")},
    };
    for (const Case &c : cases) {
        const machinepage::MuteState state = machinepage::muteState(c.mute, now);
        // Prints the expected text with a failed muted flag, since these cases carry no name of
        // their own.
        EXPECT_EQ(state.muted, c.muted) << c.remaining.toStdString();
        EXPECT_EQ(state.remaining, c.remaining);
        // The help text switches with the muted flag, offering the opposite action.
        EXPECT_EQ(state.help, c.muted ? QStringLiteral("Unmute alerts for this machine")
                                      : QStringLiteral("Mute alerts for this machine"));
    }
    QStringList menu;
    // The menu is read in the order `muteChoices` returns, so the order of the choices is checked
    // too.
    for (const machinepage::MuteChoice &choice : machinepage::muteChoices()) {
        menu << choice.text;
    }
    EXPECT_EQ(menu, (QStringList{QStringLiteral("Mute for 1 hour"), QStringLiteral("Mute for 24 hours"),
                                 QStringLiteral("Mute until recovery"), QStringLiteral("Mute indefinitely")}));

    // A machine known only by its serial has no check-in, so the last-seen text and the single
    // tile both say Unknown.
    RosterMachine machine;
    machine.serialNumber = serial;
    EXPECT_EQ(machinepage::lastSeenText(machine, now), QStringLiteral("Last seen Unknown"));
    auto tiles = machinepage::detailTiles(machine, now);
    ASSERT_EQ(tiles.size(), 1U);
    EXPECT_EQ(tiles[0].title, QStringLiteral("Last Seen"));
    EXPECT_EQ(tiles[0].value, QStringLiteral("Unknown"));
    // With an address and a check-in a minute before `now`, a second tile appears after Last Seen
    // and the age reads Today.
    machine.ipAddress = QStringLiteral("10.0.0.7");
    machine.lastCheckIn = now.addSecs(-60);
    tiles = machinepage::detailTiles(machine, now);
    ASSERT_EQ(tiles.size(), 2U);
    EXPECT_EQ(tiles[0].value, QStringLiteral("Today"));
    EXPECT_EQ(tiles[1].title, QStringLiteral("IP Address"));
    EXPECT_EQ(tiles[1].value, QStringLiteral("10.0.0.7"));

    // Surrounding spaces and the newline are trimmed. An all-blank name gives `std::nullopt`,
    // meaning nothing is to be saved.
    EXPECT_EQ(machinepage::nameToSave(QStringLiteral("  Front Desk \n")), QStringLiteral("Front Desk"));
    EXPECT_EQ(machinepage::nameToSave(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(machinepage::restartComputerMessage(QStringLiteral("Booth")),
              QStringLiteral("This will send a restart command to Booth. The machine will reboot shortly after "
                             "receiving the command."));
    EXPECT_EQ(machinepage::restartAppMessage(QStringLiteral("Synctool"), QStringLiteral("Booth")),
              QStringLiteral("This will quit and relaunch Synctool on Booth."));
    EXPECT_EQ(machinepage::updatesSummaryText(1), QStringLiteral("1 update available"));
    EXPECT_EQ(machinepage::updatesSummaryText(2), QStringLiteral("2 updates available"));
    // An error text counts as a warning, while a queued confirmation with its ID does not.
    EXPECT_TRUE(machinepage::isWarningFeedback(QStringLiteral("Error: Command was not queued")));
    EXPECT_FALSE(machinepage::isWarningFeedback(QStringLiteral("Restart command queued (ID: 4711)")));
}

TEST(MachineDetailTextsTest, TheRestartQuestionNamesTheAppByItsLastPart)
{
    // The harness built on a throwaway home folder supplies the app catalogue the name lookup
    // reads.
    test::TestHome home;
    test::ViewHarness views(home.path());
    // A dotted identifier is expected to give the text after its last dot, shown as Synctool. A
    // plain lower-case name with a space comes back capitalised word by word.
    EXPECT_EQ(machinepage::restartAppName(QStringLiteral("com.example.SyncTool"), views.appCatalogue),
              QStringLiteral("Synctool"));
    EXPECT_EQ(machinepage::restartAppName(QStringLiteral("photo booth"), views.appCatalogue),
              QStringLiteral("Photo Booth"));
}

} // namespace
} // namespace vigilex
