/*
 * Drives the settings page and its tabs as a user would, through a harness that keeps real
 * defaults, an app lock and a secret-service store under a temporary home. The tests cover the tab
 * bar following agent mode, the lock gate and how it opens, and the rules of the password sections
 * through their model. They also cover lock on launch, the sections' accessible names, the
 * scheduled restart, the workflow switches and pause chips, and backup export and import through
 * the harness's scripted choosers and prompter. One check runs in a child process without a
 * session bus, and TearDown clears every scope's stored password so that one test's passwords
 * never reach the next.
 */
#include "console/shell/SettingsView.h"

#include "agent/enforcement/PolicyEngine.h"
#include "agent/settings/SettingsTransferService.h"
#include "console/kit/DayChipRow.h"
#include "console/settings/AdvancedSettingsTab.h"
#include "console/settings/GeneralSettingsTab.h"
#include "console/settings/PasswordSection.h"
#include "console/settings/PasswordSectionModel.h"
#include "console/settings/WorkflowSettingsTab.h"
#include "core/FleetSettingsStore.h"
#include "core/LocalScheduledRestart.h"
#include "support/ChildProbe.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using Scope = AppLock::LockScope;
using PasswordMode = PasswordSectionModel::Mode;
using settings::Content;

// Lock-password hashes of the harness's own secret-service prefix are removed after each test.
class SettingsViewTest : public test::HomeTest
{
protected:
    // Every scope is cleared, including scopes a test never set, because the stored hashes are
    // kept in the secret service rather than under the temporary home.
    void TearDown() override
    {
        for (Scope scope : AppLock::allScopes()) {
            views.agent.keychain.remove(AppLock::rawValue(scope));
        }
    }

    UserDefaults &defaults() { return views.agent.defaults; }
    // Only direct button children of the tab bar are read, so buttons nested deeper do not count.
    // Their accessible names come back in child order, which is the order the bar shows.
    QStringList tabButtons(SettingsView *view)
    {
        test::settle();
        QStringList names;
        for (QPushButton *button : view->findChild<QWidget *>(QStringLiteral("settingsTabBar"))
                                       ->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
            names << button->accessibleName();
        }
        return names;
    }
    // The ASSERT returns only from this helper when the button is missing; the calling test keeps
    // running and records the failure. After the click the helper settles, so widgets react before
    // the caller checks them.
    void press(QWidget *parent, const QString &button)
    {
        auto *found = test::child<QPushButton>(parent, button);
        ASSERT_NE(found, nullptr);
        found->click();
        test::settle();
    }

    // The HomeTest base is built before this member, so home.path() is ready when the harness is
    // constructed.
    test::ViewHarness views{home.path()};
};

TEST_F(SettingsViewTest, TheTabBarFollowsAgentModeAndTheTitleOnlyShowsOnThePage)
{
    // The true argument builds the page form of the view, the only form in which the title can
    // show.
    auto *page = new SettingsView(views.environment(), true);
    const auto window = test::shownWindow(page);
    EXPECT_EQ(tabButtons(page), (QStringList{"General", "Workflow", "Advanced"}));
    EXPECT_TRUE(test::child<QLabel>(page, QStringLiteral("settingsTitle"))->isVisible());
    EXPECT_EQ(page->shownContent(), Content::general);

    // A defaults change alone rebuilds the tab bar and hides the title; the view is not recreated.
    defaults().set(FleetSettingsStore::agentModeKey, true);
    EXPECT_EQ(tabButtons(page), (QStringList{"General", "Workflow", "Credentials", "Seasons", "Advanced"}));
    EXPECT_FALSE(test::child<QLabel>(page, QStringLiteral("settingsTitle"))->isVisible());
    // The credentials package's own views.
    press(page, QStringLiteral("settingsTab_Credentials"));
    EXPECT_EQ(page->shownContent(), Content::credentials);
    EXPECT_NE(test::child<QWidget>(page, QStringLiteral("CredentialSetsTab")), nullptr);
    press(page, QStringLiteral("settingsTab_Seasons"));
    EXPECT_EQ(page->shownContent(), Content::seasons);

    // This view is never shown, so isVisible would be false in any case; isHidden checks that the
    // title was hidden explicitly.
    SettingsView windowContent(views.environment(), false);
    EXPECT_TRUE(test::child<QLabel>(&windowContent, QStringLiteral("settingsTitle"))->isHidden());
}

// With a settings password every tab but Advanced shows the gate; the right password opens them.
TEST_F(SettingsViewTest, TheLockGateStandsInForEveryTabButAdvanced)
{
    // The password is stored and the scope locked before the view exists, so the view starts
    // behind the gate.
    ASSERT_TRUE(views.appLock.setPassword(Scope::settings, QStringLiteral("open sesame")));
    views.appLock.setLocked(Scope::settings, true);
    defaults().set(FleetSettingsStore::agentModeKey, true);
    auto *view = new SettingsView(views.environment(), false);
    const auto window = test::shownWindow(view);
    // selectedTab follows each press even where the gate covers the content.
    for (const QString &tab : settings::tabNames(true)) {
        SCOPED_TRACE(tab.toStdString());
        press(view, QStringLiteral("settingsTab_") + tab);
        EXPECT_EQ(view->selectedTab(), tab);
        EXPECT_EQ(view->shownContent(), tab == settings::advancedTab ? Content::advanced : Content::lockGate);
    }
    press(view, QStringLiteral("settingsTab_Workflow"));
    auto *field = test::child<QLineEdit>(view, QStringLiteral("settingsUnlockField"));
    auto *unlock = test::child<QPushButton>(view, QStringLiteral("settingsUnlockButton"));
    auto *error = test::child<QLabel>(view, QStringLiteral("settingsUnlockError"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // The button stays disabled while the field is empty.
    EXPECT_FALSE(unlock->isEnabled());
    // Return in the empty field still asks.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(error->text(), QStringLiteral("Incorrect password."));
    // A trailing space makes the password wrong, since the comparison is exact.
    test::retype(field, QStringLiteral("open sesame "));
    EXPECT_TRUE(unlock->isEnabled());
    unlock->click();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("open sesame ")); // kept as typed, not trimmed
    EXPECT_EQ(view->shownContent(), Content::lockGate);

    test::retype(field, QStringLiteral("open sesame"));
    // The right password unlocks the scope and shows the tab last selected, Workflow, and clears
    // both the field and the error.
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(views.appLock.settingsLocked());
    EXPECT_EQ(view->shownContent(), Content::workflow);
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(error->isVisible());
}

// A secret service that cannot delete the item (the one outcome of a removal no test machine produces on
// demand): the right password was given, the hash is still stored.
class LockWhoseKeyringKeepsItems : public AppLock
{
public:
    using AppLock::AppLock;
    // Every removal reports notRemoved, whatever the password.
    PasswordRemoval removePassword(LockScope, const QString &) override { return PasswordRemoval::notRemoved; }
};

TEST_F(SettingsViewTest, AFailedRemovalSaysTheRemovalFailedNotThatThePasswordWasWrong)
{
    LockWhoseKeyringKeepsItems lock(defaults(), QStringLiteral("TEST-SERIAL-0001"), views.agent.keychain);
    ASSERT_TRUE(lock.setPassword(Scope::policy, QStringLiteral("right one")));
    // With a password stored, the model starts in change mode.
    PasswordSectionModel model(lock, defaults(), Scope::policy, false);
    model.currentPassword = QStringLiteral("right one");
    model.removePassword();
    ASSERT_TRUE(model.outcome().has_value());
    EXPECT_EQ(model.outcome()->text, settings::passwordNotRemovedText);
    EXPECT_TRUE(model.outcome()->isError);
    // After a failed removal the typed password and the change mode stay, so the user can try
    // again.
    EXPECT_EQ(model.currentPassword, QStringLiteral("right one"));
    EXPECT_EQ(model.mode(), PasswordMode::change);
}

// The password section's rules, through the model with the real lock and secret service.
TEST_F(SettingsViewTest, PasswordSectionRules)
{
    // All cases share one model and run in order, and each depends on the one before. Once "four
    // letters with accents" sets the password, the model is in change mode, and the last case
    // removes the password again.
    PasswordSectionModel model(views.appLock, defaults(), Scope::policy, false);
    EXPECT_EQ(model.mode(), PasswordMode::set);
    struct Case
    {
        const char *name;
        QString current, fresh, confirm;
        void (PasswordSectionModel::*action)();
        QString expected;
        bool isError;
    };
    const QString e4 = QStringLiteral("e\u0301e\u0301e\u0301e\u0301"); // four letters, eight code units
    // The recovery code is derived from the prefix kept in defaults and from the machine serial.
    // The cases show it is accepted for a change but not for a removal.
    const QString recovery = AppLock::recoveryCode(AppLock::recoveryCodePrefix(defaults()), views.agent.context.serial);
    // The cases pin the order of checks. When setting, a mismatch is reported before the length.
    // When changing, the length comes first, then the mismatch, and the current password is
    // checked last: "wrong current and short" reports only the length.
    const Case cases[] = {
        {"differing and short", {}, "abc", "abd", &PasswordSectionModel::setPassword, "Passwords don't match.", true},
        {"three characters",
         {},
         "abc",
         "abc",
         &PasswordSectionModel::setPassword,
         "Password must be at least 4 characters.",
         true},
        {"three letters with accents",
         {},
         "e\u0301e\u0301e\u0301",
         "e\u0301e\u0301e\u0301",
         &PasswordSectionModel::setPassword,
         "Password must be at least 4 characters.",
         true},
        {"four letters with accents", {}, e4, e4, &PasswordSectionModel::setPassword, "Password set.", false},
        // Change mode from here on.
        {"wrong current and short", "wrong", "abc", "abc", &PasswordSectionModel::changePassword,
         "Password must be at least 4 characters.", true},
        {"wrong current and differing", "wrong", "abcd", "abce", &PasswordSectionModel::changePassword,
         "New passwords don't match.", true},
        {"wrong current", "wrong", "abcd", "abcd", &PasswordSectionModel::changePassword,
         "Current password is incorrect.", true},
        {"recovery code changes", recovery, "newpass", "newpass", &PasswordSectionModel::changePassword,
         "Password changed.", false},
        {"recovery code does not remove",
         recovery,
         {},
         {},
         &PasswordSectionModel::removePassword,
         "Current password is incorrect.",
         true},
        {"the password removes", "newpass", {}, {}, &PasswordSectionModel::removePassword, "Password removed.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.currentPassword = c.current;
        model.newPassword = c.fresh;
        model.confirmPassword = c.confirm;
        (model.*c.action)();
        ASSERT_TRUE(model.outcome().has_value());
        EXPECT_EQ(model.outcome()->text, c.expected);
        EXPECT_EQ(model.outcome()->isError, c.isError);
        // Fields are kept after a failure and emptied after a success.
        EXPECT_EQ(model.currentPassword.isEmpty() && model.newPassword.isEmpty() && model.confirmPassword.isEmpty(),
                  !c.isError || (c.current.isEmpty() && c.fresh.isEmpty()));
    }
    // The final case removed the password, so the model is back in set mode.
    EXPECT_EQ(model.mode(), PasswordMode::set);
    // Only the policy scope's item was touched.
    for (Scope other : {Scope::app, Scope::settings, Scope::pause}) {
        EXPECT_EQ(views.appLock.passwordStatus(other), KeychainStore::ReadStatus::NotFound);
    }

    // Buttons: Change needs all three fields, Remove only the current password.
    model.currentPassword = QStringLiteral("x");
    EXPECT_TRUE(model.canRemove());
    EXPECT_FALSE(model.canChange());
    model.newPassword = QStringLiteral("y");
    model.confirmPassword = QStringLiteral("y");
    EXPECT_TRUE(model.canChange());
}

// "Lock on launch" shows with an app password, keeps its value across removal, and cannot change while
// the console or the settings are locked.
TEST_F(SettingsViewTest, LockOnLaunchFollowsTheAppPasswordAndTheLocks)
{
    auto *tab = new AdvancedSettingsTab(views.appLock, defaults());
    const auto window = test::shownWindow(tab);
    // The sections in order, only the app lock's with the toggle.
    QStringList order;
    // findChildren returns the sections in creation order, which is also the order they appear on
    // screen.
    for (PasswordSection *section : tab->findChildren<PasswordSection *>()) {
        order << section->title();
    }
    EXPECT_EQ(order, (QStringList{"Settings Lock", "App Lock", "Policy Password", "Pause Password"}));
    PasswordSection *app = tab->passwordSection(Scope::app);
    auto *toggle = test::child<QCheckBox>(app, QStringLiteral("lockOnLaunchToggle"));
    // The toggle stays hidden while the app scope has no password.
    EXPECT_FALSE(toggle->isVisible());

    test::retype(test::child<QLineEdit>(app, QStringLiteral("newPasswordField")), QStringLiteral("console"));
    test::retype(test::child<QLineEdit>(app, QStringLiteral("confirmPasswordField")), QStringLiteral("console"));
    press(app, QStringLiteral("setPasswordButton"));
    EXPECT_EQ(test::child<QLabel>(app, QStringLiteral("outcomeLabel"))->text(), QStringLiteral("Password set."));
    // After the password is set the section is in change mode: the current-password field shows
    // and the new-password field is emptied.
    EXPECT_TRUE(test::child<QLineEdit>(app, QStringLiteral("currentPasswordField"))->isVisible());
    EXPECT_EQ(test::child<QLineEdit>(app, QStringLiteral("newPasswordField"))->text(), QString());
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(toggle->isEnabled());
    toggle->click();
    EXPECT_TRUE(defaults().boolValue(FleetSettingsStore::autoLockOnLaunchKey));

    // Locking either the settings or the app disables the toggle. Each lock is undone before the
    // next, so each one is shown to disable the toggle on its own.
    views.appLock.setLocked(Scope::settings, true);
    test::settle();
    EXPECT_FALSE(toggle->isEnabled());
    views.appLock.setLocked(Scope::settings, false);
    views.appLock.setLocked(Scope::app, true);
    test::settle();
    EXPECT_FALSE(toggle->isEnabled());
    views.appLock.setLocked(Scope::app, false);

    test::retype(test::child<QLineEdit>(app, QStringLiteral("currentPasswordField")), QStringLiteral("console"));
    press(app, QStringLiteral("removePasswordButton"));
    EXPECT_FALSE(toggle->isVisible());
    // Removing the password hides the toggle, but the stored value stays true.
    EXPECT_TRUE(defaults().boolValue(FleetSettingsStore::autoLockOnLaunchKey));
    // No other section offers the toggle.
    for (Scope scope : {Scope::settings, Scope::policy, Scope::pause}) {
        // The first check box in each other section stays hidden.
        EXPECT_FALSE(tab->passwordSection(scope)->findChild<QCheckBox *>()->isVisible());
    }
}

// The four sections hold the same fields and buttons: a screen reader tells them apart by their names, each
// its visible text followed by its section's title, in either mode (the policy section changes a password,
// the others set one).
TEST_F(SettingsViewTest, ThePasswordFieldsAndButtonsNameTheirSection)
{
    // With the policy password stored, the policy section is in change mode while the others stay
    // in set mode, so both modes' labels are checked.
    ASSERT_TRUE(views.appLock.setPassword(Scope::policy, QStringLiteral("policy")));
    auto *tab = new AdvancedSettingsTab(views.appLock, defaults());
    const auto window = test::shownWindow(tab);
    ASSERT_EQ(tab->passwordSection(Scope::policy)->model().mode(), PasswordMode::change);
    ASSERT_EQ(tab->passwordSection(Scope::app)->model().mode(), PasswordMode::set);

    QStringList names;
    QStringList shownTexts;
    for (PasswordSection *section : tab->findChildren<PasswordSection *>()) {
        QList<std::pair<QWidget *, QString>> controls;
        // Each section gives six controls, hidden ones included: line edits are named by their
        // placeholder and buttons by their text.
        for (QLineEdit *field : section->findChildren<QLineEdit *>()) {
            controls.push_back({field, field->placeholderText()});
        }
        for (QPushButton *button : section->findChildren<QPushButton *>()) {
            controls.push_back({button, button->text()});
        }
        ASSERT_EQ(controls.size(), 6) << section->title().toStdString();
        for (const auto &[control, text] : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            // Each name is the visible text, then ", ", then the section title.
            EXPECT_EQ(control->accessibleName(), text + QStringLiteral(", ") + section->title());
            names << control->accessibleName();
            if (control->isVisible()) {
                shownTexts << text;
            }
        }
    }
    // Every accessible name must be unique across all four sections, so the set of names is as
    // large as the list.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(u'|').toStdString();
    // What shows stays as it was: the section's title names it once, above its fields.
    EXPECT_EQ(shownTexts.count(QStringLiteral("New Password")), 4);
    EXPECT_EQ(shownTexts.count(QStringLiteral("Confirm Password")), 3);
    EXPECT_EQ(shownTexts.count(QStringLiteral("Confirm New Password")), 1);
    EXPECT_EQ(shownTexts.count(QStringLiteral("Set Password")), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("Confirm New Password, Policy Password")));
    EXPECT_TRUE(names.contains(QStringLiteral("Set Password, Settings Lock")));
}

// In a process whose secret service is out of reach: no password can be read, so the section offers no
// action, and neither a set nor the lock's own store reports success or unlocks anything.
[[maybe_unused]] const bool unavailableProbe =
    test::registerProbe(QStringLiteral("passwords-unavailable"), [](const QString &root) {
        // This body runs in the child process started by runProbe, with its defaults file under
        // the root it is given.
        UserDefaults defaults(root + QStringLiteral("/probe-defaults.json"));
        AppLock lock(defaults, QStringLiteral("PROBE-SERIAL"), KeychainStore(QStringLiteral("com.example.probe")));
        PasswordSectionModel model(lock, defaults, Scope::settings, false);
        QStringList answers;
        answers << (model.mode() == PasswordMode::unavailable ? QStringLiteral("unavailable")
                                                              : QStringLiteral("available"));
        model.newPassword = QStringLiteral("secret");
        model.confirmPassword = QStringLiteral("secret");
        // The passwords match and have six characters, so any error comes from the store, not from
        // the rules.
        model.setPassword();
        answers << (model.outcome() && model.outcome()->isError ? QStringLiteral("error") : QStringLiteral("success"));
        answers << (model.newPassword.isEmpty() ? QStringLiteral("cleared") : QStringLiteral("kept"));
        answers << (lock.setPassword(Scope::settings, QStringLiteral("secret")) ? QStringLiteral("stored")
                                                                                : QStringLiteral("notstored"));
        answers << (lock.settingsLocked() ? QStringLiteral("locked") : QStringLiteral("unlocked"));
        // The answers are joined in a fixed order. The test expects "unavailable error kept
        // notstored locked": the failed set keeps the fields, and the settings scope still reads
        // as locked although no password was stored.
        return answers.join(QLatin1Char(' '));
    });

TEST_F(SettingsViewTest, WithoutASecretServiceThePasswordsAreUnavailable)
{
    // The child gets an environment without a session bus; the ASSERT on finished comes first, so
    // the output is never compared for a run that did not finish.
    const test::ProbeResult result =
        test::runProbe(QStringLiteral("passwords-unavailable"), home.path(), test::environmentWithoutSessionBus());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output.toStdString(), "unavailable error kept notstored locked");
}

// On a fresh home the section shows what the restart check will do; every change writes the whole schedule.
TEST_F(SettingsViewTest, ScheduledRestartShowsAndStoresWhatTheRestartCheckReads)
{
    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    // The other General sections stand; "Fleet Pairing" only once an account is stored.
    for (const char *slot : {"fleetSection", "startupSection", "permissionsSection", "agentModeSection"}) {
        EXPECT_FALSE(test::child<QWidget>(tab, QLatin1String(slot))->isHidden()) << slot;
    }
    // No account is stored on a fresh home, so the pairing section starts hidden.
    EXPECT_TRUE(test::child<QWidget>(tab, QStringLiteral("fleetPairingSection"))->isHidden());
    auto *toggle = test::child<QCheckBox>(tab, QStringLiteral("scheduledRestartToggle"));
    auto *time = test::child<QTimeEdit>(tab, QStringLiteral("restartTimeEdit"));
    auto *chips = test::child<kit::DayChipRow>(tab, QStringLiteral("dayChipRow"));
    auto *warning = test::child<QLabel>(tab, QStringLiteral("noDaysWarning"));
    // The schedule starts off on a fresh home, with the time and the day chips hidden.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(time->isVisible());
    EXPECT_FALSE(chips->isVisible());

    // Turning the schedule on shows the stored defaults: 1:00 on all seven days.
    toggle->click();
    test::settle();
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->time(), QTime(1, 0));
    for (int day = 0; day < 7; ++day) {
        EXPECT_TRUE(chips->chip(day)->isChecked()) << day;
    }
    // All four keys are stored, so the schedule no longer rests on anyone's defaults.
    for (const QString &key :
         {FleetSettingsStore::scheduledRestartEnabledKey, FleetSettingsStore::scheduledRestartHourKey,
          FleetSettingsStore::scheduledRestartMinuteKey, FleetSettingsStore::scheduledRestartDaysKey}) {
        EXPECT_TRUE(defaults().contains(key)) << key.toStdString();
    }
    EXPECT_EQ(LocalScheduledRestart::read(defaults()), (LocalScheduledRestart{true, 1, 0, Weekdays::allDays()}));

    // Each edit writes the new hour and minute at once.
    time->setTime(QTime(7, 45));
    EXPECT_EQ(defaults().integerValue(FleetSettingsStore::scheduledRestartHourKey), 7);
    EXPECT_EQ(defaults().integerValue(FleetSettingsStore::scheduledRestartMinuteKey), 45);
    // Clicking each checked chip unchecks it, which leaves a day mask of 0 and shows the warning.
    for (int day = 0; day < 7; ++day) {
        chips->chip(day)->click();
    }
    EXPECT_EQ(defaults().integerValue(FleetSettingsStore::scheduledRestartDaysKey), 0);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), QStringLiteral("Select at least one day"));
    // Chip 0 alone writes 1, so chip i stands for bit i.
    chips->chip(0)->click();
    EXPECT_EQ(defaults().integerValue(FleetSettingsStore::scheduledRestartDaysKey), 1);
    EXPECT_FALSE(warning->isVisible());

    // A change made elsewhere shows at once.
    defaults().set(FleetSettingsStore::scheduledRestartDaysKey, 62);
    QStringList on;
    for (int day = 0; day < 7; ++day) {
        if (chips->chip(day)->isChecked()) {
            on << kit::DayChipRow::dayLabels()[day];
        }
    }
    EXPECT_EQ(on, (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri"}));

    auto *status = test::child<QLabel>(tab, QStringLiteral("networkStatusLabel"));
    EXPECT_EQ(status->text(), QStringLiteral("Polling every 10–30 seconds. Estimated ~300 MB/month."));
    // Turning on low data mode stores the flag and switches the status text to the slower polling.
    test::child<QCheckBox>(tab, QStringLiteral("lowDataModeToggle"))->click();
    EXPECT_TRUE(defaults().boolValue(FleetSettingsStore::lowDataModeKey));
    EXPECT_EQ(status->text(), QStringLiteral("Polling every 2–5 minutes. Estimated ~30 MB/month."));
}

TEST_F(SettingsViewTest, WorkflowSwitchesAndPauseChips)
{
    auto *workflow = new WorkflowSettingsTab(defaults());
    const auto window = test::shownWindow(workflow);
    // All nine show toggles start checked.
    for (const char *name : {"showSoftwareToggle", "showUpdatesToggle", "showInstalledAppsToggle", "showPoliciesToggle",
                             "showPolicyManagerToggle", "showEnforcementLogToggle", "showFolderCleanupToggle",
                             "showNetworkSharesToggle", "showFleetManagementToggle"}) {
        EXPECT_TRUE(test::child<QCheckBox>(workflow, QLatin1String(name))->isChecked()) << name;
    }
    EXPECT_FALSE(test::child<QCheckBox>(workflow, QStringLiteral("focusThisMacToggle"))->isChecked());
    EXPECT_EQ(test::child<QCheckBox>(workflow, QStringLiteral("focusThisMacToggle"))->text(),
              QStringLiteral("Focus sidebar on this computer"));
    // Turning off Updates and then Software disables the software group and writes both keys. The
    // Installed Apps key is never written, because that toggle was not touched.
    test::child<QCheckBox>(workflow, QStringLiteral("showUpdatesToggle"))->click();
    test::child<QCheckBox>(workflow, QStringLiteral("showSoftwareToggle"))->click();
    EXPECT_FALSE(workflow->softwareGroup()->isEnabled());
    EXPECT_TRUE(workflow->policiesGroup()->isEnabled());
    EXPECT_FALSE(defaults().boolValue(FleetSettingsStore::workflowShowSoftwareKey));
    EXPECT_FALSE(defaults().boolValue(FleetSettingsStore::workflowShowUpdatesKey));
    EXPECT_FALSE(defaults().contains(FleetSettingsStore::workflowShowInstalledAppsKey));
    test::child<QCheckBox>(workflow, QStringLiteral("showSoftwareToggle"))->click();
    EXPECT_TRUE(workflow->softwareGroup()->isEnabled());
    // Turning Software back on enables the group but does not bring Updates back on.
    EXPECT_FALSE(test::child<QCheckBox>(workflow, QStringLiteral("showUpdatesToggle"))->isChecked());

    // This tab is never shown, so the warning below is checked with isHidden rather than
    // isVisible.
    AdvancedSettingsTab advanced(views.appLock, defaults());
    QStringList on;
    for (const settings::PauseLength &length : settings::offeredPauseLengths()) {
        QPushButton *chip = advanced.pauseChip(length.minutes);
        EXPECT_EQ(chip->accessibleName(), length.spokenLabel);
        if (chip->isChecked()) {
            on << chip->text();
        }
    }
    // The chips checked at first are 5, 15, 30 and 60 minutes.
    EXPECT_EQ(on, (QStringList{"5m", "15m", "30m", "1h"}));
    // Clicking 10 adds it to the stored list in sorted position.
    advanced.pauseChip(10)->click();
    EXPECT_EQ(defaults().stringValue(QStringLiteral("pauseDurationsMinutes")), QStringLiteral("5,10,15,30,60"));
    // Clicking each stored length removes it, which leaves an empty list and shows the warning.
    for (qint64 minutes : {5, 10, 15, 30, 60}) {
        advanced.pauseChip(minutes)->click();
    }
    EXPECT_EQ(defaults().stringValue(QStringLiteral("pauseDurationsMinutes")), QString());
    auto *warning = advanced.findChild<QLabel *>(QStringLiteral("noPauseDurationsWarning"));
    EXPECT_FALSE(warning->isHidden());
}

// The Backup section through the choosers and the prompter: export, import, and what a failure shows.
TEST_F(SettingsViewTest, BackupExportsAndImportsThroughTheChoosers)
{
    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    auto *status = test::child<QLabel>(tab, QStringLiteral("transferStatusLabel"));
    defaults().set(FleetSettingsStore::photographerKey, QStringLiteral("Studio Account"));
    // Counters record each signal emission, so the test can check exactly when a refresh or an
    // import was announced.
    int pairingRefreshes = 0;
    int imports = 0;
    QObject::connect(tab, &GeneralSettingsTab::pairingStatusRefreshRequested, [&] { ++pairingRefreshes; });
    QObject::connect(tab, &GeneralSettingsTab::settingsImported, [&] { ++imports; });

    const QString file = home.file(QStringLiteral("Exports/settings.json"));
    // answerNext queues the path that the next chooser request returns.
    views.choosers.answerNext(file);
    press(tab, QStringLiteral("exportSettingsButton"));
    ASSERT_EQ(views.choosers.requests().size(), 1u);
    EXPECT_EQ(views.choosers.requests()[0].kind, QStringLiteral("save"));
    // Export asks for a save location whose start path ends in the default file name.
    EXPECT_TRUE(views.choosers.requests()[0].start.endsWith(QStringLiteral("/QUAV Vigilex Settings.json")));
    EXPECT_EQ(status->text(), QStringLiteral("Settings exported."));
    EXPECT_TRUE(QFile::exists(file));

    // "Import Settings…" only asks; Cancel changes nothing.
    press(tab, QStringLiteral("importSettingsButton"));
    ASSERT_FALSE(views.prompter.empty());
    EXPECT_EQ(views.prompter.last().title, QStringLiteral("Import Settings?"));
    EXPECT_EQ(views.prompter.last().buttons, (QStringList{"Choose File…", "Cancel"}));
    EXPECT_TRUE(views.prompter.last().message.contains(QStringLiteral("this computer's settings")));
    EXPECT_TRUE(views.prompter.answer(QStringLiteral("Cancel")));
    // Cancel leaves the chooser untouched: only the export's request is on record.
    EXPECT_EQ(views.choosers.requests().size(), 1u);

    // A file of another kind: nothing applied, the reason in red.
    const QString notSettings = home.file(QStringLiteral("notes.json"));
    {
        QFile notes(notSettings);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // Valid JSON that lacks the shape of a settings file.
        notes.write(R"({"notes": []})");
    }
    views.choosers.answerNext(notSettings);
    press(tab, QStringLiteral("importSettingsButton"));
    EXPECT_TRUE(views.prompter.answer(QStringLiteral("Choose File…")));
    EXPECT_EQ(status->text(), QStringLiteral("Import failed: This isn't a QUAV Vigilex settings file."));
    EXPECT_TRUE(tab->transferStatus()->isError);
    EXPECT_EQ(imports, 0);

    // The exported file from another account: applied, the account follows, pairing is looked at again.
    defaults().set(FleetSettingsStore::photographerKey, QStringLiteral("Other Account"));
    const int refreshesBefore = pairingRefreshes;
    views.choosers.answerNext(file);
    press(tab, QStringLiteral("importSettingsButton"));
    EXPECT_TRUE(views.prompter.answer(QStringLiteral("Choose File…")));
    // All the counts are zero because nothing of those kinds was stored when the file was
    // exported.
    EXPECT_EQ(status->text(), QStringLiteral("Imported 0 policies, 0 cleanup rules, 0 network shares."));
    EXPECT_FALSE(tab->transferStatus()->isError);
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(pairingRefreshes, refreshesBefore + 1);
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("Studio Account"));
}

// An import never goes past the Policy Password: while the policies are locked the file's policies are left
// out and the status line says so; once they are unlocked the same file replaces them.
TEST_F(SettingsViewTest, ImportLeavesThePoliciesAloneWhileThePolicyPasswordLocksThem)
{
    const auto policyNamed = [](const QString &name) {
        DevicePolicy policy;
        policy.name = name;
        return policy;
    };
    const auto libraryNames = [this] {
        QStringList names;
        for (const DevicePolicy &policy : views.policyEngine.loadPolicies()) {
            names << policy.name;
        }
        return names;
    };
    // The exported file carries this one policy.
    ASSERT_TRUE(views.policyEngine.savePolicies({policyNamed(QStringLiteral("From the file"))}));
    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    auto *status = test::child<QLabel>(tab, QStringLiteral("transferStatusLabel"));
    const QString file = home.file(QStringLiteral("Exports/settings.json"));
    views.choosers.answerNext(file);
    press(tab, QStringLiteral("exportSettingsButton"));
    ASSERT_TRUE(QFile::exists(file));

    // After the export, the library is replaced with "Guarded" and the policy password is set and
    // locked.
    ASSERT_TRUE(views.policyEngine.savePolicies({policyNamed(QStringLiteral("Guarded"))}));
    ASSERT_TRUE(views.appLock.setPassword(AppLock::LockScope::policy, QStringLiteral("policy-pass")));
    views.appLock.setPolicyLocked(true); // as at every start while the password is stored

    views.choosers.answerNext(file);
    press(tab, QStringLiteral("importSettingsButton"));
    // While the policies are locked, the prompt warns that they stay as they are.
    EXPECT_TRUE(views.prompter.last().message.contains(QStringLiteral("stay as they are")));
    EXPECT_TRUE(views.prompter.answer(QStringLiteral("Choose File…")));
    // The status line leaves out the policy count and ends with the note that the policies were
    // kept.
    EXPECT_EQ(status->text(), QStringLiteral("Imported 0 cleanup rules, 0 network shares. ") +
                                  SettingsTransferService::policiesKeptText);
    EXPECT_FALSE(tab->transferStatus()->isError);
    EXPECT_EQ(libraryNames(), QStringList{QStringLiteral("Guarded")});
    // The import neither replaces the library nor unlocks the policies.
    EXPECT_TRUE(views.appLock.policyLocked());

    // Once the policies are unlocked, the same file replaces the library and the prompt no longer
    // carries the warning.
    ASSERT_TRUE(views.appLock.unlock(AppLock::LockScope::policy, QStringLiteral("policy-pass")));
    views.choosers.answerNext(file);
    press(tab, QStringLiteral("importSettingsButton"));
    EXPECT_FALSE(views.prompter.last().message.contains(QStringLiteral("stay as they are")));
    EXPECT_TRUE(views.prompter.answer(QStringLiteral("Choose File…")));
    EXPECT_EQ(status->text(), QStringLiteral("Imported 1 policies, 0 cleanup rules, 0 network shares."));
    EXPECT_EQ(libraryNames(), QStringList{QStringLiteral("From the file")});
}

} // namespace
} // namespace vigilex
