// The credential sheet's rules without a screen: location check, enabling, Save's set, test statuses.
#include "console/credentials/CredentialSheetModel.h"

#include <gtest/gtest.h>

using namespace vigilex;
using morvane::CredentialSet;
using State = CredentialSheetModel::TestStatus::State;

namespace {

// Builds a set as if imported. Besides the fields a user can type, it carries store number, date
// and last-read time, which Save must drop. kx5-2 is left empty and kx5-3 is selected.
CredentialSet importedSet()
{
    CredentialSet set;
    set.name = QStringLiteral("Summer");
    set.storeNumber = QStringLiteral("0042");
    set.date = QStringLiteral("2026-06-01");
    set.lastReadAt = QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());
    set.kx5Account = QStringLiteral("studio");
    set.kx5Location = QStringLiteral("AB-CD-1234");
    set.kx53Account = QStringLiteral("alt");
    set.kx53Location = QStringLiteral("WXYZ9876");
    set.selectedPipeline = QStringLiteral("kx5-3");
    return set;
}

} // namespace

TEST(CredentialSheetModel, LocationCheckMessages)
{
    struct Case
    {
        const char *location;
        const char *message; // nullptr: no message
    };
    // The length is checked first and the characters second. Hyphens do not count toward the
    // eight, so "AB-CD-12-34" passes and "--------" counts zero. A blank does count, so "ABCD
    // 1234" is too long before its blank is judged.
    const Case cases[] = {
        {"", nullptr},
        {"ABCD-1234", nullptr},
        {"AB-CD-12-34", nullptr},
        {"ABC-123", "Must be 8 characters"},
        {"ABCD 123", "Letters, numbers, hyphens only"}, // the blank counts as a character
        {"ABCD 1234", "Must be 8 characters"},
        {"ABCD_123", "Letters, numbers, hyphens only"},
        {"ÄBCD1234", "Letters, numbers, hyphens only"}, // only ASCII letters pass the check
        // "e" and a combining acute are one character, as the parser and Save count them.
        {"e\u0301BCD1234", "Letters, numbers, hyphens only"},
        {"e\u0301BCD123", "Must be 8 characters"},
        {"\U0001F600BCD1234", "Letters, numbers, hyphens only"}, // one character outside the BMP
        {"ABCDEFGHI", "Must be 8 characters"},
        {"--------", "Must be 8 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        // fromUtf8 is needed here because some cases hold non-ASCII text.
        const std::optional<QString> message = CredentialSheetModel::locationMessage(QString::fromUtf8(c.location));
        if (c.message) {
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(*message, QString::fromLatin1(c.message));
        } else {
            // gtest evaluates the streamed text only when the expectation fails, that is only when
            // a message exists, so the dereference is reached only then.
            EXPECT_FALSE(message.has_value()) << message->toStdString();
        }
    }
}

// Save needs a name that is not empty, even if it is only blanks. Test needs both fields of the
// selected tab to be non-empty, blanks included.
TEST(CredentialSheetModel, SaveNeedsANameAndTestNeedsBothFieldsOfTheSelectedTab)
{
    CredentialSheetModel model;
    EXPECT_EQ(model.title(), QStringLiteral("Add Credential Set"));
    // Tabs 0, 1 and 2 are the kx5, kx5-2 and kx5-3 pipelines, in the order buildSet fills them.
    for (int tab = 0; tab < 3; ++tab) {
        model.setAccount(tab, QStringLiteral("a"));
        model.setLocation(tab, QStringLiteral("ABCD1234"));
    }
    EXPECT_FALSE(model.canSave()); // every pipeline filled in, still no name
    model.setName(QStringLiteral("   "));
    EXPECT_TRUE(model.canSave()); // blanks count

    // setSelectedLocation and setSelectedAccount edit whichever tab is selected, here tab 1.
    model.setSelectedTab(1);
    model.setSelectedLocation(QString());
    EXPECT_FALSE(model.canTest());
    model.setSelectedLocation(QStringLiteral("x"));
    model.setSelectedAccount(QString());
    EXPECT_FALSE(model.canTest());
    model.setSelectedAccount(QStringLiteral(" "));
    EXPECT_TRUE(model.canTest());

    // Tab numbers other than 1 and 2 show the first tab.
    model.setSelectedTab(7);
    // Tab 7 is out of range, so the effective tab falls back to 0.
    EXPECT_EQ(model.effectiveTab(), 0);
}

TEST(CredentialSheetModel, EditingLoadsTheSetAndStartsOnTheFirstTab)
{
    // A const model is enough here, since every getter used below works on const.
    const CredentialSheetModel model(importedSet());
    EXPECT_EQ(model.title(), QStringLiteral("Edit Credential Set"));
    EXPECT_EQ(model.name(), QStringLiteral("Summer"));
    EXPECT_EQ(model.selectedTab(), 0);
    EXPECT_EQ(model.account(2), QStringLiteral("alt"));
    EXPECT_EQ(model.location(1), QString()); // absent reads as empty
    EXPECT_EQ(model.selectedTestStatus().state, State::idle);
}

// Save trims each location at its ends. It keeps "ABCD 1234" and "AB_CD1234", which the location
// message rejects, but drops the short "ABC-123". The selected pipeline is the first one left with
// both an account and a location, else "kx5".
TEST(CredentialSheetModel, SaveNormalisesLocationsAndChoosesThePipeline)
{
    struct Case
    {
        const char *name;
        // Account then location for tab 0, then tab 1, then tab 2.
        std::array<const char *, 6> fields; // account, location per tab
        const char *expectedPipeline;
        std::array<const char *, 3> expectedLocations; // nullptr: absent
    };
    const Case cases[] = {
        {"only the second pipeline", {"", "", "dl", " EF-GH-5678 ", "", ""}, "kx5-2", {nullptr, "EF-GH-5678", nullptr}},
        {"nothing filled in", {"", "", "", "", "", ""}, "kx5", {nullptr, nullptr, nullptr}},
        {"invalid code dropped", {"wm", "ABC-123", "dl", "EFGH5678", "", ""}, "kx5-2", {nullptr, "EFGH5678", nullptr}},
        {"inner blank kept", {"wm", "ABCD 1234", "", "", "", ""}, "kx5", {"ABCD 1234", nullptr, nullptr}},
        {"underscore kept", {"", "", "", "", "alt", "AB_CD1234"}, "kx5-3", {nullptr, nullptr, "AB_CD1234"}},
        {"account without location", {"wm", "", "", "", "alt", "WXYZ9876"}, "kx5-3", {nullptr, nullptr, "WXYZ9876"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CredentialSheetModel model;
        model.setName(QStringLiteral("New"));
        for (int tab = 0; tab < 3; ++tab) {
            // Even indexes hold accounts and odd ones hold locations, so tab 1 reads fields[2] and
            // fields[3].
            model.setAccount(tab, QString::fromLatin1(c.fields[static_cast<size_t>(tab * 2)]));
            model.setLocation(tab, QString::fromLatin1(c.fields[static_cast<size_t>(tab * 2 + 1)]));
        }
        const CredentialSet set = model.buildSet();
        EXPECT_EQ(set.name, QStringLiteral("New"));
        EXPECT_EQ(set.selectedPipeline, QString::fromLatin1(c.expectedPipeline));
        const std::array<std::optional<QString>, 3> locations{set.kx5Location, set.kx52Location, set.kx53Location};
        for (size_t i = 0; i < 3; ++i) {
            const char *expected = c.expectedLocations[i];
            EXPECT_EQ(locations[i], expected ? std::optional<QString>(QString::fromLatin1(expected)) : std::nullopt)
                << "pipeline " << i;
        }
        // Accounts are taken as typed; an empty one is absent.
        const std::array<std::optional<QString>, 3> accounts{set.kx5Account, set.kx52Account, set.kx53Account};
        for (size_t i = 0; i < 3; ++i) {
            // Accounts are not trimmed: the typed text comes back unchanged, and only an empty one
            // becomes absent.
            const QString typed = QString::fromLatin1(c.fields[i * 2]);
            EXPECT_EQ(accounts[i], typed.isEmpty() ? std::nullopt : std::optional<QString>(typed));
        }
    }
}

TEST(CredentialSheetModel, SavingAnEditedSetKeepsItsPipelineAndDropsImportDetails)
{
    // importedSet selects "kx5-3", which is tab 2 and the tab cleared below.
    CredentialSheetModel model(importedSet());
    // Clear the selected pipeline's fields: the pipeline stays selected all the same.
    model.setAccount(2, QString());
    model.setLocation(2, QString());
    model.setName(QStringLiteral("Summer renamed"));
    const CredentialSet set = model.buildSet();
    // Clearing kx5-3's fields does not move the selection, unlike a new set, where an empty
    // pipeline is passed over.
    EXPECT_EQ(set.selectedPipeline, QStringLiteral("kx5-3"));
    EXPECT_FALSE(set.kx53Account.has_value());
    // Store number, date and last-read time are dropped even when an imported set is edited.
    EXPECT_FALSE(set.storeNumber.has_value());
    EXPECT_FALSE(set.date.has_value());
    EXPECT_FALSE(set.lastReadAt.has_value());
    EXPECT_EQ(set.name, QStringLiteral("Summer renamed"));
}

TEST(CredentialSheetModel, TestResultsGoToTheTabTheyWereStartedFrom)
{
    CredentialSheetModel model;
    model.setAccount(0, QStringLiteral("a"));
    model.setLocation(0, QStringLiteral("ABCD1234"));
    // beginTest records the tab it starts from along with that tab's fields. The result is later
    // routed by request.tab, not by the selection at that time.
    const CredentialSheetModel::TestRequest request = model.beginTest();
    EXPECT_EQ(request.tab, 0);
    EXPECT_EQ(request.account, QStringLiteral("a"));
    model.setSelectedTab(1);
    EXPECT_EQ(model.selectedTestStatus().state, State::idle);
    // The result goes to tab 0 although tab 1 is now selected. A failed result with no text shows
    // "Failed".
    model.finishTest(request.tab, {false, std::nullopt});
    EXPECT_EQ(model.testStatus(0), (CredentialSheetModel::TestStatus{State::failed, QStringLiteral("Failed")}));
    EXPECT_EQ(model.testStatus(1).state, State::idle);
    // A later result for the same tab replaces the earlier failure.
    model.finishTest(0, {true, std::nullopt});
    EXPECT_EQ(model.testStatus(0).state, State::passed);
}
