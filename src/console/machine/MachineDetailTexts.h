#pragma once

#include "console/machine/MachineDetailModel.h"
#include "records/AlertMuteRecords.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

class KnownAppCatalogue;

// The texts, order and enabling rules of a fleet machine's page, as plain functions of its model.
namespace machinepage {

// The blocks of the page, in the order they stand. Sections that later work fills are listed too, so the
// page keeps one slot for each.
enum class Block {
    header,
    details,
    tabPicker,
    telemetryLoading, // "Loading telemetry…" in place of the telemetry block
    systemScout,
    scoutTrends,
    networkScout,
    networkScoutTrends,
    networkScoutLog,
    appScout,
    notes,
    collectedLogs,
    remoteCommands,
    runningApps,
    localApps,
    availableUpdates,
    installedApps,
    softwareLoading, // "Loading installed apps…" until the first report of the apps has been loaded
    softwareEmpty,
};

// What the page's layout depends on.
struct PageFacts
{
    bool remote = true;
    MachineDetailModel::DetailTab tab = MachineDetailModel::DetailTab::overview;
    bool telemetryLoading = false;
    bool hasTelemetry = false;
    bool hasHistory = false;
    // The first history of the page has not come yet (its charts keep their room meanwhile).
    bool historyPending = false;
    bool hasNetworkEvents = false;
    bool hasStatusApps = false; // a fleet status listing at least one app
    bool hasUpdates = false;
    bool hasRemoteApps = false;
    // The first load of the reported apps has not ended yet (no empty state meanwhile).
    bool remoteAppsPending = false;
    bool hasLocalApps = false;
    bool scanningApps = false;
    bool appsScanned = false; // a scan of this computer's apps has finished
};
PageFacts pageFacts(const MachineDetailModel &model);

// The blocks the page shows (Overview of a remote machine, this computer's page, or the Software tab). This
// computer's page always shows its Overview, whatever tab is chosen.
std::vector<Block> pageBlocks(const PageFacts &facts);
inline std::vector<Block> pageBlocks(const MachineDetailModel &model)
{
    return pageBlocks(pageFacts(model));
}

// "Overview", "Software".
QString tabTitle(MachineDetailModel::DetailTab tab);

// --- header, mute bar, details ---
inline QString thisComputerTag()
{
    return QStringLiteral("This Computer");
}
// "Last seen " and the check-in text ("Unknown", "Today", "Yesterday", "<n> days ago").
QString lastSeenText(const RosterMachine &machine, const QDateTime &now);
// The name to save from the rename field: trimmed, none when empty (editing goes on).
std::optional<QString> nameToSave(const QString &edited);

struct MuteChoice
{
    AlertSuppression::Duration duration;
    QString text;
    QString symbol;
};
// "Mute for 1 hour", "Mute for 24 hours", "Mute until recovery", "Mute indefinitely", in that order.
const std::vector<MuteChoice> &muteChoices();
struct MuteState
{
    bool muted = false;
    // The mute's remaining time ("Muted indefinitely", "59 min left", …); empty when not muted.
    QString remaining;
    // The button's help: "Mute alerts for this machine" / "Unmute alerts for this machine".
    QString help;
};
MuteState muteState(const std::optional<AlertSuppression> &mute, const QDateTime &now);

struct DetailTile
{
    QString symbol;
    QString title;
    QString value;
};
// "Last Seen", then "IP Address" when the machine has one.
std::vector<DetailTile> detailTiles(const RosterMachine &machine, const QDateTime &now);

// --- commands ---
// "This will send a restart command to <name>. The machine will reboot shortly after receiving the command."
QString restartComputerMessage(const QString &machineName);
// The app's name for the restart question: the catalogue's name of the identifier's last part, else that
// part capitalised word by word.
QString restartAppName(const QString &bundleId, const KnownAppCatalogue &catalogue);
// "This will quit and relaunch <app> on <machine>."
QString restartAppMessage(const QString &appName, const QString &machineName);
// Whether a page feedback text is shown as a warning (it contains "Error").
bool isWarningFeedback(const QString &text);

// --- updates ---
// "<n> update available" / "<n> updates available".
QString updatesSummaryText(qsizetype count);
inline QString upToDateText()
{
    return QStringLiteral("All apps are up to date");
}

} // namespace machinepage
} // namespace vigilex
