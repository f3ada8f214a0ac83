#pragma once

#include "agent/alerts/VigilexAlert.h"
#include "console/kit/Palette.h"
#include "records/AlertMuteRecords.h"
#include "records/AlertReport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vigilex::alerts {

// The tabs of the alerts page, in the order of its segmented control.
enum class AlertTab { active, history, fleet };
QString tabTitle(AlertTab tab);
QStringList tabTitles();
// Exactly "Active", "History" or "Fleet" (case-sensitive); nothing for any other text.
std::optional<AlertTab> tabFromRawValue(const QString &raw);

// How a severity is shown: symbol and colour.
QString severitySymbol(VigilexAlert::Severity severity);
kit::SystemColor severityColor(VigilexAlert::Severity severity);

// The label and symbol of a category of this computer's alerts (and of the location rules).
QString categoryLabel(VigilexAlert::Category category);
QString categorySymbol(VigilexAlert::Category category);

// The mute menu: the four durations in order and their texts.
QList<AlertSuppression::Duration> muteDurations();
QString muteLabel(AlertSuppression::Duration duration);

// "<n> active", or empty when n is 0 (no badge).
QString activeBadgeText(qsizetype count);

// The stored machine mutes in force at `now`, in stored order (a timed mute is in force up to and including
// its last second); expired ones are left out without being removed.
std::vector<AlertSuppression> mutesInForce(const std::vector<AlertSuppression> &stored, const QDateTime &now);
// The stored location rules whose mute is in force at `now`, in stored order: both a duration and a mute
// time, and no end or an end after now (a rule ending exactly now is left out).
std::vector<LocationNotificationRule> mutedLocationRules(const std::vector<LocationNotificationRule> &stored,
                                                         const QDateTime &now);
// The name of a muted location row: its name, else its code.
QString mutedLocationTitle(const LocationNotificationRule &rule);
// Its status: the rule's remaining time, else "Muted".
QString mutedLocationStatus(const LocationNotificationRule &rule, const QDateTime &now);

// The empty states of the three lists: title, symbol, description.
struct EmptyState
{
    QString title;
    QString symbol;
    QString message;
};
EmptyState emptyState(AlertTab tab);

// ---- Fleet alerts ----

// The name of whoever acknowledged a fleet alert, when the server gave a non-empty one.
std::optional<QString> handledBy(const FleetAlert &alert);

// The "category" text for display: "_" as spaces, each word capitalised ("app_hung" -> "App Hung").
QString fleetCategoryText(const QString &category);

// The first "com.<word>.<non-space…>" in a message, with trailing punctuation (.,;:!?)]}'" and quotes)
// trimmed; nothing when there is no match or what is left is not a well-formed bundle identifier.
std::optional<QString> extractBundleId(const QString &message);

// What the actions row of one fleet alert offers.
struct FleetAlertActions
{
    // "Handled by <name>" when someone acknowledged it; otherwise the Acknowledge button.
    QString handledByText;
    bool offersAcknowledge = false;
    // The first Restart App: the "bundle_id" text, named by the catalogue.
    std::optional<QString> restartBundleId;
    QString restartAppName;
    // The second Restart App (app_hung or memory): the "bundle_id" text when it is one, else the id found
    // in the message; named by the identifier itself.
    std::optional<QString> secondRestartBundleId;
    // The mute menu for the machine (offline alerts with a serial).
    bool offersMute = false;
};
// `appName` names a bundle identifier (the catalogue's name, else the identifier capitalised).
FleetAlertActions fleetAlertActions(const FleetAlert &alert, const std::function<QString(const QString &)> &appName);

// The feedback texts of the actions.
QString acknowledgedText();
QString acknowledgeFailedText(const QString &error);
QString noIdText();
QString restartQueuedText(const QString &appName);
QString restartNotQueuedText(const QString &appName);
QString restartFailedText(const QString &appName, const QString &error);
// The line over a fleet list whose newest load failed: whether a list was loaded before (it stays on
// screen) or not, and whether this computer is not paired with the fleet server.
QString unreachableText(const QString &error, bool hasLoaded, bool notPaired);

} // namespace vigilex::alerts
