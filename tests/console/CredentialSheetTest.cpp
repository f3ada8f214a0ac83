// The credential sheet as a user drives it: typing, the location check, Save, Cancel and the Test button
// against a partner service on loopback.
#include "ConsoleTestHelpers.h"
#include "PartnerStub.h"

#include "console/credentials/CredentialSheet.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolLabel.h"

#include "credentials/CredentialStorage.h"

#include "support/Async.h"
#include "support/TestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vigilex;
using test::child;
using State = CredentialSheetModel::TestStatus::State;

namespace {

// Hosts one sheet in a shown window. Every set the save callback receives is appended to saved,
// and the sheet is opened through kit::openSheet. The callback captures this, so the fixture must
// outlive the sheet.
struct SheetFixture
{
    // Declared before sheet so the parent window already exists when the constructor builds the
    // sheet. Being destroyed last, it is still alive when the destructor body deletes the sheet.
    std::unique_ptr<QWidget> window = test::shownWindow();
    // Every set handed to the save callback, in call order. An empty vector means Save never
    // reached the callback.
    std::vector<morvane::CredentialSet> saved;
    // Turns null once the sheet is deleted, which happens on close (see
    // ClosingWhileATestRunsIsSafe). The tests therefore check f.sheet before touching it.
    QPointer<CredentialSheet> sheet;

    explicit SheetFixture(morvane::CredentialManager &manager, std::optional<morvane::CredentialSet> existing = {})
    {
        sheet = new CredentialSheet(
            std::move(existing), manager, [this](const morvane::CredentialSet &set) { saved.push_back(set); },
            window.get());
        kit::openSheet(sheet);
    }
    // Deletes a still-living sheet while saved and window are intact, so nothing the sheet does on
    // destruction can reach a half-destroyed fixture.
    ~SheetFixture()
    {
        if (sheet) {
            delete sheet.data();
        }
    }
    template<typename T> T *get(const char *name) const { return child<T>(sheet.data(), QString::fromLatin1(name)); }
    // Types an account and a location into the selected tab's fields.
    void typePair(const QString &account, const QString &location) const
    {
        QTest::keyClicks(get<QLineEdit>("accountField"), account);
        QTest::keyClicks(get<QLineEdit>("locationField"), location);
    }
    // Tabs are buttons named by index, so tab 1 clicks the child named "segment1".
    void selectTab(int tab) const
    {
        QTest::mouseClick(get<QPushButton>(qPrintable(QStringLiteral("segment%1").arg(tab))), Qt::LeftButton);
    }
};

// A manager kept in memory, with a real clock of its own; with a partner stub, its tests go there.
std::shared_ptr<morvane::CredentialManager> memoryManager(const test::PartnerStub *partner = nullptr)
{
    // Keeps the clock in the same allocation as the manager that is built with it, so neither can
    // outlive the other.
    struct Owned
    {
        morvane::SystemClock clock;
        morvane::CredentialManager manager{std::make_shared<morvane::MemoryCredentialStorage>(), clock};
    };
    auto owned = std::make_shared<Owned>();
    // The aliasing constructor shares ownership of the whole Owned block while pointing at its
    // manager. Any copy of the returned pointer therefore keeps the clock and the memory storage
    // alive too.
    std::shared_ptr<morvane::CredentialManager> manager(owned, &owned->manager);
    if (partner) {
        // EXPECT rather than ASSERT: gtest's fatal assertions only work in functions returning
        // void, and this one returns the manager.
        EXPECT_TRUE(manager->setPartnerUploadOrigin(partner->origin()));
    }
    return manager;
}

} // namespace

// Save is disabled until the name has text, and typing one name is enough to enable it.
TEST(CredentialSheet, OpensWindowModalAndAddsASetFromWhatWasTyped)
{
    auto manager = memoryManager();
    SheetFixture f(*manager);
    ASSERT_TRUE(f.sheet->isVisible());
    EXPECT_EQ(f.sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(f.get<QLabel>("sheetTitle")->text(), QStringLiteral("Add Credential Set"));

    auto *save = f.get<QPushButton>("saveButton");
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(f.get<QLineEdit>("nameField"), QStringLiteral("Winter Gala 2026"));
    EXPECT_TRUE(save->isEnabled());

    // Only the second pipeline is filled in, its code with blanks around it.
    f.selectTab(1);
    // Tab 1 feeds the kx52 fields, and the blanks around the location are trimmed on save: "
    // EF-GH-5678 " is stored as "EF-GH-5678". The untouched first tab leaves kx5Account unset, and
    // selectedPipeline becomes "kx5-2".
    f.typePair(QStringLiteral("gala-dl"), QStringLiteral(" EF-GH-5678 "));
    // Return presses Save.
    QTest::keyClick(f.get<QLineEdit>("locationField"), Qt::Key_Return);

    ASSERT_EQ(f.saved.size(), 1u);
    const morvane::CredentialSet &set = f.saved.front();
    EXPECT_EQ(set.name, QStringLiteral("Winter Gala 2026"));
    EXPECT_EQ(set.kx52Account, QStringLiteral("gala-dl"));
    EXPECT_EQ(set.kx52Location, QStringLiteral("EF-GH-5678"));
    EXPECT_FALSE(set.kx5Account.has_value());
    EXPECT_EQ(set.selectedPipeline, QStringLiteral("kx5-2"));
    // Accepts either outcome of closing: the sheet deleted (null QPointer) or merely hidden.
    EXPECT_TRUE(!f.sheet || !f.sheet->isVisible());
}

// The location message is advisory only: Test and Save stay enabled while it shows, and the typed
// text is never rewritten.
TEST(CredentialSheet, LocationCheckFollowsTypingWithoutBlockingTestOrSave)
{
    auto manager = memoryManager();
    SheetFixture f(*manager);
    auto *location = f.get<QLineEdit>("locationField");
    auto *message = f.get<QLabel>("locationMessage");
    QTest::keyClicks(f.get<QLineEdit>("nameField"), QStringLiteral("N"));
    QTest::keyClicks(f.get<QLineEdit>("accountField"), QStringLiteral("acct"));
    EXPECT_FALSE(message->isVisible());
    struct Case
    {
        const char *typed;
        const char *shown; // nullptr: hidden
    };
    // "ABC-123" is too short and gets the length message. "ABCD 123" has eight characters but a
    // space, so it gets the character message. "ABCD-1234" has nine characters yet shows nothing,
    // so the length rule is not a plain character count. An empty field hides the message.
    for (const Case &c : {Case{"ABC-123", "Must be 8 characters"}, Case{"ABCD 123", "Letters, numbers, hyphens only"},
                          Case{"ABCD-1234", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.typed);
        test::retype(location, QString::fromLatin1(c.typed));
        EXPECT_EQ(message->isVisible(), c.shown != nullptr);
        if (c.shown) {
            EXPECT_EQ(message->text(), QString::fromLatin1(c.shown));
            EXPECT_TRUE(f.get<QPushButton>("testButton")->isEnabled());
            EXPECT_TRUE(f.get<QPushButton>("saveButton")->isEnabled());
        }
        EXPECT_EQ(location->text(), QString::fromLatin1(c.typed)); // the field itself is never altered
    }
    // Test needs some location, though not a valid one; the empty value left by the last case
    // disables it.
    EXPECT_FALSE(f.get<QPushButton>("testButton")->isEnabled()); // empty location
}

// The set's selectedPipeline is "kx5-3", yet the sheet still opens on tab 0 with empty fields. Its
// kx53 values only appear after switching to tab 2.
TEST(CredentialSheet, EditingShowsTheSetOnTheFirstTabAndCancelSavesNothing)
{
    morvane::CredentialSet set;
    set.name = QStringLiteral("Summer");
    set.kx53Account = QStringLiteral("alt");
    set.kx53Location = QStringLiteral("WXYZ9876");
    set.selectedPipeline = QStringLiteral("kx5-3");
    auto manager = memoryManager();
    SheetFixture f(*manager, set);
    EXPECT_EQ(f.get<QLabel>("sheetTitle")->text(), QStringLiteral("Edit Credential Set"));
    EXPECT_EQ(f.get<QLineEdit>("nameField")->text(), QStringLiteral("Summer"));
    EXPECT_TRUE(f.get<QPushButton>("segment0")->isChecked());
    EXPECT_EQ(f.get<QLineEdit>("accountField")->text(), QString());
    f.selectTab(2);
    EXPECT_EQ(f.get<QLineEdit>("accountField")->text(), QStringLiteral("alt"));
    EXPECT_EQ(f.get<QLineEdit>("locationField")->text(), QStringLiteral("WXYZ9876"));
    // Cancel closes the sheet without calling the save callback.
    QTest::mouseClick(f.get<QPushButton>("cancelButton"), Qt::LeftButton);
    EXPECT_TRUE(f.saved.empty());
    EXPECT_TRUE(!f.sheet || !f.sheet->isVisible());
}

TEST(CredentialSheet, TestResultLandsOnTheTabItWasStartedFrom)
{
    test::PartnerStub partner;
    auto manager = memoryManager(&partner);
    SheetFixture f(*manager);
    // The ampersand shows that the account is escaped into the request body: "a&b" arrives as
    // "a&amp;b".
    f.typePair(QStringLiteral("a&b"), QStringLiteral("ABCD1234"));
    auto *status = f.get<QLabel>("testStatusLabel");
    auto *symbol = f.get<kit::SymbolLabel>("testStatusSymbol");

    QTest::mouseClick(f.get<QPushButton>("testButton"), Qt::LeftButton);
    EXPECT_EQ(status->text(), QStringLiteral("Testing..."));
    EXPECT_TRUE(f.get<QProgressBar>("testProgress")->isVisible());

    // Switch to the second tab before the answer arrives.
    f.selectTab(1);
    EXPECT_FALSE(status->isVisible());
    // Spins the event loop until the stub holds the whole request. Only then can answer(0, ...)
    // reply to it.
    ASSERT_TRUE(test::waitUntil([&] { return partner.completeRequests() == 1; }));
    EXPECT_TRUE(partner.request(0).contains("a&amp;b")); // the account as typed on the first tab
    partner.answer(0, "<Result>OK</Result>");
    // testStatus takes a tab index, so tab 0's result is stored there even while tab 1 is on
    // screen.
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->model().testStatus(0).state == State::passed; }));

    EXPECT_EQ(f.sheet->model().testStatus(1).state, State::idle);
    EXPECT_FALSE(status->isVisible()); // the second tab shows no status
    f.selectTab(0);
    EXPECT_EQ(status->text(), QStringLiteral("Valid"));
    EXPECT_TRUE(symbol->isVisible());
    EXPECT_EQ(symbol->symbolName(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(f.get<QProgressBar>("testProgress")->isVisible());
}

// Two clicks send two requests. Answering the second first yields failed; the first's later reply
// then overrides it with passed. The result that arrives last wins, not the test started last.
TEST(CredentialSheet, OfTwoTestsOfOneTabTheOneThatFinishesLastDecides)
{
    test::PartnerStub partner;
    auto manager = memoryManager(&partner);
    SheetFixture f(*manager);
    f.typePair(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
    QTest::mouseClick(f.get<QPushButton>("testButton"), Qt::LeftButton);
    QTest::mouseClick(f.get<QPushButton>("testButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return partner.completeRequests() == 2; }));
    auto *status = f.get<QLabel>("testStatusLabel");

    // An XML error body maps to "Invalid credentials" with the cross symbol.
    partner.answer(1, "<?xml version=\"1.0\"?><error>ACCESS DENIED</error>");
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->model().testStatus(0).state == State::failed; }));
    EXPECT_EQ(status->text(), QStringLiteral("Invalid credentials"));
    EXPECT_EQ(f.get<kit::SymbolLabel>("testStatusSymbol")->symbolName(), QStringLiteral("xmark.circle.fill"));

    partner.answer(0, "<result>ok</result>");
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->model().testStatus(0).state == State::passed; }));
    EXPECT_EQ(status->text(), QStringLiteral("Valid"));
}

// HomeTest supplies the home directory; the clock outlives every manager a test makes from it.
class CredentialSheetOverStoredSettings : public test::HomeTest
{
protected:
    morvane::SystemClock clock;
};

// A second manager over the same JSON file reads the partner origin that the first one stored.
TEST_F(CredentialSheetOverStoredSettings, TestsWithThePartnerSettingsStoredBeforeItsManagerWasMade)
{
    test::PartnerStub partner;
    const auto storage =
        std::make_shared<morvane::JsonFileCredentialStorage>(home.file(QStringLiteral("store/credentials.json")));
    {
        morvane::CredentialManager settings(storage, clock);
        ASSERT_TRUE(settings.setPartnerUploadOrigin(partner.origin()));
    }
    morvane::CredentialManager manager(storage, clock);
    SheetFixture f(manager);
    f.typePair(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
    QTest::mouseClick(f.get<QPushButton>("testButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return partner.completeRequests() == 1; }));
    // A body that is not XML at all ends as failed with "Unexpected response".
    partner.answer(0, "hello");
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet->model().testStatus(0).state == State::failed; }));
    EXPECT_EQ(f.get<QLabel>("testStatusLabel")->text(), QStringLiteral("Unexpected response"));
}

TEST(CredentialSheet, ClosingWhileATestRunsIsSafe)
{
    test::PartnerStub partner;
    auto manager = memoryManager(&partner);
    QStringList audited;
    // Records event names so the test can tell when the manager has processed a result no sheet is
    // left to show.
    manager->setAuditLogger([&](const QString &event, const QString &) { audited << event; });
    SheetFixture f(*manager);
    f.typePair(QStringLiteral("acct"), QStringLiteral("ABCD1234"));
    QTest::mouseClick(f.get<QPushButton>("testButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return partner.completeRequests() == 1; }));
    QTest::mouseClick(f.get<QPushButton>("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return f.sheet.isNull(); })); // deleted on close
    // The result arrives after the sheet is gone; nothing may touch it.
    partner.answer(0, "<result/>");
    // The "credentialSetTested" audit event proves the late reply went through the manager after
    // the sheet was deleted.
    ASSERT_TRUE(test::waitUntil([&] { return audited.contains(QStringLiteral("credentialSetTested")); }));
    // Delivers any events still queued from that reply before the final check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.saved.empty());
}
