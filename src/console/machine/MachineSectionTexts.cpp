/*
 * Turns the machine page's state and fleet records into what the sections show: menu entries,
 * labels, tints, badges and action lists. Most functions take plain records and return values
 * without side effects. The ones that take a MachineDetailModel only read it, through commands(),
 * apps(), isLocked() or now(). mergeLocalApps is the merge that MachineLocalAppsModel::scanOf uses
 * to combine its two discovery lists.
 */
#include "console/machine/MachineSectionTexts.h"

#include "console/base/ViewRules.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/roster/KnownAppCatalogue.h"
#include "records/ServerTime.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vigilex::machinepage {

namespace {

// Feedback texts that begin with this prefix are treated as errors; the notes and logs models
// build theirs as "Error: ...".
const QString kError = QStringLiteral("Error");

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Remote commands

bool commandTilesEnabled(const MachineDetailModel &model)
{
    // Command tiles are disabled while a command is being sent or while the page is locked.
    return !model.commands().isSendingCommand() && !model.isLocked();
}

std::vector<QString> restoreTargets(const std::vector<RemotePayload> &payloads)
{
    // Paths are deduplicated by exact string, so "/a" and "/a/" count as two targets.
    QSet<QString> seen;
    std::vector<QString> targets;
    for (const RemotePayload &payload : payloads) {
        if (!seen.contains(payload.targetPath)) {
            seen.insert(payload.targetPath);
            targets.push_back(payload.targetPath);
        }
    }
    // Paths are sorted in QString order, so the menu order does not depend on the order of the
    // payloads.
    std::sort(targets.begin(), targets.end());
    return targets;
}

QString restoreEntryTitle(const QString &targetPath)
{
    QString path = targetPath;
    // Trailing slashes are removed, but a lone "/" is kept. For example, "/srv/Tools/" gives
    // "Restore previous Tools folder", while "/" has an empty last section and so uses the path
    // itself.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QString last = path.section(QLatin1Char('/'), -1);
    return QStringLiteral("Restore previous ") + (last.isEmpty() ? path : last) + QStringLiteral(" folder");
}

std::vector<PayloadMenuEntry> payloadMenu(const std::vector<RemotePayload> &payloads, bool unavailable)
{
    using Kind = PayloadMenuEntry::Kind;
    std::vector<PayloadMenuEntry> entries;
    // A deploy entry carries its payload's index in the input vector; every other kind of entry
    // carries -1.
    for (size_t i = 0; i < payloads.size(); ++i) {
        entries.push_back({Kind::deploy, view::menuText(payloads[i].name), QStringLiteral("shippingbox"),
                           static_cast<qsizetype>(i), QString()});
    }
    // The placeholder appears only for an empty list, and its text depends on whether the fetch
    // failed.
    if (payloads.empty()) {
        entries.push_back(
            {Kind::placeholder,
             unavailable ? QStringLiteral("Payload list unavailable") : QStringLiteral("No payloads uploaded yet"),
             QString(), -1, QString()});
    }
    // The divider is always present. With no payloads the menu is therefore the placeholder and
    // the divider, with no restore entries.
    entries.push_back({Kind::divider, QString(), QString(), -1, QString()});
    for (const QString &target : restoreTargets(payloads)) {
        entries.push_back({Kind::restore, view::menuText(restoreEntryTitle(target)),
                           QStringLiteral("arrow.uturn.backward"), -1, target});
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------------------
// Restart scheduling

QString restartSheetTitle(const RestartScheduleTarget &target)
{
    // A target with a bundle id is an app restart; a target without one is a restart of the whole
    // machine.
    return target.bundleId ? QStringLiteral("Schedule an App Restart") : QStringLiteral("Schedule a Restart");
}

QString restartSheetExplanation(const RestartScheduleTarget &target, const QString &machineName)
{
    if (target.bundleId) {
        return target.displayName + QStringLiteral(" will quit and relaunch on ") + machineName +
               QStringLiteral(" at the time you pick.");
    }
    return target.displayName + QStringLiteral(" will reboot at the time you pick.");
}

// ---------------------------------------------------------------------------------------------------------
// Notes and logs

std::optional<QString> noteToSave(const QString &typed)
{
    // Only the two ends are trimmed, so line breaks inside the note are kept.
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

QString notesEmptyText()
{
    return QStringLiteral("No notes yet. Add one above.");
}

std::vector<AppLogEntry> shownLogs(const std::vector<AppLogEntry> &logs)
{
    // At most kLogCards entries are kept, taken from the front of the list in the order given.
    const size_t count = std::min(logs.size(), static_cast<size_t>(kLogCards));
    return std::vector<AppLogEntry>(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(count));
}

QString logBodyText(const QString &logText)
{
    // The text is cut to kLogCharacters first, and then to kLogLines lines, so the line count
    // applies to the already shortened text.
    QString text = logText.left(kLogCharacters);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > kLogLines) {
        text = lines.mid(0, kLogLines).join(QLatin1Char('\n'));
    }
    return text;
}

QString logsEmptyText()
{
    return QStringLiteral("No logs collected yet. Click \"Collect Now\" to pull recent logs from this machine.");
}

// ---------------------------------------------------------------------------------------------------------
// Per-app feedback

bool isErrorFeedback(const QString &text)
{
    // This is a prefix match, so any text starting with "Error" is marked as an error.
    return text.startsWith(kError);
}

FeedbackMark feedbackMark(const QString &text)
{
    // The error check comes first; only the exact text "Done" is marked as done, and every other
    // text counts as progress.
    if (isErrorFeedback(text)) {
        return FeedbackMark::error;
    }
    if (text == QLatin1String("Done")) {
        return FeedbackMark::done;
    }
    return FeedbackMark::progress;
}

// ---------------------------------------------------------------------------------------------------------
// Running apps

std::optional<double> hoursSinceTimestamp(const QString &text, const QDateTime &now)
{
    // "yyyy-MM-dd HH:mm:ss", the same with "T" between date and time, or a date alone, all in UTC.
    const bool dateAndTime = text.size() == 19 && (text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T'));
    // Only a 19-character text with a space or "T" at index 10, or a 10-character text, gets as
    // far as parsing; anything else gives nullopt.
    if (!dateAndTime && text.size() != 10) {
        return std::nullopt;
    }
    const std::optional<QDateTime> time = parseServerTime(text);
    if (!time) {
        return std::nullopt;
    }
    // The hours are fractional; for example, 90 minutes gives 1.5, and a time in the future gives
    // a negative value.
    return static_cast<double>(time->msecsTo(now)) / 3600000.0;
}

QString lastSeenPhrase(const QString &text, const QDateTime &now)
{
    const std::optional<double> hours = hoursSinceTimestamp(text, now);
    // A text that cannot be parsed is shown exactly as received.
    if (!hours) {
        return text;
    }
    // A negative value also falls here, so a time in the future reads "Just now".
    if (*hours < 1) {
        return QStringLiteral("Just now");
    }
    if (*hours < 24) {
        // Hours are truncated toward zero, so 5.9 hours gives "5h ago", and 30.5 hours goes on to
        // become "1d ago".
        return QStringLiteral("%1h ago").arg(static_cast<qint64>(*hours));
    }
    return QStringLiteral("%1d ago").arg(static_cast<qint64>(*hours / 24));
}

Tint freshnessTint(std::optional<double> hours)
{
    // The thresholds are: missing gives gray, under 2 hours green, under 6 yellow, under 12
    // orange, and anything else red; for example, 7 hours gives orange.
    if (!hours) {
        return Tint::gray;
    }
    if (*hours < 2) {
        return Tint::green;
    }
    if (*hours < 6) {
        return Tint::yellow;
    }
    if (*hours < 12) {
        return Tint::orange;
    }
    return Tint::red;
}

Tint runningAppTint(const MachineDetailModel &model, const FleetAppStatus &app)
{
    // A command in flight overrides freshness: blue when it is an update, orange otherwise.
    if (model.apps().isAppCommandInFlight(app.app)) {
        return model.apps().appIsUpdate(app.app) ? Tint::blue : Tint::orange;
    }
    // A missing or unparseable last-seen time both give gray.
    return freshnessTint(app.lastSeen ? hoursSinceTimestamp(*app.lastSeen, model.now()) : std::nullopt);
}

std::optional<QString> uptimeText(std::optional<double> uptime)
{
    if (!uptime) {
        return std::nullopt;
    }
    // Only a finite value inside the range of a whole number is converted.
    constexpr double kLimit = 9.0e18;
    const double value = *uptime;
    // The limit of 9e18 is below the largest qint64 (about 9.22e18), so the cast below stays in
    // range. Non-finite values and values beyond the limit are shown as a dash.
    if (!std::isfinite(value) || value >= kLimit || value <= -kLimit) {
        return QStringLiteral("\u2014 uptime (90d)");
    }
    // The cast truncates, so 99.9 shows as "99% uptime (90d)".
    return QString::number(static_cast<qint64>(value)) + QStringLiteral("% uptime (90d)");
}

std::optional<QString> appVersionText(const std::optional<QString> &version)
{
    // An empty version is treated the same as a missing one.
    if (!version || version->isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("v") + *version;
}

QString runningAppName(const QString &app, const KnownAppCatalogue &catalogue)
{
    return catalogue.appDisplayName(app);
}

// ---------------------------------------------------------------------------------------------------------
// Card menus

std::vector<AppAction> runningAppActions()
{
    using K = AppAction::Kind;
    return {{K::restart, QStringLiteral("Restart App"), QStringLiteral("arrow.clockwise")},
            {K::quit, QStringLiteral("Quit App"), QStringLiteral("xmark.circle")},
            {K::launch, QStringLiteral("Launch App"), QStringLiteral("play.circle")}};
}

std::vector<AppAction> installedAppActions(const std::optional<AvailableUpdate> &pending)
{
    using K = AppAction::Kind;
    std::vector<AppAction> actions;
    // The update, schedule, pin and divider entries appear only when an update is pending; the
    // four restart, quit and launch entries are always present.
    if (pending) {
        actions.push_back({K::update, view::menuText(QStringLiteral("Update to v") + pending->displayVersion()),
                           QStringLiteral("arrow.down.circle")});
        actions.push_back(
            {K::scheduleUpdate, QStringLiteral("Schedule Update\u2026"), QStringLiteral("calendar.badge.clock")});
        actions.push_back({K::pin, QStringLiteral("Pin Current Version"), QStringLiteral("pin")});
        actions.push_back({K::divider, QString(), QString()});
    }
    actions.push_back({K::restart, QStringLiteral("Restart App"), QStringLiteral("arrow.clockwise")});
    actions.push_back(
        {K::restartAt, QStringLiteral("Restart App at Set Time\u2026"), QStringLiteral("calendar.badge.clock")});
    actions.push_back({K::quit, QStringLiteral("Quit App"), QStringLiteral("xmark.circle")});
    actions.push_back({K::launch, QStringLiteral("Launch App"), QStringLiteral("play.circle")});
    return actions;
}

// ---------------------------------------------------------------------------------------------------------
// Installed apps of a remote machine

QString appsCountText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" apps");
}

QString installedAppTitle(const RemoteInstalledApp &app)
{
    // An app with an empty name is shown by its bundle id.
    return app.name.isEmpty() ? app.bundleId : app.name;
}

QString installedVersionText(const RemoteInstalledApp &app)
{
    QString text = QStringLiteral("v") + app.version;
    // The build is added only when it is non-empty, giving for example "v2.1 (214)".
    if (!app.build.isEmpty()) {
        text += QStringLiteral(" (") + app.build + QLatin1Char(')');
    }
    return text;
}

std::optional<QString> installedSizeText(std::optional<double> megabytes)
{
    if (!megabytes) {
        return std::nullopt;
    }
    // More than a billion terabytes is no disk's size.
    constexpr double kLimit = 1.0e15;
    const double value = *megabytes;
    // Negative, non-finite and very large sizes are shown as a dash; other sizes are rounded to
    // whole megabytes, so 12.6 gives "13 MB".
    if (!std::isfinite(value) || value < 0 || value >= kLimit) {
        return QStringLiteral("\u2014");
    }
    return QString::number(value, 'f', 0) + QStringLiteral(" MB");
}

std::optional<AvailableUpdate> pendingUpdate(const MachineDetailModel &model, const RemoteInstalledApp &app)
{
    // An empty build is passed as no build at all.
    return model.apps().newerAvailableUpdate(app.bundleId, app.version,
                                             app.build.isEmpty() ? std::nullopt : std::optional<QString>(app.build));
}

Tint installedAppTint(const MachineDetailModel &model, const RemoteInstalledApp &app, bool hasPendingUpdate)
{
    // The order of precedence is: a command in flight, then a pending update (blue), then running
    // (green), and otherwise gray.
    if (model.apps().isAppCommandInFlight(app.bundleId)) {
        return model.apps().appIsUpdate(app.bundleId) ? Tint::blue : Tint::orange;
    }
    if (hasPendingUpdate) {
        return Tint::blue;
    }
    return app.isRunning ? Tint::green : Tint::gray;
}

std::vector<Badge> installedAppBadges(const std::optional<AvailableUpdate> &pending, bool isQuavApp)
{
    std::vector<Badge> badges;
    if (pending) {
        // A missing critical flag counts as not critical; the update badge always comes before the
        // QUAV badge.
        const bool critical = pending->critical.value_or(false);
        badges.push_back(critical ? Badge{QStringLiteral("Critical Update"), Tint::red}
                                  : Badge{QStringLiteral("Update"), Tint::blue});
    }
    if (isQuavApp) {
        badges.push_back({QStringLiteral("QUAV"), Tint::purple});
    }
    return badges;
}

// ---------------------------------------------------------------------------------------------------------
// This computer's apps

QString filterTitle(MachineLocalAppsModel::AppFilter filter)
{
    switch (filter) {
    case MachineLocalAppsModel::AppFilter::all:
        return QStringLiteral("All");
    case MachineLocalAppsModel::AppFilter::running:
        return QStringLiteral("Running");
    case MachineLocalAppsModel::AppFilter::stopped:
        return QStringLiteral("Not Running");
    }
    // This is reached only for a value outside the three enumerators, and returns an empty title.
    return QString();
}

std::vector<InstalledApp> filteredApps(const std::vector<InstalledApp> &apps, MachineLocalAppsModel::AppFilter filter)
{
    std::vector<InstalledApp> kept;
    for (const InstalledApp &app : apps) {
        // For the running and stopped filters, an app is kept when isRunning equals (filter ==
        // running); this means "stopped" keeps the apps that are not running.
        if (filter == MachineLocalAppsModel::AppFilter::all ||
            (filter == MachineLocalAppsModel::AppFilter::running) == app.isRunning) {
            kept.push_back(app);
        }
    }
    return kept;
}

QString localAppsCountText(const std::vector<InstalledApp> &apps)
{
    // For example, 12 apps with 3 of them running gives "12 apps · 3 running".
    const auto running = std::count_if(apps.begin(), apps.end(), [](const InstalledApp &app) { return app.isRunning; });
    return QString::number(apps.size()) + QStringLiteral(" apps \u00B7 ") + QString::number(running) +
           QStringLiteral(" running");
}

QString localAppsEmptyText(bool anyApps)
{
    // The caller passes whether any apps exist at all, which separates "nothing matches the
    // filter" from "nothing was found".
    return anyApps ? QStringLiteral("No QUAV apps match the current filter.")
                   : QStringLiteral("No QUAV apps were found on this computer.");
}

QString localVersionText(const InstalledApp &app)
{
    return QStringLiteral("v") + app.version;
}

std::optional<QString> localBuildText(const InstalledApp &app)
{
    // The build is hidden when it repeats the version or reads "Unknown".
    if (app.build == app.version || app.build == QLatin1String("Unknown")) {
        return std::nullopt;
    }
    return QLatin1Char('(') + app.build + QLatin1Char(')');
}

std::vector<InstalledApp> mergeLocalApps(std::vector<InstalledApp> known, std::vector<InstalledApp> scanned)
{
    // The index maps a bundle id to its position in merged, so a duplicate can replace an entry in
    // place.
    QHash<QString, size_t> index;
    std::vector<InstalledApp> merged;
    merged.reserve(known.size() + scanned.size());
    for (InstalledApp &app : known) {
        const auto found = index.constFind(app.bundleId);
        if (found != index.cend()) {
            merged[*found] = std::move(app); // a later duplicate of the first source replaces the earlier
        } else {
            index.insert(app.bundleId, merged.size());
            merged.push_back(std::move(app));
        }
    }
    for (InstalledApp &app : scanned) {
        // Scanned apps are added only for bundle ids not yet present, so the known list wins, and
        // within the scanned list the first occurrence wins.
        if (!index.contains(app.bundleId)) {
            index.insert(app.bundleId, merged.size());
            merged.push_back(std::move(app));
        }
    }
    // The stable sort orders apps by locale-aware name, and apps with equal names keep their merge
    // order.
    std::stable_sort(merged.begin(), merged.end(), [](const InstalledApp &a, const InstalledApp &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return merged;
}

} // namespace vigilex::machinepage
