// The credential sets tab as a user drives it, over a real credential manager kept in memory.
#include "ConsoleTestHelpers.h"

#include "console/credentials/CredentialPipelineRow.h"
#include "console/credentials/CredentialSetsTab.h"
#include "console/credentials/CredentialSheet.h"
#include "console/kit/CardFrame.h"
#include "console/kit/SymbolLabel.h"

#include "credentials/CredentialStorage.h"

#include "support/Async.h"
#include "support/TestHome.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vigilex;
using test::child;
using SelectionMode = CredentialSetsTab::SelectionMode;

namespace {

// Builds a set from six nullable C strings taken in pairs, account then location, for the kx5,
// kx5-2 and kx5-3 pipelines. A null pointer leaves that field absent rather than empty, and the
// selected pipeline defaults to "kx5".
morvane::CredentialSet makeSet(const QString &name, std::array<const char *, 6> fields, const char *selected = "kx5")
{
    // Text is read as Latin-1, so callers pass plain ASCII here. A null pointer becomes
    // std::nullopt, which is distinct from an empty string.
    auto value = [](const char *text) {
        return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
    };
    morvane::CredentialSet set;
    set.name = name;
    set.kx5Account = value(fields[0]);
    set.kx5Location = value(fields[1]);
    set.kx52Account = value(fields[2]);
    set.kx52Location = value(fields[3]);
    set.kx53Account = value(fields[4]);
    set.kx53Location = value(fields[5]);
    set.selectedPipeline = QString::fromLatin1(selected);
    return set;
}

// A second pipeline with an account but no location.
morvane::CredentialSet halfSet()
{
    // With these fields, kx5 and kx5-3 have both an account and a location. kx5-2 holds only
    // "dl-account", which the single-mode tests treat as not configured.
    return makeSet(QStringLiteral("Summer"), {"studio", "AB-CD-1234", "dl-account", nullptr, "alt", "WXYZ9876"});
}

// Each test gets a fresh manager over in-memory storage, so sets added in one test never reach
// another. Each test seeds the manager, or leaves it empty, before it calls open.
class CredentialSetsTabTest : public ::testing::Test
{
protected:
    // The clock is declared before the manager, so it is built before the manager and destroyed
    // after it.
    morvane::SystemClock clock;
    std::unique_ptr<morvane::CredentialManager> manager =
        std::make_unique<morvane::CredentialManager>(std::make_shared<morvane::MemoryCredentialStorage>(), clock);
    // The window is declared after the manager, so the window is destroyed first. Tests reset it
    // before calling open again in the other selection mode.
    std::unique_ptr<QWidget> window;
    CredentialSetsTab *tab = nullptr;

    // Builds the tab over the shared manager and shows it. hasDesktopAccess and grant decide the
    // scan row, as the model table at the end lays out. A default-constructed grant means there is
    // no grant action.
    void open(SelectionMode mode, bool hasDesktopAccess = true, CredentialSetsTab::GrantDesktopAccess grant = {})
    {
        tab = new CredentialSetsTab(manager.get(), mode, hasDesktopAccess, std::move(grant));
        window = test::shownWindow(tab);
    }
    // Looks up the row by the object name "pipelineRow_" plus the pipeline id, for example
    // "pipelineRow_kx5-2". EXPECT is used rather than ASSERT because gtest's ASSERT macros only
    // compile in functions that return void.
    CredentialPipelineRow *row(const QString &setName, const char *pipeline) const
    {
        kit::CardFrame *section = tab->setSection(setName);
        EXPECT_NE(section, nullptr) << setName.toStdString();
        return child<CredentialPipelineRow>(section, QStringLiteral("pipelineRow_") + QString::fromLatin1(pipeline));
    }
    // Returns the row's visible text. For account "studio" and location "AB-CD-1234" on kx5 this
    // is "Watermark (KX5): studio / AB-CD-1234".
    QString rowText(const QString &setName, const char *pipeline) const
    {
        return child<QLabel>(row(setName, pipeline), QStringLiteral("pipelineLabel"))->text();
    }
    // Clicks one of a card's tool buttons by object name, such as "editButton" or "removeButton".
    void click(const QString &setName, const char *button) const
    {
        QTest::mouseClick(child<QToolButton>(tab->setSection(setName), QString::fromLatin1(button)), Qt::LeftButton);
    }
    // Dismisses the sheet with its Cancel button. The ASSERT inside only returns from this helper,
    // so the calling test keeps running after a failure here.
    void closeSheet() const
    {
        QTest::mouseClick(child<QPushButton>(tab->credentialSheet(), QStringLiteral("cancelButton")), Qt::LeftButton);
        ASSERT_FALSE(tab->isCredentialSheetShown());
    }
};

} // namespace

// The empty state is shown with no sets, hidden once a set exists, and shown again after that set
// is removed.
TEST_F(CredentialSetsTabTest, EmptyStateShowsOnlyWithoutSets)
{
    open(SelectionMode::single);
    // The same widget pointer is checked again after the upsert and the removal, so the tab has to
    // hide and show this widget rather than replace it.
    auto *empty = child<QWidget>(tab, QStringLiteral("emptyStateRow"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(child<QLabel>(empty, QStringLiteral("emptyStateLabel"))->text(),
              QStringLiteral("No credential sets. Add one manually or drop a credentials file on the Desktop, in "
                             "Documents, or in /Users/Shared/Morvane."));
    EXPECT_EQ(child<kit::SymbolLabel>(empty, QStringLiteral("emptyStateSymbol"))->symbolName(),
              QStringLiteral("doc.badge.plus"));

    // The set is added through the manager, not the tab, and the checks follow with no event loop
    // run in between. The open tab must therefore update straight away.
    manager->upsertSet(halfSet());
    EXPECT_FALSE(empty->isVisible());
    ASSERT_NE(tab->setSection(QStringLiteral("Summer")), nullptr);
    EXPECT_EQ(tab->setSection(QStringLiteral("Summer"))->title(), QStringLiteral("Summer"));

    // Remove deletes at once; the section goes and the empty state returns.
    click(QStringLiteral("Summer"), "removeButton");
    // There is no confirmation step: the single click already empties the manager.
    EXPECT_TRUE(manager->currentSets().isEmpty());
    EXPECT_EQ(tab->setSection(QStringLiteral("Summer")), nullptr);
    EXPECT_TRUE(empty->isVisible());
}

// One set is viewed in both modes. Single mode gives every pipeline a radio mark and dims the
// unconfigured one. Multi mode drops the marks and the mode label and tints a row that holds an
// account.
TEST_F(CredentialSetsTabTest, SingleModeShowsOnePipelineChoiceMultiModeShowsEveryFilledPipeline)
{
    manager->upsertSet(halfSet());
    open(SelectionMode::single);
    EXPECT_TRUE(child<QLabel>(tab, QStringLiteral("singleModeLabel"))->isVisible());
    EXPECT_EQ(rowText(QStringLiteral("Summer"), "kx5"), QStringLiteral("Watermark (KX5): studio / AB-CD-1234"));
    // kx5-2 has an account but no location, so single mode counts it as not configured. Its label
    // omits the account, and the row is drawn at opacity 0.6 without tint.
    EXPECT_EQ(rowText(QStringLiteral("Summer"), "kx5-2"), QStringLiteral("Digital Download (KX5-2): not configured"));
    CredentialPipelineRow *second = row(QStringLiteral("Summer"), "kx5-2");
    EXPECT_DOUBLE_EQ(second->row().opacity, 0.6);
    EXPECT_FALSE(second->row().tinted);
    // The filled mark follows selectedPipeline, which halfSet leaves at the default "kx5".
    EXPECT_EQ(child<kit::SymbolLabel>(row(QStringLiteral("Summer"), "kx5"), QStringLiteral("radioMark"))->symbolName(),
              QStringLiteral("circle.inset.filled"));
    EXPECT_EQ(child<kit::SymbolLabel>(second, QStringLiteral("radioMark"))->symbolName(), QStringLiteral("circle"));

    // The first window is dropped before a second tab is opened over the same manager.
    window.reset();
    open(SelectionMode::multi);
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("singleModeLabel")), nullptr);
    CredentialPipelineRow *multiSecond = row(QStringLiteral("Summer"), "kx5-2");
    // Multi mode prints whatever the pipeline holds, so the absent location leaves the text ending
    // in "/ ".
    EXPECT_EQ(child<QLabel>(multiSecond, QStringLiteral("pipelineLabel"))->text(),
              QStringLiteral("Digital Download (KX5-2): dl-account / "));
    EXPECT_TRUE(multiSecond->row().tinted);
    // Both colours go through rgb(), which reports alpha as opaque, so only the colour channels
    // are compared.
    EXPECT_EQ(multiSecond->markColor().rgb(), kit::color(kit::SystemColor::green).rgb());
    // findChild returns nullptr when nothing matches, which is what this check needs. child is
    // used where the widget has to exist.
    EXPECT_EQ(multiSecond->findChild<kit::SymbolLabel *>(QStringLiteral("radioMark")), nullptr);
}

TEST_F(CredentialSetsTabTest, TappingARowSelectsOnlyConfiguredPipelines)
{
    manager->upsertSet(halfSet());
    QStringList audited;
    // Only event names are recorded. The test then checks that a refused tap logs nothing and an
    // accepted one logs exactly one event.
    manager->setAuditLogger([&](const QString &event, const QString &) { audited << event; });
    open(SelectionMode::single);

    // Not configured: nothing happens.
    QTest::mouseClick(row(QStringLiteral("Summer"), "kx5-2"), Qt::LeftButton);
    // kx5-2 lacks a location, so the selection stays on "kx5" and nothing is audited.
    EXPECT_EQ(manager->currentSets().first().selectedPipeline, QStringLiteral("kx5"));
    EXPECT_TRUE(audited.isEmpty());

    // Configured: a tap anywhere on the row, its label included, selects it; the radio mark moves.
    CredentialPipelineRow *third = row(QStringLiteral("Summer"), "kx5-3");
    // The click lands on the label, a child of the row, to show that the row still takes the tap.
    QTest::mouseClick(child<QLabel>(third, QStringLiteral("pipelineLabel")), Qt::LeftButton);
    // The change reaches the manager's only set, not just the row on screen.
    EXPECT_EQ(manager->currentSets().first().selectedPipeline, QStringLiteral("kx5-3"));
    EXPECT_EQ(audited, QStringList{QStringLiteral("credentialActiveSetChanged")});
    EXPECT_EQ(
        child<kit::SymbolLabel>(row(QStringLiteral("Summer"), "kx5-3"), QStringLiteral("radioMark"))->symbolName(),
        QStringLiteral("circle.inset.filled"));
    EXPECT_EQ(child<kit::SymbolLabel>(row(QStringLiteral("Summer"), "kx5"), QStringLiteral("radioMark"))->symbolName(),
              QStringLiteral("circle"));

    // Multi mode rows take no tap.
    window.reset();
    // The "kx5-3" chosen above is still stored in the manager, so the new tab starts from it. A
    // multi-mode tap must leave it unchanged.
    open(SelectionMode::multi);
    QTest::mouseClick(row(QStringLiteral("Summer"), "kx5"), Qt::LeftButton);
    EXPECT_EQ(manager->currentSets().first().selectedPipeline, QStringLiteral("kx5-3"));
}

// A selected pipeline with no fields still gets the filled mark, but it stays dimmed and untinted
// like any other unconfigured row.
TEST_F(CredentialSetsTabTest, SelectedPipelineThatIsNotConfiguredShowsTheFilledMarkInGray)
{
    // Only kx5 is filled, yet "kx5-3" is stored as selected. Tapping in the tab cannot produce
    // this state, since taps on unconfigured rows are ignored.
    manager->upsertSet(makeSet(QStringLiteral("S"), {"a", "ABCD1234", nullptr, nullptr, nullptr, nullptr}, "kx5-3"));
    open(SelectionMode::single);
    CredentialPipelineRow *third = row(QStringLiteral("S"), "kx5-3");
    EXPECT_EQ(child<kit::SymbolLabel>(third, QStringLiteral("radioMark"))->symbolName(),
              QStringLiteral("circle.inset.filled"));
    EXPECT_FALSE(third->row().tinted);
    EXPECT_DOUBLE_EQ(third->row().opacity, 0.6);
    EXPECT_EQ(child<kit::SymbolLabel>(row(QStringLiteral("S"), "kx5"), QStringLiteral("radioMark"))->symbolName(),
              QStringLiteral("circle"));
}

// After an Edit, pressing Add must open a blank sheet instead of one still holding the edited
// set's fields.
TEST_F(CredentialSetsTabTest, AddAfterEditOpensAnEmptySheet)
{
    manager->upsertSet(halfSet());
    open(SelectionMode::single);
    click(QStringLiteral("Summer"), "editButton");
    ASSERT_TRUE(tab->isCredentialSheetShown());
    EXPECT_EQ(child<QLineEdit>(tab->credentialSheet(), QStringLiteral("nameField"))->text(), QStringLiteral("Summer"));
    // editingCredential is an optional. The -> dereference depends on the Edit click having filled
    // it.
    EXPECT_EQ(tab->editingCredential()->name, QStringLiteral("Summer"));
    closeSheet();
    EXPECT_TRUE(tab->editingCredential().has_value()); // kept until the next Add or Edit

    // Add clears editingCredential and fills the sheet from nothing. The checks cover the title,
    // the name field and the account field.
    QTest::mouseClick(child<QPushButton>(tab, QStringLiteral("addCredentialSetButton")), Qt::LeftButton);
    ASSERT_TRUE(tab->isCredentialSheetShown());
    EXPECT_FALSE(tab->editingCredential().has_value());
    CredentialSheet *sheet = tab->credentialSheet();
    EXPECT_EQ(child<QLabel>(sheet, QStringLiteral("sheetTitle"))->text(), QStringLiteral("Add Credential Set"));
    EXPECT_EQ(child<QLineEdit>(sheet, QStringLiteral("nameField"))->text(), QString());
    EXPECT_EQ(child<QLineEdit>(sheet, QStringLiteral("accountField"))->text(), QString());
    closeSheet();
}

TEST_F(CredentialSetsTabTest, SavingARenamedSetKeepsTheOldSet)
{
    manager->upsertSet(halfSet());
    open(SelectionMode::single);
    click(QStringLiteral("Summer"), "editButton");
    CredentialSheet *sheet = tab->credentialSheet();
    // The name field is replaced wholesale with the new name before Save is clicked.
    test::retype(child<QLineEdit>(sheet, QStringLiteral("nameField")), QStringLiteral("Summer 2026"));
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("saveButton")), Qt::LeftButton);
    EXPECT_FALSE(tab->isCredentialSheetShown());

    // A set saved under a new name is added as a second set rather than replacing "Summer", and it
    // is listed after the old one.
    ASSERT_EQ(manager->currentSets().size(), 2);
    EXPECT_EQ(manager->currentSets().at(0).name, QStringLiteral("Summer"));
    EXPECT_EQ(manager->currentSets().at(1).name, QStringLiteral("Summer 2026"));
    // The second pipeline had no location: it stays not configured, its account kept.
    EXPECT_EQ(manager->currentSets().at(1).kx52Account, QStringLiteral("dl-account"));
    EXPECT_FALSE(manager->currentSets().at(1).kx52Location.has_value());
    // Both cards exist, so the tab follows the manager's list, which now holds two sets.
    EXPECT_NE(tab->setSection(QStringLiteral("Summer 2026")), nullptr);
    EXPECT_NE(tab->setSection(QStringLiteral("Summer")), nullptr);
}

// Without a grant action the button reads "Rescan" whatever the access flag says, and a click
// restarts the scanner.
TEST_F(CredentialSetsTabTest, RescanWithoutGrantActionRestartsTheScanner)
{
    // Clears the extra scan locations and makes the desktop provider return no URL, so the scanner
    // has no folder to look in.
    manager->setAdditionalScanLocations({});
    manager->setDesktopURLProvider([] { return std::optional<QUrl>(); });
    open(SelectionMode::single, false); // access "not granted" means nothing without a grant action
    auto *button = child<QPushButton>(tab, QStringLiteral("scanButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Rescan"));
    EXPECT_EQ(child<kit::SymbolLabel>(tab, QStringLiteral("scanSymbol"))->symbolName(),
              QStringLiteral("arrow.clockwise"));
    // The scanner is off until the click turns it on. The test stops it again itself before it
    // ends.
    EXPECT_FALSE(manager->isScannerRunning());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(manager->isScannerRunning());
    manager->stopScanner();
}

// HomeTest supplies `home`, a directory in which the test writes its own files.
class CredentialSetsTabDesktop : public test::HomeTest
{
protected:
    morvane::SystemClock clock;
};

// The grant is first refused, then given. Once access is granted, every Rescan asks again and runs
// a forced scan.
TEST_F(CredentialSetsTabDesktop, GrantAccessScansWithForceOnlyWhenGranted)
{
    // A local manager is used because this fixture does not have the first fixture's manager, and
    // this test needs a credentials file written under home.
    morvane::CredentialManager manager(std::make_shared<morvane::MemoryCredentialStorage>(), clock);
    const QString desktop = home.file(QStringLiteral("GrantedDesktop"));
    // The XML holds only a kx5 account and location and no name. The set is found below as "Gala",
    // the part of the file name after "credentials_".
    home.writeFile(QStringLiteral("GrantedDesktop/credentials_Gala.xml"),
                   "<credentials><kx5_account>gala</kx5_account><kx5_location>ABCD1234</kx5_location></credentials>");
    manager.setAdditionalScanLocations({});
    // The desktop URL points at the folder just written under home. The path is captured by value,
    // so the lambda owns its own copy.
    manager.setDesktopURLProvider([desktop] { return std::optional<QUrl>(QUrl::fromLocalFile(desktop)); });

    int asked = 0;
    bool grant = false;
    // The grant action counts its calls and answers with the current value of grant, which lets
    // the test refuse first and allow later.
    auto *tab = new CredentialSetsTab(&manager, SelectionMode::single, false, [&] {
        ++asked;
        return grant;
    });
    auto window = test::shownWindow(tab);
    auto *button = child<QPushButton>(tab, QStringLiteral("scanButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Grant Access"));
    EXPECT_EQ(child<QLabel>(tab, QStringLiteral("scanCaption"))->text(),
              QStringLiteral("Desktop access required to scan for credential files"));

    // A refused grant leaves access false, keeps the button title and imports nothing.
    QTest::mouseClick(button, Qt::LeftButton); // refused
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(tab->hasDesktopAccess());
    EXPECT_EQ(button->text(), QStringLiteral("Grant Access"));
    EXPECT_TRUE(manager.currentSets().isEmpty());

    grant = true;
    // The same button, once granted, scans the desktop folder at once and imports its one file.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(tab->hasDesktopAccess());
    EXPECT_EQ(button->text(), QStringLiteral("Rescan"));
    ASSERT_EQ(manager.currentSets().size(), 1);
    EXPECT_NE(tab->setSection(QStringLiteral("Gala")), nullptr);

    // With a grant action, Rescan is a forced scan: the unchanged file is imported again.
    QStringList audited;
    manager.setAuditLogger([&](const QString &event, const QString &) { audited << event; });
    // asked reaches 2 because, with a grant action present, a click calls it again before the
    // forced scan.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    // The file has not changed since the first import, yet one update is logged, which shows the
    // scan ignored that.
    EXPECT_EQ(audited, QStringList{QStringLiteral("credentialSetUpdated")});
    // A forced scan runs once and leaves no scanner running, unlike the restart path in the
    // previous test.
    EXPECT_FALSE(manager.isScannerRunning());
}

TEST(CredentialSetsTabModel, DesktopPromptOnlyWithAGrantActionAndNoAccess)
{
    using Action = CredentialSetsTabModel::ScanRow::Action;
    struct Case
    {
        bool grantAction;
        bool access;
        Action action;
        const char *button;
    };
    // The table covers all four combinations. Only a grant action with no access asks for access
    // and uses the orange symbol. Without a grant action, the access flag changes nothing.
    for (const Case &c :
         {Case{false, false, Action::restartScanner, "Rescan"}, Case{false, true, Action::restartScanner, "Rescan"},
          Case{true, false, Action::grantAccess, "Grant Access"}, Case{true, true, Action::forcedScan, "Rescan"}}) {
        const auto row = CredentialSetsTabModel::scanRow(c.grantAction, c.access);
        EXPECT_EQ(row.action, c.action);
        EXPECT_EQ(row.buttonTitle, QString::fromLatin1(c.button));
        EXPECT_EQ(row.orangeSymbol, c.action == Action::grantAccess);
    }
}
