/*
 * Pure helpers that turn settings state into tab lists, the choice of what shows under the tab
 * bar, and display text. The pause-duration helpers parse a comma list of minutes, switch one
 * entry and write the list back. They also label lengths in short and spoken form. The only state
 * is the offered-lengths list, built once on first use.
 */
#include "console/settings/SettingsTexts.h"

#include "console/kit/PauseDurations.h"

namespace vigilex::settings {

QStringList tabNames(bool agentMode)
{
    QStringList names{generalTab, workflowTab};
    if (agentMode) {
        names << credentialsTab << seasonsTab;
    }
    names << advancedTab;
    return names;
}

Content contentFor(const QString &selectedTab, bool settingsLocked)
{
    // Advanced is tested before the lock, so it stays reachable while the settings are locked. For
    // example, contentFor("Advanced", true) gives advanced, while contentFor("Workflow", true)
    // gives lockGate.
    if (selectedTab == advancedTab) {
        return Content::advanced;
    }
    if (settingsLocked) {
        return Content::lockGate;
    }
    if (selectedTab == workflowTab) {
        return Content::workflow;
    }
    if (selectedTab == credentialsTab) {
        return Content::credentials;
    }
    if (selectedTab == seasonsTab) {
        return Content::seasons;
    }
    return Content::general;
}

bool showsTitle(bool inlineView, bool agentMode)
{
    return inlineView && !agentMode;
}

QString networkStatusText(bool lowDataMode)
{
    return lowDataMode ? QStringLiteral("Polling every 2–5 minutes. Estimated ~30 MB/month.")
                       : QStringLiteral("Polling every 10–30 seconds. Estimated ~300 MB/month.");
}

// The std::set both sorts and drops repeats, so a stored "15,5,15" yields {5, 15}.
std::set<qint64> selectedPauseDurations(const QString &raw)
{
    const QList<qint64> numbers = pause::storedNumbers(raw);
    return std::set<qint64>(numbers.cbegin(), numbers.cend());
}

QString togglePauseDuration(const QString &raw, qint64 minutes)
{
    std::set<qint64> set = selectedPauseDurations(raw);
    // erase returns how many it removed, so zero means the length was absent and is added instead.
    // With raw "5,15": toggling 15 gives "5", and toggling 10 gives "5,10,15". Repeats in raw are
    // collapsed either way.
    if (!set.erase(minutes)) {
        set.insert(minutes);
    }
    QStringList pieces;
    for (qint64 value : set) {
        pieces << QString::number(value);
    }
    return pieces.join(QLatin1Char(','));
}

QString pauseShortLabel(qint64 minutes)
{
    // Zero is excluded so it reads "0m" rather than "0h". For example, 120 gives "2h" and 90 gives
    // "90m".
    if (minutes != 0 && minutes % 60 == 0) {
        return QString::number(minutes / 60) + QLatin1Char('h');
    }
    return QString::number(minutes) + QLatin1Char('m');
}

QString pauseSpokenLabel(qint64 minutes)
{
    if (minutes != 0 && minutes % 60 == 0) {
        const qint64 hours = minutes / 60;
        return hours == 1 ? QStringLiteral("1 hour") : QString::number(hours) + QStringLiteral(" hours");
    }
    return minutes == 1 ? QStringLiteral("1 minute") : QString::number(minutes) + QStringLiteral(" minutes");
}

const std::vector<PauseLength> &offeredPauseLengths()
{
    // The static lambda result is built on the first call only, and every caller gets a reference
    // to that same vector.
    static const std::vector<PauseLength> lengths = [] {
        std::vector<PauseLength> list;
        for (qint64 minutes : {5, 10, 15, 30, 45, 60, 120, 240}) {
            list.push_back({minutes, pauseShortLabel(minutes), pauseSpokenLabel(minutes)});
        }
        return list;
    }();
    return lengths;
}

} // namespace vigilex::settings
