#pragma once

#include "agent/apps/InstalledApp.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace vigilex::software {

// What the app search selector offers and how it edits a list of bundle identifiers, without a screen.
//
// The offered apps' names and identifiers are case-folded once when the list is set; a keystroke is one
// pass over them that keeps the first 50 matches and counts the rest.
class AppSearchModel
{
public:
    static constexpr int maxResults = 50;

    void setAvailableApps(std::vector<AppRef> apps);
    const std::vector<AppRef> &availableApps() const { return m_apps; }

    struct Results
    {
        std::vector<int> rows; // indexes into availableApps(), at most 50, in list order
        int total = 0;         // every match
    };
    // Empty for a blank search; otherwise the apps whose name, else bundle identifier, holds the trimmed
    // search (case-insensitively).
    Results search(const QString &searchText) const;

    // The search text without spaces and tabs at its ends.
    static QString trimmed(const QString &searchText);
    // Whether "Add “…” as a bundle ID" is offered: a trimmed text that is a well-formed bundle identifier, is
    // not selected and is not (in any case) the identifier of an offered app.
    bool showsAddCustomOption(const QString &searchText, const QStringList &selected) const;
    // The offered app's name, else the identifier's last dot-separated part.
    QString displayName(const QString &bundleId) const;

    // The picker's edits of the selection.
    static void toggle(QStringList &selected, const QString &bundleId, bool singleSelection);
    static void remove(QStringList &selected, const QString &bundleId);
    // Appends the maker's identifiers not selected yet, in ascending order, leaving out the agent's own
    // (as a payload's relaunch list they would quit the agent in the middle of a deploy).
    static void selectAllQuavApps(QStringList &selected);
    static const QSet<QString> &agentBundleIds();

    // Merges this computer's apps (first of an identifier wins) with the fleet's (identifiers not seen yet)
    // and sorts them by name without regard to case.
    static std::vector<AppRef> mergeApps(const std::vector<AppRef> &local, const std::vector<AppRef> &fleet);

    // Texts.
    static QString noSelectionText(bool singleSelection);
    static QString moreMatchesText(int total);
    static QString noMatchText(const QString &trimmedText);
    // The add button's title; "&" doubled so it shows as typed.
    static QString addCustomTitle(const QString &trimmedText);
    static QString addCustomHint();
    static QString selectedCountText(qsizetype count);
    static QString placeholder();

private:
    std::vector<AppRef> m_apps;
    std::vector<QString> m_foldedNames;
    std::vector<QString> m_foldedIds;
};

} // namespace vigilex::software
