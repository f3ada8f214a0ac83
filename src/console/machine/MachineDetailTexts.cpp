/*
 * Derives a fleet machine page's layout and wording from its model as plain functions. pageFacts
 * reads the model's status, history, apps and local-apps sections into one flat PageFacts value.
 * pageBlocks turns those facts into the list of blocks to show. The remaining functions build the
 * header, mute, detail-tile, command and update texts. The only state kept is the mute choice
 * list, which is built once on first use.
 */
#include "console/machine/MachineDetailTexts.h"

#include "console/base/ReportingHealth.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineHistoryModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/roster/KnownAppCatalogue.h"

namespace vigilex::machinepage {

PageFacts pageFacts(const MachineDetailModel &model)
{
    PageFacts facts;
    // Any machine that is not this computer counts as remote, and only remote pages get the tab
    // picker and telemetry blocks.
    facts.remote = !model.isThisComputer();
    facts.tab = model.detailTab();
    const MachineStatusModel &status = model.status();
    facts.telemetryLoading = status.telemetryLoading();
    facts.hasTelemetry = status.telemetry().has_value();
    // Both conditions are needed: a fleet status that lists no apps leaves the running-apps block
    // hidden, just as a missing status does.
    facts.hasStatusApps = status.fleetStatus() && !status.fleetStatus()->apps.empty();
    const MachineHistoryModel &history = model.history();
    facts.hasHistory = !history.telemetryHistory().empty();
    // The pending flags are the negation of the section's "has loaded" state. They stay true only
    // until the first load ends, so a later reload never brings the loading or empty placeholders
    // back.
    facts.historyPending = !history.hasLoadedHistory();
    facts.hasNetworkEvents = !history.networkEvents().empty();
    facts.hasUpdates = !model.apps().availableUpdates().empty();
    facts.hasRemoteApps = !model.apps().remoteInstalledApps().empty();
    facts.remoteAppsPending = !model.apps().hasLoadedInstalledApps();
    const MachineLocalAppsModel &localApps = model.localApps();
    facts.hasLocalApps = !localApps.installedApps().empty();
    facts.scanningApps = localApps.isScanningApps();
    facts.appsScanned = localApps.hasScannedApps();
    return facts;
}

std::vector<Block> pageBlocks(const PageFacts &facts)
{
    // Header and details lead every page. This computer's page returns before the tab picker, so
    // its chosen tab never matters.
    std::vector<Block> blocks{Block::header, Block::details};
    if (!facts.remote) {
        // Its apps, or once a scan has found none, the section's sentence that says so (never a blank page).
        if (facts.hasLocalApps || facts.scanningApps || facts.appsScanned) {
            blocks.push_back(Block::localApps);
        }
        return blocks;
    }
    blocks.push_back(Block::tabPicker);
    if (facts.tab == MachineDetailModel::DetailTab::software) {
        if (facts.hasUpdates) {
            blocks.push_back(Block::availableUpdates);
        }
        // "No App Data" only once a load has said so: while the first is on its way the tab says it loads.
        blocks.push_back(facts.hasRemoteApps       ? Block::installedApps
                         : facts.remoteAppsPending ? Block::softwareLoading
                                                   : Block::softwareEmpty);
        return blocks;
    }
    // A reload keeps the cards of the snapshot on screen: the indicator stands only where no snapshot is shown.
    if (facts.telemetryLoading && !facts.hasTelemetry) {
        blocks.push_back(Block::telemetryLoading);
    } else if (facts.hasTelemetry) {
        blocks.push_back(Block::systemScout);
        // The charts stand (empty) while their first history is on its way, so that it does not push the
        // cards below them down when it comes.
        const bool charts = facts.hasHistory || facts.historyPending;
        if (charts) {
            blocks.push_back(Block::scoutTrends);
        }
        blocks.push_back(Block::networkScout);
        if (charts) {
            blocks.push_back(Block::networkScoutTrends);
            // The log needs both chart room and at least one event, so events that arrive before
            // any history still show once history is pending or present.
            if (facts.hasNetworkEvents) {
                blocks.push_back(Block::networkScoutLog);
            }
        }
        blocks.push_back(Block::appScout);
    }
    // Notes, collected logs and remote commands follow on every remote Overview, whatever state
    // the telemetry is in.
    blocks.push_back(Block::notes);
    blocks.push_back(Block::collectedLogs);
    blocks.push_back(Block::remoteCommands);
    if (facts.hasStatusApps) {
        blocks.push_back(Block::runningApps);
    }
    return blocks;
}

QString tabTitle(MachineDetailModel::DetailTab tab)
{
    return tab == MachineDetailModel::DetailTab::overview ? QStringLiteral("Overview") : QStringLiteral("Software");
}

QString lastSeenText(const RosterMachine &machine, const QDateTime &now)
{
    return QStringLiteral("Last seen ") + lastCheckInText(machine.lastCheckIn, now);
}

std::optional<QString> nameToSave(const QString &edited)
{
    const QString trimmed = edited.trimmed();
    // For example, "  Lab Mac " saves as "Lab Mac", while an edit of only spaces gives nullopt and
    // nothing is saved.
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

const std::vector<MuteChoice> &muteChoices()
{
    using D = AlertSuppression::Duration;
    // The function-local static is built once on first call, so the returned reference stays valid
    // for the rest of the program.
    static const std::vector<MuteChoice> choices{
        {D::oneHour, QStringLiteral("Mute for 1 hour"), QStringLiteral("clock")},
        {D::twentyFourHours, QStringLiteral("Mute for 24 hours"), QStringLiteral("clock.badge")},
        {D::untilRecovery, QStringLiteral("Mute until recovery"), QStringLiteral("arrow.counterclockwise")},
        {D::indefinitely, QStringLiteral("Mute indefinitely"), QStringLiteral("bell.slash")},
    };
    return choices;
}

MuteState muteState(const std::optional<AlertSuppression> &mute, const QDateTime &now)
{
    // A mute record that exists but is no longer in force at `now` is treated exactly like no
    // mute.
    if (!mute || !mute->isInForce(now)) {
        return {false, QString(), QStringLiteral("Mute alerts for this machine")};
    }
    return {true, mute->remainingText(now), QStringLiteral("Unmute alerts for this machine")};
}

std::vector<DetailTile> detailTiles(const RosterMachine &machine, const QDateTime &now)
{
    std::vector<DetailTile> tiles{
        {QStringLiteral("clock"), QStringLiteral("Last Seen"), lastCheckInText(machine.lastCheckIn, now)}};
    // An empty address string is treated the same as a missing one, so no empty "IP Address" tile
    // appears.
    const QString address = machine.ipAddress.value_or(QString());
    if (!address.isEmpty()) {
        tiles.push_back({QStringLiteral("network"), QStringLiteral("IP Address"), address});
    }
    return tiles;
}

QString restartComputerMessage(const QString &machineName)
{
    return QStringLiteral("This will send a restart command to ") + machineName +
           QStringLiteral(". The machine will reboot shortly after receiving the command.");
}

QString restartAppName(const QString &bundleId, const KnownAppCatalogue &catalogue)
{
    // The catalogue is asked twice: first for the identifier's last part, then for the whole
    // identifier. Only when both lookups miss is a name derived from the identifier.
    const QString last = KnownAppCatalogue::lastIdentifierPart(bundleId);
    if (const auto known = catalogue.displayName(last)) {
        return *known;
    }
    if (const auto known = catalogue.displayName(bundleId)) {
        return *known;
    }
    return KnownAppCatalogue::nameFromBundleId(bundleId);
}

QString restartAppMessage(const QString &appName, const QString &machineName)
{
    return QStringLiteral("This will quit and relaunch ") + appName + QStringLiteral(" on ") + machineName +
           QLatin1Char('.');
}

bool isWarningFeedback(const QString &text)
{
    // The match is case-sensitive, so a text containing only "error" is not shown as a warning.
    return text.contains(QLatin1String("Error"));
}

QString updatesSummaryText(qsizetype count)
{
    // For example, 1 gives "1 update available", while 0 and 3 give "0 updates available" and "3
    // updates available".
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" update available") : QStringLiteral(" updates available"));
}

} // namespace vigilex::machinepage
