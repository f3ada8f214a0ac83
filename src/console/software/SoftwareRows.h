#pragma once

#include "agent/apps/InstalledApp.h"
#include "agent/updates/AppBackups.h"
#include "agent/updates/UpdateService.h"
#include "console/kit/Palette.h"
#include "records/DevicePolicy.h"
#include "records/UpdateRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vigilex::software {

// ---- The Software Updates page ----

enum class AppFilter { updatesAvailable, installed, all };
QString filterTitle(AppFilter filter);
QStringList filterTitles();

// One card of the page.
struct AppDisplayInfo
{
    QString bundleId;
    QString displayName;
    std::optional<QString> installedVersion;
    std::optional<QString> availableVersion;
    bool isInstalled = false;
    bool hasUpdate = false;
    std::optional<AvailableUpdate> update;
    bool operator==(const AppDisplayInfo &) const = default;
};

// The installed version as a card shows it: numeric version, then " (b<build number>)" always.
QString installedVersionText(const QString &version, const QString &build);
// The rows: each installed app with the first update of its identifier, then each update of an identifier
// not seen yet; sorted by name (locale-aware).
std::vector<AppDisplayInfo> allApps(const std::vector<InstalledApp> &installed,
                                    const std::vector<AvailableUpdate> &updates);
// The rows the filter keeps, then those whose name, else bundle identifier, holds the search (any case).
std::vector<AppDisplayInfo> filteredApps(const std::vector<AppDisplayInfo> &rows, AppFilter filter,
                                         const QString &search);
// The search field shows while it holds text or at least 7 rows are shown.
bool showsSearchField(const QString &search, size_t shownRows);
// Two discovery lists as one: every app of the first (a later duplicate replacing an earlier one), then the
// second's identifiers not seen yet; by name. The Software Updates page puts the applications folder's list
// first, the Installed Apps page the list of every app root.
std::vector<InstalledApp> mergeInstalledApps(const std::vector<InstalledApp> &first,
                                             const std::vector<InstalledApp> &second);

// The policy the page works with: the active policy's, else admin-approved, window 1 to 5, every day.
UpdatePolicy currentUpdatePolicy(const std::optional<DevicePolicy> &active);
bool updatesBlockedByPolicy(const UpdatePolicy &policy);
struct PolicyBadge
{
    QString symbol;
    QString label;
    kit::SystemColor color;
};
PolicyBadge policyBadge(UpdatePolicy::UpdateMode mode);
// "Critical Vigilex update v… is available, but this computer's version pin is holding it. …"
QString criticalBannerText(const AvailableUpdate &update);
// "Checked <relative time>"; empty without a check.
QString checkedText(const std::optional<QDateTime> &lastCheck, const QDateTime &now);

struct EmptyState
{
    QString title;
    QString symbol;
    QString message;
};
// `applicationsFolder`: this computer's applications folder, named where no app was found in it.
EmptyState emptyState(AppFilter filter, const QString &search, const QString &applicationsFolder);

// ---- One card ----

enum class CardTone { critical, update, plain };
CardTone cardTone(const AppDisplayInfo &row);
QString installedLine(const AppDisplayInfo &row); // "Installed: …" or "Not Installed"
std::optional<QString> availableLine(const AppDisplayInfo &row);

enum class CardAction { none, update, open, install };
// The action button; none while the update service holds a state for the app.
CardAction cardAction(const AppDisplayInfo &row, bool hasPendingState);
QString actionTitle(CardAction action);
// Update and Install are disabled while the policy blocks updates (and while their own task runs).
bool actionEnabled(CardAction action, bool blockedByPolicy, bool busy);

// A progress between 0 and 1: NaN as 0, below 0 as 0, above 1 as 1.
double clampedProgress(double progress);
// The integer part of the clamped progress x 100: 0.425 -> 42, 0.999 -> 99, 1.0 -> 100.
int progressPercent(double progress);
struct StateLine
{
    UpdateService::DownloadState::Kind kind;
    double progress = 0; // clamped
    QString text;        // "42%", "Ready to install", the failure, "Installing..."
};
StateLine stateLine(const UpdateService::DownloadState &state);

// The first backup of the identifier.
std::optional<AppBackup> backupFor(const std::vector<AppBackup> &backups, const QString &bundleId);
// "v3.4.1 (b120)".
QString backupLineText(const AppBackup &backup);

// ---- The Installed Apps page ----

enum class InstalledFilter { all, running, stopped };
QString installedFilterTitle(InstalledFilter filter);
QStringList installedFilterTitles();
std::vector<InstalledApp> filteredInstalledApps(const std::vector<InstalledApp> &apps, InstalledFilter filter,
                                                const QString &search);
// "<n> QUAV apps found · <r> running".
QString installedSummary(const std::vector<InstalledApp> &apps);
// The build under the version, or empty when it equals the version or is "Unknown".
QString buildSubline(const InstalledApp &app);
QString installedEmptyMessage(const QString &search);

} // namespace vigilex::software
