/*
 * Holds the apps the search picker offers, with case-folded copies of each name and bundle
 * identifier kept at the same indexes, so search() can answer with positions. Static helpers edit
 * a caller's selection list, merge this computer's apps with the fleet's, and give the picker its
 * texts. Until setAvailableApps runs, search, showsAddCustomOption and displayName see no apps.
 */
#include "console/roster/AppSearchModel.h"

#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace vigilex::software {

void AppSearchModel::setAvailableApps(std::vector<AppRef> apps)
{
    m_apps = std::move(apps);
    // Both folded vectors are rebuilt from scratch so that index i always matches m_apps[i].
    m_foldedNames.clear();
    m_foldedIds.clear();
    m_foldedNames.reserve(m_apps.size());
    m_foldedIds.reserve(m_apps.size());
    for (const AppRef &app : m_apps) {
        m_foldedNames.push_back(app.name.toCaseFolded());
        m_foldedIds.push_back(app.bundleId.toCaseFolded());
    }
}

QString AppSearchModel::trimmed(const QString &searchText)
{
    qsizetype start = 0;
    qsizetype end = searchText.size();
    // Only spaces and tabs count as blank, so a newline at either end stays part of the text.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(searchText[start])) {
        ++start;
    }
    while (end > start && blank(searchText[end - 1])) {
        --end;
    }
    return searchText.mid(start, end - start);
}

AppSearchModel::Results AppSearchModel::search(const QString &searchText) const
{
    Results results;
    // Example: "  Mail\t" becomes "mail" here, which matches an app named "Mailbox" or any
    // identifier containing "mail".
    const QString needle = trimmed(searchText).toCaseFolded();
    if (needle.isEmpty()) {
        return results;
    }
    for (size_t i = 0; i < m_apps.size(); ++i) {
        if (m_foldedNames[i].contains(needle) || m_foldedIds[i].contains(needle)) {
            // Rows stop at maxResults but total keeps counting. For example, 120 matches give 50
            // rows and a total of 120.
            if (results.rows.size() < size_t(maxResults)) {
                results.rows.push_back(int(i));
            }
            ++results.total;
        }
    }
    return results;
}

bool AppSearchModel::showsAddCustomOption(const QString &searchText, const QStringList &selected) const
{
    const QString text = trimmed(searchText);
    // The check against the selection is exact in case, while the check against the offered
    // identifiers below is case-folded.
    if (text.isEmpty() || selected.contains(text) || !InstalledAppsDiscovery::isValidBundleId(text)) {
        return false;
    }
    const QString folded = text.toCaseFolded();
    return std::none_of(m_foldedIds.cbegin(), m_foldedIds.cend(), [&](const QString &id) { return id == folded; });
}

QString AppSearchModel::displayName(const QString &bundleId) const
{
    for (const AppRef &app : m_apps) {
        if (app.bundleId == bundleId) {
            return app.name;
        }
    }
    // An identifier that no offered app has, such as one typed as a custom entry, is named by its
    // last dot-separated part.
    return KnownAppCatalogue::lastIdentifierPart(bundleId);
}

void AppSearchModel::toggle(QStringList &selected, const QString &bundleId, bool singleSelection)
{
    if (singleSelection) {
        // Single selection replaces the whole list, even with an identifier already selected, so a
        // toggle here never empties it.
        selected = QStringList{bundleId};
        return;
    }
    if (selected.contains(bundleId)) {
        // removeAll also drops any repeated copies that came in through the caller's list.
        selected.removeAll(bundleId);
    } else {
        selected.append(bundleId);
    }
}

void AppSearchModel::remove(QStringList &selected, const QString &bundleId)
{
    selected.removeAll(bundleId);
}

const QSet<QString> &AppSearchModel::agentBundleIds()
{
    // A function-local static, built on the first call and shared by every later one.
    static const QSet<QString> ids{QStringLiteral("com.morvane.QUAV-Vigilex"),
                                   QStringLiteral("com.morvane.QuavVigilex")};
    return ids;
}

void AppSearchModel::selectAllQuavApps(QStringList &selected)
{
    QStringList known = InstalledAppsDiscovery::knownBundleIDList();
    // Sorted first so the new identifiers are appended in ascending order. Those already selected
    // keep their place.
    std::sort(known.begin(), known.end());
    for (const QString &id : std::as_const(known)) {
        if (!agentBundleIds().contains(id) && !selected.contains(id)) {
            selected.append(id);
        }
    }
}

std::vector<AppRef> AppSearchModel::mergeApps(const std::vector<AppRef> &local, const std::vector<AppRef> &fleet)
{
    QSet<QString> seen;
    std::vector<AppRef> merged;
    merged.reserve(local.size() + fleet.size());
    // Local apps are walked before fleet apps, so for an identifier found in both, the local entry
    // is kept.
    for (const auto *list : {&local, &fleet}) {
        for (const AppRef &app : *list) {
            if (!seen.contains(app.bundleId)) {
                seen.insert(app.bundleId);
                merged.push_back(app);
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps apps whose names compare equal in merge order, so a local app stays ahead
    // of a fleet app with the same name.
    std::stable_sort(merged.begin(), merged.end(),
                     [&](const AppRef &a, const AppRef &b) { return collator.compare(a.name, b.name) < 0; });
    return merged;
}

QString AppSearchModel::noSelectionText(bool singleSelection)
{
    return singleSelection ? QStringLiteral("No app selected.") : QStringLiteral("No apps selected.");
}

QString AppSearchModel::moreMatchesText(int total)
{
    // The 50 is written out here and matches maxResults.
    return QStringLiteral("Showing first 50 of %1 matches — keep typing to narrow the search.").arg(total);
}

QString AppSearchModel::noMatchText(const QString &trimmedText)
{
    return QStringLiteral("No known apps match \u201C") + trimmedText + QStringLiteral("\u201D.");
}

QString AppSearchModel::addCustomTitle(const QString &trimmedText)
{
    QString text = trimmedText;
    // Doubled ampersands keep a button from taking them as mnemonic markers. The selector undoes
    // this for the accessible name.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("Add \u201C") + text + QStringLiteral("\u201D as a bundle ID");
}

QString AppSearchModel::addCustomHint()
{
    return QStringLiteral("For apps installed on other machines, enter the app's exact bundle ID.");
}

QString AppSearchModel::selectedCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" app selected") : QStringLiteral(" apps selected"));
}

QString AppSearchModel::placeholder()
{
    return QStringLiteral("Search apps or type a bundle ID");
}

} // namespace vigilex::software
