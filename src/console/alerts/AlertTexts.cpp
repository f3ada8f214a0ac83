/*
 * Maps alert enums and fleet alert records to the titles, symbols, colours and messages the alerts
 * page shows, and decides which actions a fleet alert offers. The switches return an empty value,
 * or blue for a colour, when an enum value is not among the listed cases. fleetAlertActions
 * combines handledBy, the bundle identifier check and extractBundleId to fill a FleetAlertActions.
 */
#include "console/alerts/AlertTexts.h"

#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/kit/CapitalisedWords.h"

#include <QRegularExpression>

namespace vigilex::alerts {

using Severity = VigilexAlert::Severity;
using Category = VigilexAlert::Category;
using Duration = AlertSuppression::Duration;

// These titles double as raw values: tabFromRawValue compares against them, so changing a title
// changes which stored text is accepted.
QString tabTitle(AlertTab tab)
{
    switch (tab) {
    case AlertTab::active:
        return QStringLiteral("Active");
    case AlertTab::history:
        return QStringLiteral("History");
    case AlertTab::fleet:
        return QStringLiteral("Fleet");
    }
    return {};
}

QStringList tabTitles()
{
    // The list order follows the enum order, which the segmented control relies on.
    return {tabTitle(AlertTab::active), tabTitle(AlertTab::history), tabTitle(AlertTab::fleet)};
}

std::optional<AlertTab> tabFromRawValue(const QString &raw)
{
    for (AlertTab tab : {AlertTab::active, AlertTab::history, AlertTab::fleet}) {
        if (tabTitle(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

QString severitySymbol(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return QStringLiteral("info.circle.fill");
    case Severity::warning:
        return QStringLiteral("exclamationmark.circle.fill");
    case Severity::critical:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

kit::SystemColor severityColor(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return kit::SystemColor::blue;
    case Severity::warning:
        return kit::SystemColor::orange;
    case Severity::critical:
        return kit::SystemColor::red;
    }
    // Any value outside the switch falls back to blue.
    return kit::SystemColor::blue;
}

QString categoryLabel(Category category)
{
    switch (category) {
    case Category::disk:
        return QStringLiteral("Disk Space");
    case Category::memory:
        return QStringLiteral("Memory");
    case Category::cpu:
        return QStringLiteral("CPU");
    case Category::thermal:
        return QStringLiteral("Temperature");
    case Category::appHung:
        return QStringLiteral("App Not Responding");
    case Category::uptime:
        return QStringLiteral("Extended Uptime");
    case Category::battery:
        return QStringLiteral("Battery");
    case Category::offline:
        return QStringLiteral("Machine Offline");
    case Category::network:
        return QStringLiteral("Network Shares");
    }
    return {};
}

QString categorySymbol(Category category)
{
    switch (category) {
    case Category::disk:
        return QStringLiteral("internaldrive");
    case Category::memory:
        return QStringLiteral("memorychip");
    case Category::cpu:
        return QStringLiteral("cpu");
    case Category::thermal:
        return QStringLiteral("thermometer.high");
    case Category::appHung:
        return QStringLiteral("app.badge.fill");
    case Category::uptime:
        return QStringLiteral("clock");
    case Category::battery:
        return QStringLiteral("battery.25percent");
    case Category::offline:
        return QStringLiteral("wifi.slash");
    case Category::network:
        return QStringLiteral("externaldrive.badge.xmark");
    }
    return {};
}

QList<Duration> muteDurations()
{
    // The order here is the order of the mute menu.
    return {Duration::oneHour, Duration::twentyFourHours, Duration::untilRecovery, Duration::indefinitely};
}

QString muteLabel(Duration duration)
{
    switch (duration) {
    case Duration::oneHour:
        return QStringLiteral("Mute for 1 hour");
    case Duration::twentyFourHours:
        return QStringLiteral("Mute for 24 hours");
    case Duration::untilRecovery:
        return QStringLiteral("Mute until recovery");
    case Duration::indefinitely:
        return QStringLiteral("Mute indefinitely");
    }
    return {};
}

QString activeBadgeText(qsizetype count)
{
    // Only a count of 1 or more gets a badge; 0 gives an empty string.
    return count >= 1 ? QStringLiteral("%1 active").arg(count) : QString();
}

std::vector<AlertSuppression> mutesInForce(const std::vector<AlertSuppression> &stored, const QDateTime &now)
{
    std::vector<AlertSuppression> kept;
    for (const AlertSuppression &mute : stored) {
        // Copies the mutes in force; the stored vector is left untouched.
        if (mute.isInForce(now)) {
            kept.push_back(mute);
        }
    }
    return kept;
}

std::vector<LocationNotificationRule> mutedLocationRules(const std::vector<LocationNotificationRule> &stored,
                                                         const QDateTime &now)
{
    std::vector<LocationNotificationRule> kept;
    for (const LocationNotificationRule &rule : stored) {
        // Both the duration and the mute time must be set before isMuted is asked.
        if (rule.mutedDuration && rule.mutedAt && rule.isMuted(now)) {
            kept.push_back(rule);
        }
    }
    return kept;
}

QString mutedLocationTitle(const LocationNotificationRule &rule)
{
    return rule.locationName.isEmpty() ? rule.locationCode : rule.locationName;
}

QString mutedLocationStatus(const LocationNotificationRule &rule, const QDateTime &now)
{
    // When the rule has no status text, the row reads "Muted".
    return rule.statusText(now).value_or(QStringLiteral("Muted"));
}

EmptyState emptyState(AlertTab tab)
{
    switch (tab) {
    case AlertTab::active:
        return {QStringLiteral("No Active Alerts"), QStringLiteral("checkmark.shield"),
                QStringLiteral("All systems are operating normally.")};
    case AlertTab::history:
        return {QStringLiteral("No Alert History"), QStringLiteral("clock"),
                QStringLiteral("Past alerts will appear here.")};
    case AlertTab::fleet:
        return {QStringLiteral("No Fleet Alerts"), QStringLiteral("checkmark.shield"),
                QStringLiteral("No alerts reported across the fleet.")};
    }
    return {};
}

// ---- Fleet alerts ----

std::optional<QString> handledBy(const FleetAlert &alert)
{
    // An acknowledgedBy that is present but empty counts as unhandled, so the Acknowledge button
    // is offered.
    if (alert.acknowledgedBy && !alert.acknowledgedBy->isEmpty()) {
        return alert.acknowledgedBy;
    }
    return std::nullopt;
}

QString fleetCategoryText(const QString &category)
{
    // Example: "app_hung" becomes "app hung", then "App Hung".
    QString text = category;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return kit::capitalisedWords(text);
}

std::optional<QString> extractBundleId(const QString &message)
{
    // Compiled once and reused. The pattern takes the first "com." followed by word characters, a
    // dot and a run of non-spaces. For example, "com.example.app)." is captured whole, then
    // trimmed below.
    static const QRegularExpression pattern(QStringLiteral("(com\\.\\w+\\.\\S+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString id = match.captured(1);
    static const QString trailing = QStringLiteral(".,;:!?)]}'\"\u201D\u2019>");
    // Strips any number of trailing characters from the set, one at a time: "com.example.app)."
    // loses "." and then ")".
    while (!id.isEmpty() && trailing.contains(id.back())) {
        id.chop(1);
    }
    if (!InstalledAppsDiscovery::isValidBundleId(id)) {
        return std::nullopt;
    }
    return id;
}

FleetAlertActions fleetAlertActions(const FleetAlert &alert, const std::function<QString(const QString &)> &appName)
{
    FleetAlertActions actions;
    // Exactly one of the two is filled: the handled text or the Acknowledge offer.
    if (const std::optional<QString> by = handledBy(alert)) {
        actions.handledByText = QStringLiteral("Handled by ") + *by;
    } else {
        actions.offersAcknowledge = true;
    }
    const bool hasSerial = !alert.serial.isEmpty();
    if (hasSerial && alert.bundleId && InstalledAppsDiscovery::isValidBundleId(*alert.bundleId)) {
        actions.restartBundleId = *alert.bundleId;
        // Without an appName callback, the identifier itself is the name.
        actions.restartAppName = appName ? appName(*alert.bundleId) : *alert.bundleId;
    }
    if (hasSerial && (alert.category == QLatin1String("app_hung") || alert.category == QLatin1String("memory"))) {
        std::optional<QString> found;
        // When bundle_id is set, the message is not searched, so a bundle_id that fails the check
        // leaves no second button.
        if (alert.bundleId) {
            found = alert.bundleId;
        } else {
            found = extractBundleId(alert.message);
        }
        if (found && InstalledAppsDiscovery::isValidBundleId(*found)) {
            actions.secondRestartBundleId = found;
        }
    }
    // The machine mute is offered only for offline alerts that carry a serial.
    actions.offersMute = hasSerial && alert.category == QLatin1String("offline");
    return actions;
}

QString acknowledgedText()
{
    return QStringLiteral("Alert acknowledged");
}

QString acknowledgeFailedText(const QString &error)
{
    return QStringLiteral("Acknowledge failed: ") + error;
}

QString noIdText()
{
    // Reuses the failure prefix: "Acknowledge failed: alert has no id".
    return acknowledgeFailedText(QStringLiteral("alert has no id"));
}

QString restartQueuedText(const QString &appName)
{
    return QStringLiteral("Restart queued for ") + appName;
}

QString restartNotQueuedText(const QString &appName)
{
    return QStringLiteral("Restart was not queued for ") + appName;
}

QString restartFailedText(const QString &appName, const QString &error)
{
    return QStringLiteral("Restart failed for ") + appName + QStringLiteral(": ") + error;
}

QString unreachableText(const QString &error, bool hasLoaded, bool notPaired)
{
    const QString cause = notPaired ? QStringLiteral("This computer is not paired with the fleet server")
                                    : QStringLiteral("The fleet server could not be reached");
    const QString outcome =
        hasLoaded ? QStringLiteral("showing the last list") : QStringLiteral("no fleet alerts could be loaded");
    // Example: error "timeout", hasLoaded true, notPaired false gives "The fleet server could not
    // be reached; showing the last list. (timeout)".
    return cause + QStringLiteral("; ") + outcome + QStringLiteral(". (") + error + QLatin1Char(')');
}

} // namespace vigilex::alerts
