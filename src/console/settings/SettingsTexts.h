#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace vigilex::settings {

// ---- The window frame ----

// The tab names, which are also the values of the selected tab.
inline const QString generalTab = QStringLiteral("General");
inline const QString workflowTab = QStringLiteral("Workflow");
inline const QString credentialsTab = QStringLiteral("Credentials");
inline const QString seasonsTab = QStringLiteral("Seasons");
inline const QString advancedTab = QStringLiteral("Advanced");

// "General", "Workflow", then "Credentials" and "Seasons" in agent mode, then "Advanced".
QStringList tabNames(bool agentMode);

// What the frame shows under the tab bar.
enum class Content { lockGate, general, workflow, credentials, seasons, advanced };
// The gate for every tab but Advanced while the settings are locked; otherwise the tab of that name, and
// the General tab for a name that is none of the five.
Content contentFor(const QString &selectedTab, bool settingsLocked);

// The large "Settings" title: only in the main window's page, and not in agent mode.
bool showsTitle(bool inlineView, bool agentMode);

inline const QString incorrectPasswordText = QStringLiteral("Incorrect password.");

// ---- Network ----

QString networkStatusText(bool lowDataMode);

// ---- Pause durations ----

// The pause lengths in minutes held in a stored list: pieces between commas, trimmed of spaces and tabs,
// that read as decimal whole numbers (an optional sign); everything else is dropped.
std::set<qint64> selectedPauseDurations(const QString &raw);
// The stored list after switching one length: removed when present, added otherwise, written in ascending
// order joined by "," (the empty text for none).
QString togglePauseDuration(const QString &raw, qint64 minutes);
inline const QString defaultPauseDurations = QStringLiteral("5,15,30,60");

struct PauseLength
{
    qint64 minutes = 0;
    QString shortLabel;  // "5m", "1h"
    QString spokenLabel; // "5 minutes", "1 hour"
    bool operator==(const PauseLength &) const = default;
};
// The lengths the Advanced tab offers, in order: 5, 10, 15, 30, 45, 60, 120 and 240 minutes.
const std::vector<PauseLength> &offeredPauseLengths();
// "<h>h" for whole hours, else "<m>m".
QString pauseShortLabel(qint64 minutes);
// "1 hour" / "<h> hours" for whole hours, else "1 minute" / "<m> minutes".
QString pauseSpokenLabel(qint64 minutes);

// ---- Backup ----

inline const QString exportedFileName = QStringLiteral("QUAV Vigilex Settings.json");

// An outcome line under the Backup buttons.
struct TransferStatus
{
    QString text;
    bool isError = false;
    bool operator==(const TransferStatus &) const = default;
};

} // namespace vigilex::settings
