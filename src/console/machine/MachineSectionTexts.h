#pragma once

#include "agent/apps/InstalledApp.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineDetailModel.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vigilex {

class KnownAppCatalogue;

// The texts, order and enabling rules of the machine page's command, notes, logs and app sections, as plain
// functions of values and of the page model.
namespace machinepage {

// The colours the sections name; the widgets map them to the palette.
enum class Tint { green, yellow, orange, red, gray, blue, purple };

// --- remote commands ---
// Whether the three command tiles may be used: no page command runs and the console is not locked.
bool commandTilesEnabled(const MachineDetailModel &model);
// The distinct target folders of the payloads, sorted by plain text comparison.
std::vector<QString> restoreTargets(const std::vector<RemotePayload> &payloads);
// "Restore previous <last folder name> folder" (a trailing "/" is ignored for the name).
QString restoreEntryTitle(const QString &targetPath);

// One line of the deploy tile's menu, its text ready for a menu item (outside text with "&" doubled).
struct PayloadMenuEntry
{
    enum class Kind { deploy, placeholder, divider, restore };
    Kind kind = Kind::placeholder;
    QString text;
    QString symbol;
    qsizetype payloadIndex = -1; // deploy: the payload's place in the list
    QString targetPath;          // restore: the full path, sent unchanged
};
// The payloads in server order (or "No payloads uploaded yet" / "Payload list unavailable"), a divider, the
// restore entries.
std::vector<PayloadMenuEntry> payloadMenu(const std::vector<RemotePayload> &payloads, bool unavailable);

// --- restart scheduling ---
QString restartSheetTitle(const RestartScheduleTarget &target);
QString restartSheetExplanation(const RestartScheduleTarget &target, const QString &machineName);

// --- notes ---
// The text a note is saved with: white space trimmed at both ends (inner line breaks kept); none when nothing
// else is left.
std::optional<QString> noteToSave(const QString &typed);
QString notesEmptyText();

// --- collected logs ---
inline constexpr int kLogCards = 5;
inline constexpr int kLogCharacters = 500;
inline constexpr int kLogLines = 8;
// The first five entries.
std::vector<AppLogEntry> shownLogs(const std::vector<AppLogEntry> &logs);
// The first 500 characters of a log text, cut to its first 8 lines.
QString logBodyText(const QString &logText);
QString logsEmptyText();

// --- the per-app feedback of a card ---
enum class FeedbackMark { none, progress, done, error };
// The mark beside an app's feedback text: an error mark for a text beginning "Error", a done mark for "Done",
// otherwise the progress indicator (Running Apps) or nothing but the indicator while in flight (Installed Apps).
FeedbackMark feedbackMark(const QString &text);
bool isErrorFeedback(const QString &text);

// --- running apps ---
// Hours from a UTC time text ("yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ss" or "yyyy-MM-dd", the whole text) to
// `now`; negative for the future; none when the text reads in none of the forms.
std::optional<double> hoursSinceTimestamp(const QString &text, const QDateTime &now);
// "Just now", "<h>h ago", "<d>d ago", or the text itself when it does not read.
QString lastSeenPhrase(const QString &text, const QDateTime &now);
// Green under 2 hours, yellow under 6, orange under 12, red after; gray without a time.
Tint freshnessTint(std::optional<double> hours);
// The card's colour: blue (update) or orange while its command is in flight, else its freshness.
Tint runningAppTint(const MachineDetailModel &model, const FleetAppStatus &app);
// "<n>% uptime (90d)" with the whole percent; "— uptime (90d)" when the value is not a finite number a whole
// number can hold; none without a value.
std::optional<QString> uptimeText(std::optional<double> uptime);
// "v<version>"; none when the version is absent or empty.
std::optional<QString> appVersionText(const std::optional<QString> &version);
// The catalogue's name for the identifier, else the identifier capitalised word by word.
QString runningAppName(const QString &app, const KnownAppCatalogue &catalogue);

// --- the card menus ---
struct AppAction
{
    enum class Kind { update, scheduleUpdate, pin, divider, restart, restartAt, quit, launch };
    Kind kind;
    QString text;
    QString symbol;
};
// "Restart App", "Quit App", "Launch App".
std::vector<AppAction> runningAppActions();
// With a pending update: "Update to v<version>", "Schedule Update…", "Pin Current Version", a divider; then
// "Restart App", "Restart App at Set Time…", "Quit App", "Launch App".
std::vector<AppAction> installedAppActions(const std::optional<AvailableUpdate> &pending);

// --- installed apps of a remote machine ---
// "<n> apps" (always plural).
QString appsCountText(qsizetype count);
// The name, or the bundle id when the name is empty.
QString installedAppTitle(const RemoteInstalledApp &app);
// "v<version>" and " (<build>)" when the build is not empty.
QString installedVersionText(const RemoteInstalledApp &app);
// "<n> MB" rounded to whole megabytes; "—" when the size is not finite, negative or beyond any disk; none
// without a size.
std::optional<QString> installedSizeText(std::optional<double> megabytes);
// The pending update of a reported app (its build counts only when not empty).
std::optional<AvailableUpdate> pendingUpdate(const MachineDetailModel &model, const RemoteInstalledApp &app);
// Blue (update) or orange while its command is in flight, else blue with a pending update, green when it runs,
// gray otherwise.
Tint installedAppTint(const MachineDetailModel &model, const RemoteInstalledApp &app, bool hasPendingUpdate);
struct Badge
{
    QString text;
    Tint tint;
    bool operator==(const Badge &) const = default;
};
// "Critical Update" (red) or "Update" (blue) with a pending update, then "QUAV" (purple) for the maker's apps.
std::vector<Badge> installedAppBadges(const std::optional<AvailableUpdate> &pending, bool isQuavApp);

// --- this computer's apps ---
QString filterTitle(MachineLocalAppsModel::AppFilter filter);
// The apps the filter keeps, in list order.
std::vector<InstalledApp> filteredApps(const std::vector<InstalledApp> &apps, MachineLocalAppsModel::AppFilter filter);
// "<n> apps · <m> running" over the whole list.
QString localAppsCountText(const std::vector<InstalledApp> &apps);
// The sentence in place of the cards: none found at all, or none the filter lets through.
QString localAppsEmptyText(bool anyApps);
// "v<version>".
QString localVersionText(const InstalledApp &app);
// "(<build>)" when the build differs from the version and is not "Unknown"; none otherwise.
std::optional<QString> localBuildText(const InstalledApp &app);
// Merges the two discoveries: the first list's app wins for an identifier (a later duplicate within it replaces
// an earlier one), the second adds only new identifiers; sorted by name in the user's locale.
std::vector<InstalledApp> mergeLocalApps(std::vector<InstalledApp> known, std::vector<InstalledApp> scanned);

} // namespace machinepage
} // namespace vigilex
