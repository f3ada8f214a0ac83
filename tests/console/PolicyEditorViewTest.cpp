// The policy editor form on screen (offscreen): cards come and go with their rules, text fields commit when
// editing finishes, the pin sheet is a window-modal sheet, the form is read-only while policies are locked,
// and an edit made in the form goes the whole way to the library file, the engine and the fleet server.

#include "console/policy/PolicyEditorView.h"
#include "agent/enforcement/PolicyEngine.h"
#include "console/kit/CardFrame.h"
#include "console/policy/PolicyEditorRules.h"
#include "console/policy/PolicyFormParts.h"
#include "console/policy/PolicyManagerModel.h"
#include "console/policy/PolicyManagerView.h"
#include "console/roster/AppSearchSelector.h"
#include "console/roster/KnownAppCatalogue.h"
#include "core/AppLock.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using namespace policyeditor;

class PolicyEditorViewTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(port, 0);
        views.pair(server);
    }
    void TearDown() override { views.agent.keychain.remove(AppLock::rawValue(AppLock::LockScope::policy)); }

    // An editor over a new policy in a shown window; saves are counted and kept.
    PolicyEditorView *showEditor(DevicePolicy policy = {}, std::vector<RosterMachine> knownMachines = {})
    {
        auto *editor = new PolicyEditorView(PolicyEditorTools::of(views.environment()),
                                            PolicyEditorInputs{std::move(policy), std::move(knownMachines),
                                                               [this](const DevicePolicy &p) { saved.push_back(p); }});
        window = test::shownWindow(editor);
        return editor;
    }
    template<typename T> QList<T *> all(QWidget *in, const char *name)
    {
        test::settle();
        QList<T *> found;
        for (T *widget : in->findChildren<T *>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(window.get())) {
                found << widget;
            }
        }
        return found;
    }
    template<typename T> T *one(QWidget *in, const char *name)
    {
        const QList<T *> found = all<T>(in, name);
        EXPECT_EQ(found.size(), 1) << name;
        return found.isEmpty() ? nullptr : found.front();
    }
    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        test::settle();
    }

    FleetDevServer server;
    int port = server.start();
    test::ViewHarness views{home.path(), server.baseUrl()};
    std::unique_ptr<QWidget> window;
    std::vector<DevicePolicy> saved;
};

TEST_F(PolicyEditorViewTest, RulesAndWindowsComeAndGoAndTextCommitsWhenEditingFinishes)
{
    PolicyEditorView *editor = showEditor();
    QWidget *keepAlive = test::child<QWidget>(editor, QStringLiteral("keepAliveSection"));
    EXPECT_EQ(one<QLabel>(keepAlive, "noKeepAliveRules")->text(), noKeepAliveRules);

    click(one<QPushButton>(keepAlive, "addKeepAliveRule"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(all<QLabel>(keepAlive, "noKeepAliveRules").isEmpty());
    ASSERT_EQ(all<kit::CardFrame>(keepAlive, "keepAliveRule").size(), 1);
    EXPECT_EQ(one<QLineEdit>(keepAlive, "keepAliveName")->text(), QStringLiteral("Keep Alive Rule"));
    EXPECT_EQ(one<QLabel>(keepAlive, "alwaysActive")->text(), alwaysActive);

    click(one<QToolButton>(keepAlive, "addWindow"));
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_TRUE(all<QLabel>(keepAlive, "alwaysActive").isEmpty());
    EXPECT_EQ(one<QTimeEdit>(keepAlive, "windowStart")->time(), QTime(9, 0));
    EXPECT_EQ(one<QTimeEdit>(keepAlive, "windowEnd")->time(), QTime(17, 0));

    // A picked time is written once the picker's editing finishes.
    QTimeEdit *end = one<QTimeEdit>(keepAlive, "windowEnd");
    end->setTime(QTime(7, 15));
    EXPECT_EQ(saved.size(), 2u);
    Q_EMIT end->editingFinished();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved.back().keepAliveRules.front().windows.front().endHour, 7);
    EXPECT_EQ(saved.back().keepAliveRules.front().windows.front().endMinute, 15);

    // Typing a name saves nothing per keystroke; finishing the edit saves once.
    QLineEdit *name = one<QLineEdit>(keepAlive, "keepAliveName");
    test::retype(name, QStringLiteral("Kiosk apps"));
    EXPECT_EQ(saved.size(), 3u);
    Q_EMIT name->editingFinished();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.back().keepAliveRules.front().name, QStringLiteral("Kiosk apps"));
    EXPECT_EQ(one<QToolButton>(keepAlive, "deleteKeepAliveRule")->accessibleName(),
              QStringLiteral("Delete Kiosk apps"));
    Q_EMIT name->editingFinished();
    EXPECT_EQ(saved.size(), 4u) << "the same text is not saved twice";

    // Typing that pauses for a second on the clock saves once, without the edit finishing; so does a picked
    // time.
    QTest::keyClicks(name, QStringLiteral(" A"));
    views.agent.clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(saved.size(), 4u);
    QTest::keyClick(name, Qt::Key_B);
    views.agent.clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(saved.size(), 4u) << "each key starts the second again";
    views.agent.clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved.back().keepAliveRules.front().name, QStringLiteral("Kiosk apps Ab"));
    Q_EMIT name->editingFinished();
    EXPECT_EQ(saved.size(), 5u);
    end->setTime(QTime(7, 45));
    views.agent.clock.advance(policyform::idleCommit);
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved.back().keepAliveRules.front().windows.front().endMinute, 45);

    click(one<QToolButton>(keepAlive, "deleteWindow"));
    EXPECT_EQ(saved.size(), 7u);
    EXPECT_EQ(one<QLabel>(keepAlive, "alwaysActive")->text(), alwaysActive);
    click(one<QToolButton>(keepAlive, "deleteKeepAliveRule"));
    EXPECT_EQ(saved.size(), 8u);
    EXPECT_TRUE(saved.back().keepAliveRules.empty());
    EXPECT_EQ(one<QLabel>(keepAlive, "noKeepAliveRules")->text(), noKeepAliveRules);

    // A clean-up rule: the folder warning follows the typing at once; the live line follows "Preview only".
    QWidget *cleanup = test::child<QWidget>(editor, QStringLiteral("cleanupSection"));
    click(one<QPushButton>(cleanup, "addRetentionRule"));
    EXPECT_EQ(one<QLabel>(cleanup, "cleanupExplanation")->text(), cleanupExplanation);
    EXPECT_EQ(one<QLineEdit>(cleanup, "retentionAmount")->text(), QStringLiteral("3"));
    EXPECT_EQ(one<QComboBox>(cleanup, "retentionUnit")->currentText(), QStringLiteral("Days"));
    EXPECT_EQ(one<QLabel>(cleanup, "modeLine")->text(), previewLine);
    QLineEdit *folder = one<QLineEdit>(cleanup, "retentionFolder");
    const std::size_t before = saved.size();
    test::retype(folder, views.agent.context.paths.home + QStringLiteral("/Library"));
    EXPECT_EQ(one<QLabel>(cleanup, "folderWarningText")->text(),
              QStringLiteral("That folder is too broad to clean safely. Choose a specific folder instead."));
    test::retype(folder, QStringLiteral("/tmp/exports"));
    EXPECT_TRUE(all<QLabel>(cleanup, "folderWarningText").isEmpty());
    EXPECT_EQ(saved.size(), before) << "no save while typing";
    Q_EMIT folder->editingFinished();
    EXPECT_EQ(saved.back().retentionRules.front().folderPath, QStringLiteral("/tmp/exports"));
    test::retype(one<QLineEdit>(cleanup, "retentionAmount"), QStringLiteral("2"));
    Q_EMIT one<QLineEdit>(cleanup, "retentionAmount")->editingFinished();
    test::settle();
    EXPECT_EQ(saved.back().retentionRules.front().maxAgeHours, 48);
    click(one<QCheckBox>(cleanup, "dryRun"));
    EXPECT_EQ(one<QLabel>(cleanup, "modeLineText")->text(), liveLine(QStringLiteral("2 days")));

    // The memory field refuses 0 with an orange hint and stores nothing.
    QWidget *restarts = test::child<QWidget>(editor, QStringLiteral("appRestartSection"));
    click(one<QPushButton>(restarts, "addAppRestartRule"));
    const std::size_t afterRule = saved.size();
    QLineEdit *memory = one<QLineEdit>(restarts, "memoryLimit");
    test::retype(memory, QStringLiteral("0"));
    Q_EMIT memory->editingFinished();
    EXPECT_EQ(saved.size(), afterRule);
    EXPECT_EQ(one<QLabel>(restarts, "memoryWarningText")->text(),
              QStringLiteral("The memory limit must be above 0 MB. Leave it empty for no limit."));
    EXPECT_EQ(one<QLabel>(restarts, "noMemoryLimit")->text(), noMemoryLimit);
    test::retype(memory, QStringLiteral("512"));
    Q_EMIT memory->editingFinished();
    EXPECT_EQ(saved.back().appRestartRules.front().maxMemoryMB, 512);
    EXPECT_TRUE(all<QLabel>(restarts, "memoryWarningText").isEmpty());
    EXPECT_TRUE(all<QLabel>(restarts, "noMemoryLimit").isEmpty());
}

TEST_F(PolicyEditorViewTest, ThePinSheetOpensWindowModalAndStoresTheExactText)
{
    PolicyEditorView *editor = showEditor();
    QWidget *updates = test::child<QWidget>(editor, QStringLiteral("updatesSection"));
    EXPECT_EQ(one<QLabel>(updates, "noPins")->text(), noPins);
    click(one<QToolButton>(updates, "addPin"));
    QPointer<QDialog> sheet = test::child<QDialog>(editor, QStringLiteral("versionPinSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(saved.empty()) << "opening the sheet saves nothing";

    auto *app = test::child<QComboBox>(sheet, QStringLiteral("pinApp"));
    auto *version = test::child<QLineEdit>(sheet, QStringLiteral("pinVersion"));
    auto *confirm = test::child<QPushButton>(sheet, QStringLiteral("confirmPin"));
    EXPECT_EQ(app->itemText(0), selectAnApp);
    EXPECT_FALSE(confirm->isEnabled());
    app->setCurrentIndex(1);
    const QString bundleId = app->currentData().toString();
    test::retype(version, QStringLiteral("   "));
    EXPECT_FALSE(confirm->isEnabled()) << "a version of blanks is refused";
    test::retype(version, QStringLiteral(" v4.2.1 beta"));
    EXPECT_TRUE(confirm->isEnabled());
    click(confirm);
    test::settle();
    EXPECT_FALSE(sheet && sheet->isVisible());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back().updatePolicy.pinnedVersions.value(bundleId), QStringLiteral(" v4.2.1 beta"));
    EXPECT_EQ(one<QLabel>(updates, "pinVersion")->text(), QStringLiteral("Pinned to v v4.2.1 beta"));
    EXPECT_EQ(one<QLabel>(updates, "pinApp")->text(), KnownAppCatalogue::lastIdentifierPart(bundleId));

    // The sheet no longer offers the pinned app; removing the pin saves once.
    click(one<QToolButton>(updates, "addPin"));
    auto *again = test::child<QDialog>(editor, QStringLiteral("versionPinSheet"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::child<QComboBox>(again, QStringLiteral("pinApp"))->findData(bundleId), -1);
    click(test::child<QPushButton>(again, QStringLiteral("cancelButton")));
    EXPECT_EQ(saved.size(), 1u);
    click(one<QToolButton>(updates, "removePin"));
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved.back().updatePolicy.pinnedVersions.isEmpty());

    // "Automatic" shows the window pickers; equal hours are warned about.
    click(test::child<QPushButton>(updates, QStringLiteral("segment1")));
    auto *start = one<QComboBox>(updates, "windowStartHour");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->currentText(), hourLabel(1));
    Q_EMIT start->activated(5);
    test::settle();
    EXPECT_EQ(saved.back().updatePolicy.windowStart, 5);
    EXPECT_EQ(one<QLabel>(updates, "updateWindowWarningText")->text(), equalWindowHours);
}

TEST_F(PolicyEditorViewTest, EditsReachTheLibraryTheEngineAndTheServerAndStopWhilePoliciesAreLocked)
{
    auto *manager = new PolicyManagerView(views.environment());
    window = test::shownWindow(manager);
    click(test::child<QPushButton>(manager, QStringLiteral("newPolicy")));
    auto *editor = manager->editor();
    ASSERT_NE(editor, nullptr);

    QLineEdit *name = test::child<QLineEdit>(editor, QStringLiteral("policyName"));
    test::retype(name, QStringLiteral("Front Desk"));
    Q_EMIT name->editingFinished();
    click(test::child<QPushButton>(editor, QStringLiteral("addThisComputer")));
    click(test::child<QPushButton>(editor, QStringLiteral("addRetentionRule")));
    click(test::child<QPushButton>(editor, QStringLiteral("addShare")));
    QLineEdit *address = test::child<QLineEdit>(editor, QStringLiteral("shareAddress"));
    test::retype(address, QStringLiteral("smb://desk:hunter2@nas/photos"));
    EXPECT_EQ(test::child<QLabel>(editor, QStringLiteral("addressWarningText"))->text(), addressPassword);
    Q_EMIT address->editingFinished();
    EXPECT_EQ(address->text(), QStringLiteral("smb://desk@nas/photos"));

    // The library file and the engine's active policy (this computer is assigned).
    const std::vector<DevicePolicy> library = views.policyEngine.loadPolicies();
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library.front().name, QStringLiteral("Front Desk"));
    EXPECT_EQ(library.front().assignedSerials, QStringList{views.agent.context.serial});
    EXPECT_EQ(library.front().retentionRules.size(), 1u);
    EXPECT_EQ(library.front().monitoredShares.front().address, QStringLiteral("smb://desk@nas/photos"));
    ASSERT_TRUE(views.policyEngine.activePolicy().has_value());
    EXPECT_EQ(views.policyEngine.activePolicy()->id, library.front().id);
    EXPECT_EQ(views.policyEngine.activePolicy()->retentionRules.size(), 1u);

    // Deploy: the server holds it; a password written into the file by hand never leaves.
    std::vector<DevicePolicy> handEdited = library;
    handEdited.front().monitoredShares.front().address = QStringLiteral("smb://desk:hunter2@nas/photos");
    ASSERT_TRUE(views.policyEngine.savePolicies(handEdited));
    manager->model().loadPolicies();
    click(test::child<QPushButton>(manager, QStringLiteral("deployPolicies")));
    ASSERT_TRUE(test::waitUntil([&] { return !manager->model().isSyncing() && !views.policyEngine.hasFleetWork(); }));
    const QJsonArray onServer = server.policies();
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer.at(0).toObject().value(QLatin1String("name")).toString(), QStringLiteral("Front Desk"));
    EXPECT_FALSE(QJsonDocument(onServer).toJson().contains("hunter2"));

    // Locked policies: the form is read-only and nothing more is written.
    ASSERT_TRUE(views.agent.keychain.save(AppLock::hashPassword(QStringLiteral("desk-pw")),
                                          AppLock::rawValue(AppLock::LockScope::policy)));
    views.appLock.setPolicyLocked(true);
    test::settle();
    editor = manager->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(test::child<QLineEdit>(editor, QStringLiteral("policyName"))->isEnabled());
    EXPECT_FALSE(test::child<QPushButton>(editor, QStringLiteral("addRetentionRule"))->isEnabled());
    EXPECT_EQ(views.policyEngine.loadPolicies().front().name, QStringLiteral("Front Desk"));
}

// A 180-character machine name, with markup characters that must be shown as typed.
QString longMachineName()
{
    QString name = QStringLiteral("<b>Stage & Screen</b>");
    while (name.size() < 180) {
        name += QStringLiteral(" Front of House Playback");
    }
    name.truncate(179);
    return name + QLatin1Char('X');
}

// The texts a chip shows: its labels' and its buttons'.
QStringList machineChipTexts(QWidget *chip)
{
    QStringList shown;
    QList<QWidget *> parts = chip->findChildren<QWidget *>();
    parts.prepend(chip);
    for (QWidget *part : parts) {
        if (auto *label = qobject_cast<QLabel *>(part); label && label->isVisibleTo(chip)) {
            shown << label->text();
        }
        if (auto *button = qobject_cast<QAbstractButton *>(part); button && !button->text().isEmpty()) {
            shown << button->text();
        }
    }
    return shown;
}

// A chip that shortens `whole` ("…" at its end) and keeps it whole in a tool tip and an accessible text.
void expectShortenedButWholeInItsTips(QWidget *chip, const QString &whole)
{
    const QStringList shown = machineChipTexts(chip);
    EXPECT_FALSE(shown.join(QLatin1Char('\n')).contains(whole)) << "the whole text is shown";
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString &text) {
        return text.endsWith(QChar(0x2026)) && whole.startsWith(text.chopped(1));
    })) << shown.join(QLatin1Char('|')).toStdString();
    QList<QWidget *> parts = chip->findChildren<QWidget *>();
    parts.prepend(chip);
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](QWidget *part) {
        return test::shownToolTip(part->toolTip()) == whole;
    })) << "no tool tip with the whole text";
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](QWidget *part) {
        return part->accessibleName().contains(whole);
    })) << "no accessible text with the whole text";
}

TEST_F(PolicyEditorViewTest, ALongMachineNameIsShortenedInItsChipsAndTheFormNeverScrollsSideways)
{
    const QString name = longMachineName();
    ASSERT_EQ(name.size(), 180);
    DevicePolicy policy;
    policy.assignedSerials = {QStringLiteral("C02BOOTH")};
    PolicyEditorView *editor =
        showEditor(policy, {RosterMachine{QStringLiteral("C02BOOTH"), QStringLiteral("Booth"), {}, {}, {}, {}},
                            RosterMachine{QStringLiteral("SER-LONG"), name, {}, {}, {}, {}}});
    window->resize(900, 720);
    editor->resize(window->size());
    test::settle();

    // The chip offered under "Available Machines", then the chip of the machine once assigned.
    const std::pair<const char *, QString> chips[] = {{"availableMachine", QStringLiteral("Assign ") + name},
                                                      {"assignedChip", QStringLiteral("SER-LONG")}};
    for (const auto &[chipName, accessibleName] : chips) {
        SCOPED_TRACE(chipName);
        QWidget *machines = test::child<QWidget>(editor, QStringLiteral("machinesSection"));
        QWidget *chip = nullptr;
        for (QWidget *candidate : all<QWidget>(machines, chipName)) {
            if (candidate->accessibleName() == accessibleName) {
                chip = candidate;
            }
        }
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0) << "the form scrolls sideways";
        const QRect frame(chip->mapTo(editor->viewport(), QPoint()), chip->size());
        EXPECT_LE(frame.right(), editor->viewport()->width()) << "the chip runs past the form";

        // What the chip shows: the name shortened, never whole; its tool tip and its accessible text whole.
        expectShortenedButWholeInItsTips(chip, name);

        // A short name beside it keeps its whole text.
        QWidget *booth = nullptr;
        for (QWidget *candidate : all<QWidget>(machines, "assignedChip")) {
            if (candidate->accessibleName() == QStringLiteral("C02BOOTH")) {
                booth = candidate;
            }
        }
        ASSERT_NE(booth, nullptr);
        EXPECT_EQ(machineChipTexts(booth), (QStringList{QStringLiteral("Booth"), QStringLiteral("C02BOOTH")}));

        // For a developer's look at the form: VIGILEX_VIEW_SHOT_DIR=<folder> saves it there.
        if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
            window->grab().save(folder + QStringLiteral("/policy-editor-") + QString::fromLatin1(chipName) +
                                    QStringLiteral(".png"),
                                "PNG");
        }
        if (auto *offered = qobject_cast<QToolButton *>(chip)) {
            click(offered);
            ASSERT_EQ(saved.back().assignedSerials,
                      (QStringList{QStringLiteral("C02BOOTH"), QStringLiteral("SER-LONG")}));
        }
    }
}

TEST_F(PolicyEditorViewTest, ALongBundleIdentifierIsShortenedInItsAppChipAndTheFormNeverScrollsSideways)
{
    // 150 characters, as typed into the app picker of a keep-alive rule or an app restart rule.
    QString bundleId = QStringLiteral("com.example.");
    while (bundleId.size() < 150) {
        bundleId += QStringLiteral("front-of-house.playback.");
    }
    bundleId.truncate(149);
    bundleId += QLatin1Char('x');
    ASSERT_EQ(bundleId.size(), 150);
    PolicyEditorView *editor = showEditor();
    window->resize(900, 720);
    editor->resize(window->size());
    test::settle();

    struct Picker
    {
        const char *section, *addRule, *picker;
    };
    const Picker pickers[] = {{"keepAliveSection", "addKeepAliveRule", "keepAliveApps"},
                              {"appRestartSection", "addAppRestartRule", "restartApp"}};
    for (const auto &[sectionName, addRule, pickerName] : pickers) {
        SCOPED_TRACE(sectionName);
        QWidget *section = test::child<QWidget>(editor, QString::fromLatin1(sectionName));
        click(one<QPushButton>(section, addRule));
        AppSearchSelector *picker = one<AppSearchSelector>(section, pickerName);
        ASSERT_NE(picker, nullptr);
        test::retype(picker->searchField(), bundleId);
        click(one<QPushButton>(picker, "addCustomBundleId"));
        ASSERT_EQ(picker->bundleIds(), QStringList{bundleId});

        // The form's layouts take a few turns to follow the new chip; then it has no sideways scroll range.
        EXPECT_TRUE(test::waitUntil([&] { return editor->horizontalScrollBar()->maximum() == 0; }, 5000))
            << "the form scrolls sideways by " << editor->horizontalScrollBar()->maximum() << " px";
        QWidget *chip = one<QWidget>(picker, "appChip");
        ASSERT_NE(chip, nullptr);
        const QRect frame(chip->mapTo(editor->viewport(), QPoint()), chip->size());
        EXPECT_LE(frame.right(), editor->viewport()->width()) << "the chip runs past the form";

        // What the chip shows: the identifier shortened, never whole; its tool tip and accessible text whole.
        expectShortenedButWholeInItsTips(chip, bundleId);

        // For a developer's look at the form: VIGILEX_VIEW_SHOT_DIR=<folder> saves it there.
        if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
            editor->ensureWidgetVisible(chip);
            test::settle();
            window->grab().save(folder + QStringLiteral("/policy-editor-app-chip-") + QString::fromLatin1(sectionName) +
                                    QStringLiteral(".png"),
                                "PNG");
        }
    }
}

} // namespace
} // namespace vigilex
