/*
 * Tests the settings namespace's pure text and parsing helpers, with no widgets involved. It
 * covers which tabs exist with and without agent mode, when the title shows, and which content a
 * tab name selects with the lock off and on. It also covers how a stored pause-duration list is
 * read and rewritten when one length is toggled, and the labels for the offered pause lengths and
 * the network status line.
 */
#include "console/settings/SettingsTexts.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using namespace settings;

TEST(SettingsTextsTest, TabsTitleAndTheContentShownForEachTab)
{
    // Agent mode adds Credentials and Seasons between Workflow and Advanced; the order of the
    // other tabs is the same in both lists.
    EXPECT_EQ(tabNames(false), (QStringList{"General", "Workflow", "Advanced"}));
    EXPECT_EQ(tabNames(true), (QStringList{"General", "Workflow", "Credentials", "Seasons", "Advanced"}));
    // Of the four flag combinations only first argument true with second false shows the title,
    // which matches the view test where a page outside agent mode shows it.
    EXPECT_TRUE(showsTitle(true, false));
    EXPECT_FALSE(showsTitle(true, true));
    EXPECT_FALSE(showsTitle(false, false));
    EXPECT_FALSE(showsTitle(false, true));

    struct Case
    {
        QString tab;
        Content unlocked;
    };
    // Tab names match exactly and case-sensitively: "advanced" in lower case, an unknown name and
    // a null string all fall back to General.
    const Case cases[] = {
        {"General", Content::general},        {"Workflow", Content::workflow}, {"Credentials", Content::credentials},
        {"Seasons", Content::seasons},        {"Advanced", Content::advanced}, {"advanced", Content::general},
        {"Something else", Content::general}, {QString(), Content::general},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab.toStdString());
        EXPECT_EQ(contentFor(c.tab, false), c.unlocked);
        // The lock gate stands in for every tab but Advanced.
        EXPECT_EQ(contentFor(c.tab, true), c.tab == advancedTab ? Content::advanced : Content::lockGate);
    }
}

TEST(SettingsTextsTest, PauseDurationsAreReadLenientlyAndWrittenInOneForm)
{
    struct Case
    {
        QString stored;
        std::set<qint64> selected;
    };
    // Reading splits on commas, trims whitespace around each entry, drops anything that is not a
    // whole signed number, and merges duplicates. In the long case "1 0" has an inner space, "+"
    // and "-" have no digits, "5m" has a suffix and 9223372036854775808 is one past the qint64
    // maximum, so only the maximum itself survives.
    const Case reads[] = {
        {" 5, 15,,x,15", {5, 15}},
        {"5,15,30,60", {5, 15, 30, 60}},
        {"\t7 , 5 ", {5, 7}},
        {"+5,-3", {-3, 5}},
        {"x", {}},
        {"", {}},
        {"1 0,+,-,5m,9223372036854775808,9223372036854775807", {9223372036854775807LL}},
        {"5\n", {}},
    };
    for (const Case &c : reads) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(selectedPauseDurations(c.stored), c.selected);
    }

    struct Toggle
    {
        QString stored;
        qint64 minutes;
        QString written;
    };
    // Toggling adds the minutes when absent and removes them when present, then writes the set
    // sorted ascending and comma-joined with no spaces. Junk and duplicates in the stored text are
    // dropped on the way, and removing the only entry writes an empty string. Adding 10 to the
    // default yields "5,10,15,30,60", so the default holds 5, 15, 30 and 60.
    const Toggle toggles[] = {
        {" 5, 15,,x,15", 30, "5,15,30"},
        {"5,15,30", 5, "15,30"},
        {"30", 30, ""},
        {defaultPauseDurations, 10, "5,10,15,30,60"},
        {"5,10,15,30,60", 5, "10,15,30,60"},
        {"7, 5", 45, "5,7,45"},
        {"x", 5, "5"},
    };
    for (const Toggle &t : toggles) {
        SCOPED_TRACE(t.stored.toStdString());
        EXPECT_EQ(togglePauseDuration(t.stored, t.minutes), t.written);
    }
}

TEST(SettingsTextsTest, OfferedPauseLengthsAndTheirLabels)
{
    QStringList shortLabels;
    QStringList spokenLabels;
    // Lengths come in ascending order, and from 60 minutes the labels switch to hours: 60 is "1h"
    // and "1 hour", 120 is "2h" and "2 hours".
    for (const PauseLength &length : offeredPauseLengths()) {
        shortLabels << length.shortLabel;
        spokenLabels << length.spokenLabel;
    }
    EXPECT_EQ(shortLabels, (QStringList{"5m", "10m", "15m", "30m", "45m", "1h", "2h", "4h"}));
    EXPECT_EQ(spokenLabels, (QStringList{"5 minutes", "10 minutes", "15 minutes", "30 minutes", "45 minutes", "1 hour",
                                         "2 hours", "4 hours"}));
    // A single minute takes the singular form, which no offered length reaches.
    EXPECT_EQ(pauseSpokenLabel(1), QStringLiteral("1 minute"));
    EXPECT_EQ(networkStatusText(false), QStringLiteral("Polling every 10–30 seconds. Estimated ~300 MB/month."));
    EXPECT_EQ(networkStatusText(true), QStringLiteral("Polling every 2–5 minutes. Estimated ~30 MB/month."));
}

} // namespace
} // namespace vigilex
