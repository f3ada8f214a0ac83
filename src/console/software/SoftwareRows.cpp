/*
 * Pure helpers that turn agent data into what the Software Updates and Installed Apps pages show:
 * filter titles, merged and filtered row lists, version and progress text, policy badges, card
 * tone and action, and empty-state messages. None keeps state between calls; each result comes
 * from the arguments, so the pages can call these again on every refresh. Row lists are sorted by
 * name with a case-insensitive collator for the user's locale.
 */
#include "console/software/SoftwareRows.h"

#include "console/kit/Formatters.h"
#include "console/roster/KnownAppCatalogue.h"
#include "records/VersionRules.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vigilex::software {

using Mode = UpdatePolicy::UpdateMode;
using DownloadKind = UpdateService::DownloadState::Kind;

QString filterTitle(AppFilter filter)
{
    switch (filter) {
    case AppFilter::updatesAvailable:
        return QStringLiteral("Updates");
    case AppFilter::installed:
        return QStringLiteral("Installed");
    case AppFilter::all:
        return QStringLiteral("All Apps");
    }
    // Reached only for a value outside the enum, giving an empty title.
    return {};
}

QStringList filterTitles()
{
    // The order matches AppFilter's values (updatesAvailable, installed, all), so a segment index
    // converts straight to the enum.
    return {filterTitle(AppFilter::updatesAvailable), filterTitle(AppFilter::installed), filterTitle(AppFilter::all)};
}

QString installedVersionText(const QString &version, const QString &build)
{
    // Joins numericVersion's result, " (b", buildNumber's result and ")", so the build part is
    // present even if buildNumber returns an empty string.
    return numericVersion(version) + QStringLiteral(" (b") + buildNumber(build) + QLatin1Char(')');
}

namespace {

// By name in the user's language, without regard to case (alpha, Beta, gamma).
template<typename T, typename Name> void sortByName(std::vector<T> &items, Name name)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable sort: names the collator finds equal keep their input order.
    std::stable_sort(items.begin(), items.end(),
                     [&](const T &a, const T &b) { return collator.compare(name(a), name(b)) < 0; });
}

} // namespace

std::vector<AppDisplayInfo> allApps(const std::vector<InstalledApp> &installed,
                                    const std::vector<AvailableUpdate> &updates)
{
    // Only the first update per identifier is kept; later ones for the same identifier are
    // ignored. The map holds pointers into updates, used only within this call.
    QHash<QString, const AvailableUpdate *> firstUpdate;
    for (const AvailableUpdate &update : updates) {
        if (!firstUpdate.contains(update.bundleId)) {
            firstUpdate.insert(update.bundleId, &update);
        }
    }
    QSet<QString> seen;
    std::vector<AppDisplayInfo> rows;
    for (const InstalledApp &app : installed) {
        seen.insert(app.bundleId);
        AppDisplayInfo row;
        row.bundleId = app.bundleId;
        row.displayName = app.name;
        row.installedVersion = installedVersionText(app.version, app.build);
        row.isInstalled = true;
        // An installed app with an update gets both versions, hasUpdate and a copy of the update;
        // one without keeps those empty.
        if (const AvailableUpdate *update = firstUpdate.value(app.bundleId)) {
            row.availableVersion = update->displayVersion();
            row.hasUpdate = true;
            row.update = *update;
        }
        rows.push_back(std::move(row));
    }
    for (const AvailableUpdate &update : updates) {
        if (seen.contains(update.bundleId)) {
            continue;
        }
        // Marking the identifier here means a second update of the same identifier adds no second
        // row.
        seen.insert(update.bundleId);
        AppDisplayInfo row;
        row.bundleId = update.bundleId;
        // Without a name, the card shows KnownAppCatalogue::lastIdentifierPart of the identifier.
        row.displayName = update.name.value_or(KnownAppCatalogue::lastIdentifierPart(update.bundleId));
        row.availableVersion = update.displayVersion();
        row.update = update;
        rows.push_back(std::move(row));
    }
    sortByName(rows, [](const AppDisplayInfo &row) { return row.displayName; });
    return rows;
}

std::vector<AppDisplayInfo> filteredApps(const std::vector<AppDisplayInfo> &rows, AppFilter filter,
                                         const QString &search)
{
    const QString needle = search.toLower();
    std::vector<AppDisplayInfo> kept;
    for (const AppDisplayInfo &row : rows) {
        // All keeps everything, and Installed keeps installed rows. Updates keeps installed rows
        // with an update and uninstalled rows that carry one, which are every uninstalled row
        // allApps builds.
        const bool keep =
            filter == AppFilter::all || (filter == AppFilter::installed && row.isInstalled) ||
            (filter == AppFilter::updatesAvailable && (row.hasUpdate || (row.update && !row.isInstalled)));
        if (!keep) {
            continue;
        }
        // An empty search keeps every row the filter kept; otherwise a lowercase substring of the
        // name or identifier must match.
        if (!needle.isEmpty() && !row.displayName.toLower().contains(needle) &&
            !row.bundleId.toLower().contains(needle)) {
            continue;
        }
        kept.push_back(row);
    }
    return kept;
}

bool showsSearchField(const QString &search, size_t shownRows)
{
    // For example, an empty search with 6 rows hides the field, and with 7 rows shows it.
    return !search.isEmpty() || shownRows >= 7;
}

std::vector<InstalledApp> mergeInstalledApps(const std::vector<InstalledApp> &first,
                                             const std::vector<InstalledApp> &second)
{
    // Maps each identifier to its index in merged, so a duplicate is found directly and replaced
    // in place while keeping the first occurrence's position.
    QHash<QString, size_t> at;
    std::vector<InstalledApp> merged;
    for (const InstalledApp &app : first) {
        const auto found = at.constFind(app.bundleId);
        if (found != at.cend()) {
            merged[*found] = app; // a later duplicate replaces an earlier one
        } else {
            at.insert(app.bundleId, merged.size());
            merged.push_back(app);
        }
    }
    for (const InstalledApp &app : second) {
        // The second list only fills identifiers the first lacked. Because each addition is
        // recorded in at, a repeat within the second list is skipped too.
        if (!at.contains(app.bundleId)) {
            at.insert(app.bundleId, merged.size());
            merged.push_back(app);
        }
    }
    // Sorted after merging, so the input order only decides which copy of an identifier wins.
    sortByName(merged, [](const InstalledApp &app) { return app.name; });
    return merged;
}

UpdatePolicy currentUpdatePolicy(const std::optional<DevicePolicy> &active)
{
    // Without an active policy, the page assumes admin-approved updates with window 1 to 5 on
    // every day, which updatesBlockedByPolicy treats as blocked.
    if (active) {
        return active->updatePolicy;
    }
    UpdatePolicy fallback;
    fallback.mode = Mode::adminApproved;
    fallback.windowStart = 1;
    fallback.windowEnd = 5;
    fallback.days = Weekdays::allDays();
    return fallback;
}

bool updatesBlockedByPolicy(const UpdatePolicy &policy)
{
    // Only automatic and local-allowed let updates through; admin-approved blocks them.
    return policy.mode != Mode::automatic && policy.mode != Mode::localAllowed;
}

PolicyBadge policyBadge(Mode mode)
{
    switch (mode) {
    case Mode::automatic:
        return {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Automatic"), kit::SystemColor::green};
    case Mode::localAllowed:
        return {QStringLiteral("person.fill"), QStringLiteral("Local Allowed"), kit::SystemColor::blue};
    case Mode::adminApproved:
        break;
    }
    // Admin-approved, and any value outside the listed modes, gets the orange lock badge.
    return {QStringLiteral("lock.shield"), QStringLiteral("Admin Approved Only"), kit::SystemColor::orange};
}

QString criticalBannerText(const AvailableUpdate &update)
{
    return QStringLiteral("Critical Vigilex update v") + update.displayVersion() +
           QStringLiteral(" is available, but this computer's version pin is holding it. Move the pin in the admin "
                          "portal to install it.");
}

QString checkedText(const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    return lastCheck ? QStringLiteral("Checked ") + kit::relativeTimeText(*lastCheck, now) : QString();
}

EmptyState emptyState(AppFilter filter, const QString &search, const QString &applicationsFolder)
{
    const QString symbol = QStringLiteral("app.badge.checkmark");
    // Only All mentions the search; the Updates and Installed messages ignore it.
    switch (filter) {
    case AppFilter::updatesAvailable:
        return {QStringLiteral("All Up to Date"), symbol,
                QStringLiteral("All installed apps are running the latest version.")};
    case AppFilter::installed:
        return {QStringLiteral("No QUAV Apps Installed"), symbol,
                QStringLiteral("No QUAV apps were found in ") + applicationsFolder + QLatin1Char('.')};
    case AppFilter::all:
        break;
    }
    return {QStringLiteral("No Apps Found"), symbol,
            search.isEmpty() ? QStringLiteral("No apps available.")
                             : QStringLiteral("No apps match \"") + search + QStringLiteral("\".")};
}

CardTone cardTone(const AppDisplayInfo &row)
{
    // Critical outranks everything, even on a not-installed card. Otherwise only hasUpdate gives
    // the update tone, so an uninstalled app's card is plain unless critical.
    if (row.update && row.update->critical.value_or(false)) {
        return CardTone::critical;
    }
    return row.hasUpdate ? CardTone::update : CardTone::plain;
}

QString installedLine(const AppDisplayInfo &row)
{
    return row.installedVersion ? QStringLiteral("Installed: ") + *row.installedVersion
                                : QStringLiteral("Not Installed");
}

std::optional<QString> availableLine(const AppDisplayInfo &row)
{
    if (!row.availableVersion) {
        return std::nullopt;
    }
    return QStringLiteral("Available: ") + *row.availableVersion;
}

CardAction cardAction(const AppDisplayInfo &row, bool hasPendingState)
{
    // Checks run in order: a pending state hides the button, an installed app's update wins over
    // Open, and a not-installed app with an update offers Install.
    if (hasPendingState) {
        return CardAction::none;
    }
    if (row.hasUpdate && row.update) {
        return CardAction::update;
    }
    if (row.isInstalled) {
        return CardAction::open;
    }
    return row.update ? CardAction::install : CardAction::none;
}

QString actionTitle(CardAction action)
{
    switch (action) {
    case CardAction::update:
        return QStringLiteral("Update");
    case CardAction::open:
        return QStringLiteral("Open");
    case CardAction::install:
        return QStringLiteral("Install");
    case CardAction::none:
        break;
    }
    return {};
}

bool actionEnabled(CardAction action, bool blockedByPolicy, bool busy)
{
    switch (action) {
    case CardAction::update:
    case CardAction::install:
        return !blockedByPolicy && !busy;
    // Open stays enabled regardless of policy or a running task.
    case CardAction::open:
        return true;
    case CardAction::none:
        break;
    }
    return false;
}

double clampedProgress(double progress)
{
    // NaN fails every comparison, so it needs its own test to become 0.
    if (std::isnan(progress) || progress < 0) {
        return 0;
    }
    return progress > 1 ? 1 : progress;
}

int progressPercent(double progress)
{
    // Uses floor, not rounding, so 0.999 shows 99 and 100% appears only at full progress.
    return int(std::floor(clampedProgress(progress) * 100));
}

StateLine stateLine(const UpdateService::DownloadState &state)
{
    switch (state.kind) {
    case DownloadKind::downloading:
        // The text uses the raw progress, because progressPercent clamps it itself.
        return {DownloadKind::downloading, clampedProgress(state.progress),
                QString::number(progressPercent(state.progress)) + QLatin1Char('%')};
    case DownloadKind::readyToInstall:
        return {DownloadKind::readyToInstall, 0, QStringLiteral("Ready to install")};
    case DownloadKind::failed:
        return {DownloadKind::failed, 0, state.message};
    case DownloadKind::installing:
        return {DownloadKind::installing, 0, QStringLiteral("Installing...")};
    }
    // Fallback for a kind outside the enum: zero progress and empty text.
    return {state.kind, 0, QString()};
}

std::optional<AppBackup> backupFor(const std::vector<AppBackup> &backups, const QString &bundleId)
{
    for (const AppBackup &backup : backups) {
        if (backup.bundleId == bundleId) {
            return backup;
        }
    }
    return std::nullopt;
}

QString backupLineText(const AppBackup &backup)
{
    // The same format as an installed version, with a leading "v".
    return QStringLiteral("v") + installedVersionText(backup.previousVersion, backup.previousBuild);
}

// ---- Installed apps ----

QString installedFilterTitle(InstalledFilter filter)
{
    switch (filter) {
    case InstalledFilter::all:
        return QStringLiteral("All");
    case InstalledFilter::running:
        return QStringLiteral("Running");
    case InstalledFilter::stopped:
        return QStringLiteral("Not Running");
    }
    return {};
}

QStringList installedFilterTitles()
{
    return {installedFilterTitle(InstalledFilter::all), installedFilterTitle(InstalledFilter::running),
            installedFilterTitle(InstalledFilter::stopped)};
}

std::vector<InstalledApp> filteredInstalledApps(const std::vector<InstalledApp> &apps, InstalledFilter filter,
                                                const QString &search)
{
    // Uses the same lowercase substring match as filteredApps, on the name or the identifier.
    const QString needle = search.toLower();
    std::vector<InstalledApp> kept;
    for (const InstalledApp &app : apps) {
        // All keeps every app; running and stopped keep only apps whose isRunning matches.
        if ((filter == InstalledFilter::running && !app.isRunning) ||
            (filter == InstalledFilter::stopped && app.isRunning)) {
            continue;
        }
        if (!needle.isEmpty() && !app.name.toLower().contains(needle) && !app.bundleId.toLower().contains(needle)) {
            continue;
        }
        kept.push_back(app);
    }
    return kept;
}

QString installedSummary(const std::vector<InstalledApp> &apps)
{
    const auto running =
        std::count_if(apps.cbegin(), apps.cend(), [](const InstalledApp &app) { return app.isRunning; });
    // Counts whatever list it is given; the view passes the full scanned list.
    return QStringLiteral("%1 QUAV apps found · %2 running").arg(apps.size()).arg(running);
}

QString buildSubline(const InstalledApp &app)
{
    // Both cases are exact string comparisons, so a build differing from the version only in
    // letter case still shows.
    if (app.build == app.version || app.build == QLatin1String("Unknown")) {
        return {};
    }
    return QLatin1Char('(') + app.build + QLatin1Char(')');
}

QString installedEmptyMessage(const QString &search)
{
    // An empty search means the running filter alone left nothing.
    return search.isEmpty() ? QStringLiteral("No apps match the current filter.")
                            : QStringLiteral("No apps match \"") + search + QStringLiteral("\".");
}

} // namespace vigilex::software
