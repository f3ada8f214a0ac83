/*
 * Tests for the settings sections about the fleet account, pairing, start at login, permissions
 * and Agent Mode. Plain helper functions (account and location changes, pairing presentation,
 * badges, the portal address) are checked against case tables, without widgets. Widget tests build
 * a `GeneralSettingsTab` over a `ViewHarness` on the temporary home, then drive its fields and
 * buttons by object name. The pairing fixtures first start a development fleet server and only
 * then build the harness against its base URL. They store the account in `SetUp`, and `TearDown`
 * deletes that account's secret again.
 */
#include "console/fleet/FleetManagementTexts.h"
#include "console/kit/CardFrame.h"
#include "console/settings/AdvancedSettingsTab.h"
#include "console/settings/AgentModeModel.h"
#include "console/settings/FleetAccountModel.h"
#include "console/settings/FleetPairingModel.h"
#include "console/settings/FleetPairingSection.h"
#include "console/settings/GeneralSettingsTab.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"
#include "platform/LoginItem.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using PairingKind = FleetSecretManager::PairingStatus::Kind;
using settings::Tone;

// Fixture with a harness that has no server address; its helpers set and read the secret manager's
// four pairing flags together.
class FleetAccountSectionsTest : public test::HomeTest
{
protected:
    UserDefaults &defaults() { return views.agent.defaults; }
    // Writes all four flags under the manager's `stateLock`, so they change as one for any other
    // holder of that lock.
    void setFlags(bool value)
    {
        std::lock_guard lock(views.agent.secrets.stateLock);
        views.agent.secrets.isRevoked = value;
        views.agent.secrets.tenantHasNoSecret = value;
        views.agent.secrets.serialUnknown = value;
        views.agent.secrets.needsReentry = value;
    }
    // True while at least one flag is still set; a case that clears expects all four to be false
    // after the change.
    bool anyFlag() const
    {
        const FleetSecretManager &s = views.agent.secrets;
        return s.isRevoked || s.tenantHasNoSecret || s.serialUnknown || s.needsReentry;
    }

    test::ViewHarness views{home.path()};
};

// Each case seeds the stored account, raises every flag, then applies the typed text and checks
// the key, its value and the flags. Only a change to an already stored, non-empty account clears
// the flags, and emptying the field counts as such a change.
TEST_F(FleetAccountSectionsTest, AccountChangesStoreTheKeyAndClearPairingFlagsOnlyWhenAStoredAccountChanges)
{
    struct Case
    {
        std::optional<QString> before;
        QString typed;
        std::optional<QString> stored;
        bool clears;
    };
    // Worked case: stored "a" and typed "ab" leaves "ab" stored and all flags cleared; no stored
    // account and typed "a" stores "a" but leaves the flags up.
    const std::vector<Case> cases{
        {std::nullopt, "a", "a", false},      // the first character where none was stored
        {QString(), "a", "a", false},         // an empty stored text counts as none
        {"a", "ab", "ab", true},              // one more keystroke
        {"a", "A", "A", true},                // letter case alone is a change
        {"a", "a", "a", false},               // the same text
        {"a", QString(), std::nullopt, true}, // emptied: the key goes away
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.value_or("<absent>").toStdString() + " -> " + c.typed.toStdString());
        // An absent `before` removes the key instead of storing an empty text, which keeps the
        // first two cases apart.
        if (c.before) {
            defaults().set(FleetSettingsStore::photographerKey, *c.before);
        } else {
            defaults().remove(FleetSettingsStore::photographerKey);
        }
        // Flags are raised again for each case, because the case before may have cleared them.
        setFlags(true);
        settings::applyAccountChange(defaults(), views.agent.secrets, c.typed);
        EXPECT_EQ(defaults().contains(FleetSettingsStore::photographerKey), c.stored.has_value());
        EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), c.stored);
        // `clears` true means no flag may survive; false means the flags stay as they were raised.
        EXPECT_EQ(anyFlag(), !c.clears);
    }
    // The location follows the same store-or-remove rule (empty text removes the key), with no
    // flags involved.
    settings::applyLocationChange(defaults(), QStringLiteral("LDN"));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::eventCodeKey), QStringLiteral("LDN"));
    settings::applyLocationChange(defaults(), QString());
    EXPECT_FALSE(defaults().contains(FleetSettingsStore::eventCodeKey));
}

// Presentation helpers checked directly, with no fixture or widgets.
TEST(FleetAccountTexts, StatusesLinesBadgesAndThePortalAddress)
{
    struct PairingCase
    {
        FleetSecretManager::PairingStatus status;
        QString headline;
        Tone tone;
        settings::PairingControls controls;
    };
    // Only `SerialUnknown` offers "Check Again" and only a paired status offers "Unpair"; every
    // other status offers the secret field. `NotPaired` alone has no headline and uses the
    // secondary tone.
    const std::vector<PairingCase> pairing{
        {FleetSecretManager::PairingStatus::of(PairingKind::NotPaired), QString(), Tone::secondary,
         settings::PairingControls::secretEntry},
        {FleetSecretManager::PairingStatus::of(PairingKind::SerialUnknown), "This Computer isn't registered yet",
         Tone::orange, settings::PairingControls::checkAgain},
        {FleetSecretManager::PairingStatus::of(PairingKind::TenantHasNoSecret), "No fleet secret for this account yet",
         Tone::orange, settings::PairingControls::secretEntry},
        {FleetSecretManager::PairingStatus::of(PairingKind::NeedsReentry), "Fleet secret changed — re-pair required",
         Tone::orange, settings::PairingControls::secretEntry},
        {FleetSecretManager::PairingStatus::of(PairingKind::Revoked), "This device was revoked by your administrator",
         Tone::red, settings::PairingControls::secretEntry},
        {FleetSecretManager::PairingStatus::paired("ab12cd34"), "Paired — receiving commands and policies", Tone::green,
         settings::PairingControls::unpair},
    };
    for (const PairingCase &c : pairing) {
        const settings::PairingPresentation shown = settings::pairingPresentation(c.status);
        EXPECT_EQ(shown.headline, c.headline);
        EXPECT_EQ(shown.tone, c.tone);
        EXPECT_EQ(shown.controls, c.controls);
        // No explanation may contain the word checked here, whatever the status.
        EXPECT_FALSE(shown.explanation.contains(QStringLiteral("Mac")));
    }
    // A paired explanation quotes the secret's preview and ends in an ellipsis.
    EXPECT_EQ(settings::pairingPresentation(FleetSecretManager::PairingStatus::paired("ab12cd34")).explanation,
              QStringLiteral("Secret on file starts with ab12cd34…"));

    // The button is off for blank or whitespace-only text, and off whenever the first argument is
    // true, even with "abc"; it is on only for false with non-blank text.
    EXPECT_FALSE(settings::pairButtonEnabled(false, QStringLiteral(" \n\t")));
    EXPECT_FALSE(settings::pairButtonEnabled(true, QStringLiteral("abc")));
    EXPECT_TRUE(settings::pairButtonEnabled(false, QStringLiteral("abc")));

    // A non-empty account gives `scoutsDeployed` whatever the second argument; with no account,
    // true gives `useDetectedCredentials` and false gives `standingBy`.
    EXPECT_EQ(settings::accountLine(QStringLiteral("x"), false), settings::AccountLine::scoutsDeployed);
    EXPECT_EQ(settings::accountLine(QString(), true), settings::AccountLine::useDetectedCredentials);
    EXPECT_EQ(settings::accountLine(QString(), false), settings::AccountLine::standingBy);

    using Status = SystemPermissions::Status;
    // Each status maps to a fixed label, symbol name and tone, compared as a whole
    // `PermissionBadge`.
    EXPECT_EQ(settings::permissionBadge(Status::granted),
              (settings::PermissionBadge{"Granted", "checkmark.circle.fill", Tone::green}));
    EXPECT_EQ(settings::permissionBadge(Status::denied),
              (settings::PermissionBadge{"Not granted", "xmark.circle.fill", Tone::orange}));
    EXPECT_EQ(settings::permissionBadge(Status::unknown),
              (settings::PermissionBadge{"Not confirmed", "questionmark.circle", Tone::secondary}));
    EXPECT_EQ(settings::permissionRowName(QStringLiteral("Write Access to Applications"), Status::unknown),
              QStringLiteral("Write Access to Applications: Not confirmed"));
    // The buttons are hidden once granted and shown while the status is unknown.
    EXPECT_FALSE(settings::permissionButtonsShown(Status::granted));
    EXPECT_TRUE(settings::permissionButtonsShown(Status::unknown));

    // For http and https bases, the scheme, host and port are kept and everything after them
    // (path, query, fragment) is replaced by /devices/fleetsecrets. Other schemes and the empty
    // text give no address.
    const std::vector<std::pair<QString, std::optional<QString>>> portals{
        {"https://fleet.example.com/api", "https://fleet.example.com/devices/fleetsecrets"},
        {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/devices/fleetsecrets"},
        {"https://fleet.example.com/base/api?x=1#f", "https://fleet.example.com/devices/fleetsecrets"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[base, expected] : portals) {
        const std::optional<QUrl> address = settings::adminPortalAddress(base);
        // Compared as optional strings so that "no address" meets `std::nullopt`; the base is
        // printed on failure.
        EXPECT_EQ(address ? std::optional<QString>(address->toString()) : std::nullopt, expected) << base.toStdString();
    }
}

// A login item whose every call fails, counting the calls.
class FailingLoginItem final : public LoginItem
{
public:
    // The reported status follows `startsEnabled`, so the toggle can start either way while every
    // change fails.
    Status status() const override { return startsEnabled ? Status::enabled : Status::notRegistered; }
    // Counts the call, then writes the error text; the pointer is written without a null check, so
    // callers must pass one.
    bool registerItem(const QString &, QString *error) override
    {
        ++registrations;
        *error = QStringLiteral("refused");
        return false;
    }
    bool unregisterItem(QString *error) override
    {
        ++unregistrations;
        *error = QStringLiteral("refused");
        return false;
    }
    // Chosen by the test before the tab is built; the tab reads it for the toggle's first state.
    bool startsEnabled = false;
    // Calls made so far; the test expects one per user click and none for putting the switch back.
    int registrations = 0;
    int unregistrations = 0;
};

// The texts of these sections speak of what exists on this system: the tray, the keyring, folder permissions,
// the regular check-in; never the other platform's menu bar, Keychain, System Settings, push or browser address.
TEST_F(FleetAccountSectionsTest, TheTextsNameWhatThisSystemHas)
{
    // The pause password's description is reached through the section's and the label's object
    // names.
    AdvancedSettingsTab advanced(views.appLock, defaults());
    const QString pauseDescription = advanced.findChild<QWidget *>(QStringLiteral("passwordSection_pauselock_hash"))
                                         ->findChild<QLabel *>(QStringLiteral("descriptionLabel"))
                                         ->text();
    // Each named text comes from a helper or from a built widget. The test alert's text is its
    // JSON `message` field.
    const std::vector<std::pair<const char *, QString>> texts{
        {"startup note", settings::startupNote()},
        {"permissions note", settings::permissionsNote()},
        {"grant button", settings::grantAccessButtonText},
        {"agent mode note", settings::agentModeNote()},
        {"test alert", settings::testAlertBody(QStringLiteral("S"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
                           .value(QStringLiteral("message"))
                           .toString()},
        {"sensitive context", fleetpage::sensitiveContextHelp},
        {"pause password", pauseDescription},
    };
    // Every text is checked against every word without regard to case; a failure prints the text's
    // name and the whole text.
    for (const auto &[name, text] : texts) {
        for (const char *word : {"menu bar", "Keychain", "System Settings", "push notification", "browser URL",
                                 "App Management", "Full Disk Access"}) {
            EXPECT_FALSE(text.contains(QLatin1String(word), Qt::CaseInsensitive)) << name << ": " << text.toStdString();
        }
    }
    // Besides the absent words, the notes must name the tray that this system has.
    EXPECT_TRUE(settings::startupNote().contains(QStringLiteral("system tray")));
    EXPECT_TRUE(pauseDescription.contains(QStringLiteral("tray icon")));

    // Both grant buttons must carry the shared `grantAccessButtonText`.
    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    for (const char *button : {"appManagementSettingsButton", "fullDiskAccessSettingsButton"}) {
        EXPECT_EQ(test::child<QPushButton>(tab, QString::fromLatin1(button))->text(), settings::grantAccessButtonText);
    }
}

// For each starting state, every click on a failing item must leave the switch where it started.
TEST_F(FleetAccountSectionsTest, AFailedLoginItemChangePutsTheSwitchBackWithoutAskingAgain)
{
    for (const bool startsEnabled : {false, true}) {
        // A fresh failing item and a fresh tab for each starting state, so counts and the toggle's
        // first state do not carry over.
        FailingLoginItem failing;
        failing.startsEnabled = startsEnabled;
        views.agent.context.platform.loginItem = &failing;
        auto *tab = new GeneralSettingsTab(views.environment());
        const auto window = test::shownWindow(tab);
        auto *toggle = test::child<QCheckBox>(tab, QStringLiteral("launchAtLoginToggle"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->isChecked(), startsEnabled);
        toggle->click();
        test::settle();
        EXPECT_EQ(toggle->isChecked(), startsEnabled);
        toggle->click();
        test::settle();
        EXPECT_EQ(toggle->isChecked(), startsEnabled);
        // One call per click of the user, none for putting the switch back.
        EXPECT_EQ(failing.registrations + failing.unregistrations, 2);
        // Because the switch goes back each time, both clicks attempt the same direction: two
        // unregistrations when it starts on, two registrations when it starts off.
        EXPECT_EQ(startsEnabled ? failing.unregistrations : failing.registrations, 2);
    }
    // The working item: the switch registers the program and stays on.
    views.agent.context.platform.loginItem = &views.agent.loginItem;
    // Set before the tab is built, so registering records this path as the program.
    views.agent.context.executablePath = QStringLiteral("/opt/quav/quav-vigilex");
    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    test::child<QCheckBox>(tab, QStringLiteral("launchAtLoginToggle"))->click();
    // With the working item, one click registers it and the switch stays on.
    EXPECT_TRUE(views.agent.loginItem.registered);
    EXPECT_EQ(views.agent.loginItem.program, QStringLiteral("/opt/quav/quav-vigilex"));
}

// The account field decides whether the pairing card and the "standing by" or "deployed" label are
// shown.
TEST_F(FleetAccountSectionsTest, TheFleetSectionFollowsTheAccountAndShowsPairingOnlyWithOne)
{
    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    auto *account = test::child<QLineEdit>(tab, QStringLiteral("photographerField"));
    auto *pairingCard = tab->section(GeneralSettingsTab::Section::fleetPairing);
    EXPECT_FALSE(pairingCard->isVisible());
    EXPECT_TRUE(test::child<QWidget>(tab, QStringLiteral("standingByLabel"))->isVisible());
    EXPECT_FALSE(test::child<QWidget>(tab, QStringLiteral("scoutsDeployedLabel"))->isVisible());

    // Typing an account stores it once events settle; the pairing card and the deployed label
    // appear.
    test::retype(account, QStringLiteral("Studio"));
    test::settle();
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("Studio"));
    EXPECT_TRUE(pairingCard->isVisible());
    EXPECT_TRUE(test::child<QWidget>(tab, QStringLiteral("scoutsDeployedLabel"))->isVisible());
    // The pairing section in its first state: the explanation, an empty field, a disabled "Pair".
    EXPECT_TRUE(test::child<QLineEdit>(tab, QStringLiteral("fleetSecretField"))->isVisible());
    EXPECT_FALSE(test::child<QPushButton>(tab, QStringLiteral("pairButton"))->isEnabled());
    // The link opens the address derived from the harness's default base URL by the
    // `adminPortalAddress` rule, recorded by the harness opener.
    test::child<QPushButton>(tab, QStringLiteral("adminPortalLink"))->click();
    ASSERT_EQ(views.opener.openedAddresses.size(), 1);
    EXPECT_EQ(views.opener.openedAddresses.front().toString(),
              QStringLiteral("http://127.0.0.1:9/devices/fleetsecrets"));

    // Emptying the field removes the key and hides the card again.
    test::retype(account, QString());
    test::settle();
    EXPECT_FALSE(defaults().contains(FleetSettingsStore::photographerKey));
    EXPECT_FALSE(pairingCard->isVisible());
    EXPECT_TRUE(test::child<QWidget>(tab, QStringLiteral("standingByLabel"))->isVisible());

    // The permission rows: titled by the access they stand for, named for their status, buttons only while not
    // granted.
    auto *appRow = test::child<QWidget>(tab, QStringLiteral("appManagementRow"));
    EXPECT_TRUE(appRow->accessibleName().startsWith(QStringLiteral("Write Access to Applications: ")))
        << appRow->accessibleName().toStdString();
    auto *diskRow = test::child<QWidget>(tab, QStringLiteral("fullDiskAccessRow"));
    EXPECT_TRUE(diskRow->accessibleName().startsWith(QStringLiteral("Read Access to Personal Folders: ")))
        << diskRow->accessibleName().toStdString();
    // The ask button's visibility is compared with the reported status, so the check holds
    // whatever status this system reports.
    EXPECT_EQ(test::child<QPushButton>(tab, QStringLiteral("askForAccessButton"))->isVisible(),
              views.systemPermissions.appManagement() != SystemPermissions::Status::granted);
}

// A credentials file dropped on the Desktop: the scan finds it, "Use Detected Credentials" fills the account and
// location as if typed, and Agent Mode lists the photographer and location in force.
TEST_F(FleetAccountSectionsTest, DetectedCredentialsFillTheAccountAndShowInAgentMode)
{
    // A credentials file with account and location elements is written under the home's Desktop;
    // the scanner must find both before the tab is built.
    home.writeFile(QStringLiteral("Desktop/credentials_Gala.xml"),
                   "<credentials><kx5_account>gala</kx5_account><kx5_location>ABCD1234</kx5_location></credentials>");
    views.heartbeat.credentials().startScanner();
    ASSERT_TRUE(test::waitUntil([&] { return views.heartbeat.hasCompleteCredentials(); }));

    auto *tab = new GeneralSettingsTab(views.environment());
    const auto window = test::shownWindow(tab);
    auto *use = test::child<QPushButton>(tab, QStringLiteral("useDetectedCredentialsButton"));
    // With complete detected credentials and no stored account, the "use" button replaces the
    // standing-by label.
    ASSERT_TRUE(use->isVisible());
    EXPECT_FALSE(test::child<QWidget>(tab, QStringLiteral("standingByLabel"))->isVisible());
    use->click();
    test::settle();
    EXPECT_EQ(test::child<QLineEdit>(tab, QStringLiteral("photographerField"))->text(), QStringLiteral("gala"));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::photographerKey), QStringLiteral("gala"));
    EXPECT_EQ(defaults().stringValue(FleetSettingsStore::eventCodeKey), QStringLiteral("ABCD1234"));
    // Once an account is stored, the button hides itself.
    EXPECT_FALSE(use->isVisible()) << "an account is stored now";

    // With Agent Mode on, the credential lines in force appear and the "no credentials" note
    // hides.
    auto *agentMode = test::child<QCheckBox>(tab, QStringLiteral("agentModeToggle"));
    agentMode->click();
    test::settle();
    auto *lines = test::child<QLabel>(tab, QStringLiteral("agentCredentialsLines"));
    EXPECT_TRUE(lines->isVisible());
    EXPECT_EQ(lines->text(), QStringLiteral("Photographer: gala\nLocation: ABCD1234"));
    EXPECT_FALSE(test::child<QLabel>(tab, QStringLiteral("noCredentialsNote"))->isVisible());
}

// The server must be started before the harness exists, since the harness needs its base URL, so
// the harness is held by pointer and built in `SetUp`.
class FleetPairingTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        if (registeredAtStart()) {
            registerThisMachine();
        }
        views->agent.defaults.set(FleetSettingsStore::photographerKey, account);
    }
    // The harness may be missing if an assertion in `SetUp` returned early, hence the check before
    // deleting the secret.
    void TearDown() override
    {
        if (views) {
            views->agent.secrets.deleteSecret(account);
        }
    }

    // Hook for subclasses: false leaves this machine unknown to the server at start.
    virtual bool registeredAtStart() const { return true; }
    // What the server records when this machine reports in for the account.
    void registerThisMachine()
    {
        // Registers the serial that the test alert later carries, under the fixture's account.
        server.registerMachine({QStringLiteral("TEST-SERIAL-0001"), account, {}, {}, {}, {}});
    }

    const QString account = QStringLiteral("Studio Account");
    devserver::FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
};

class FleetPairingCheckTest : public FleetPairingTest
{
protected:
    // Starting unregistered lets the test watch the status move through each server answer.
    bool registeredAtStart() const override { return false; }
};

// "Check Again" asks the server: first whether this machine is known and its account has a secret, then, once
// paired, whether the stored secret still holds.
TEST_F(FleetPairingCheckTest, CheckAgainFollowsTheRegistrationTheAccountsSecretAndARevocation)
{
    auto *tab = new GeneralSettingsTab(views->environment());
    const auto window = test::shownWindow(tab);
    FleetPairingModel &model = tab->pairingSection()->model();
    auto *headline = test::child<QLabel>(tab, QStringLiteral("pairingHeadlineText"));
    auto *checkAgain = test::child<QPushButton>(tab, QStringLiteral("checkAgainButton"));
    // Clicks the button and waits up to 20 s until the model is no longer busy; the `ASSERT`
    // inside returns only from the lambda.
    const auto check = [&] {
        checkAgain->click();
        ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }, 20000));
        test::settle();
    };

    // The first check runs the model's task directly, before any click.
    test::runTask(model.checkAgain());
    test::settle();
    EXPECT_EQ(model.status(), FleetSecretManager::PairingStatus::of(PairingKind::SerialUnknown));
    EXPECT_EQ(headline->text(), QStringLiteral("This Computer isn't registered yet"));
    ASSERT_TRUE(checkAgain->isVisible());
    EXPECT_FALSE(test::child<QLineEdit>(tab, QStringLiteral("fleetSecretField"))->isVisible());

    check(); // still unknown to the server
    EXPECT_EQ(model.status(), FleetSecretManager::PairingStatus::of(PairingKind::SerialUnknown));

    // Once registered, the account has no secret yet: "Check Again" hides and the secret field
    // appears.
    registerThisMachine();
    check();
    EXPECT_EQ(model.status(), FleetSecretManager::PairingStatus::of(PairingKind::TenantHasNoSecret));
    EXPECT_EQ(headline->text(), QStringLiteral("No fleet secret for this account yet"));
    EXPECT_FALSE(checkAgain->isVisible());
    EXPECT_TRUE(test::child<QLineEdit>(tab, QStringLiteral("fleetSecretField"))->isVisible());

    // Paired, then revoked by the administrator: the check finds it and forgets the secret.
    views->pair(server, account);
    // Pairing went through the harness, not the model, so the model must re-read the stored
    // status.
    model.refreshPairingStatus();
    ASSERT_EQ(model.status().kind, PairingKind::Paired);
    const auto stored = views->agent.secrets.loadSecret(account);
    ASSERT_TRUE(stored.has_value());
    // The server revokes by the stored secret's id; the next check reports `Revoked` and deletes
    // the local secret.
    ASSERT_TRUE(server.revokeSecret(stored->id));
    test::runTask(model.checkAgain());
    test::settle();
    EXPECT_EQ(model.status(), FleetSecretManager::PairingStatus::of(PairingKind::Revoked));
    EXPECT_EQ(headline->text(), QStringLiteral("This device was revoked by your administrator"));
    EXPECT_FALSE(views->agent.secrets.loadSecret(account).has_value());
}

TEST_F(FleetPairingTest, PairsWithAPastedSecretRefusesABadOneAndUnpairsAtOnce)
{
    // The server issues the secret before the tab exists, so pairing can use it.
    const auto issued = server.issueSecret(account);
    auto *tab = new GeneralSettingsTab(views->environment());
    const auto window = test::shownWindow(tab);
    FleetPairingModel &model = tab->pairingSection()->model();
    auto *field = test::child<QLineEdit>(tab, QStringLiteral("fleetSecretField"));
    auto *outcome = test::child<QLabel>(tab, QStringLiteral("pairingOutcomeLabel"));

    // A text that is no secret: submitted with Return although "Pair" is disabled for blank text.
    test::retype(field, QStringLiteral("   "));
    // Blank text keeps "Pair" disabled.
    EXPECT_FALSE(test::child<QPushButton>(tab, QStringLiteral("pairButton"))->isEnabled());
    test::retype(field, QStringLiteral("not a secret"));
    // Return submits the field even though the text is no secret. The error shows, and the field
    // keeps what was typed.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !model.busy() && model.outcome().has_value(); }, 20000));
    EXPECT_EQ(outcome->text(), QStringLiteral("That doesn't look like a fleet secret. Paste the 64-character code "
                                              "from your admin exactly."));
    EXPECT_TRUE(model.outcomeIsError());
    EXPECT_EQ(field->text(), QStringLiteral("not a secret"));

    // The real one, upper case with a trailing line break, as pasted.
    model.setSecretField(issued.secret.toUpper() + QStringLiteral("\n"));
    test::settle();
    auto *pair = test::child<QPushButton>(tab, QStringLiteral("pairButton"));
    EXPECT_TRUE(pair->isEnabled());
    pair->click();
    // The button turns off at once while the pairing runs.
    EXPECT_FALSE(pair->isEnabled()); // busy
    // A second pairing while one runs is ignored.
    QTest::keyClick(field, Qt::Key_Return);
    // The Return press sent during that run must not change the outcome checked next.
    ASSERT_TRUE(test::waitUntil([&] { return !model.busy(); }, 20000));
    EXPECT_FALSE(model.outcomeIsError()) << model.outcome().value_or(QString()).toStdString();
    EXPECT_EQ(outcome->text(), QStringLiteral("Paired. This Computer can now receive fleet commands and policies."));
    // Success empties the field and shows the paired status with the issued preview.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(model.status(), FleetSecretManager::PairingStatus::paired(issued.preview));
    EXPECT_EQ(test::child<QLabel>(tab, QStringLiteral("pairingHeadlineText"))->text(),
              QStringLiteral("Paired — receiving commands and policies"));
    const auto stored = views->agent.secrets.loadSecret(account);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->secret, issued.secret);
    EXPECT_EQ(stored->id, issued.id);

    // Unpair runs at once, without a question.
    test::child<QPushButton>(tab, QStringLiteral("unpairButton"))->click();
    // Unpairing asks nothing: no prompt, the secret gone, `NotPaired`, the outcome hidden and the
    // field back.
    EXPECT_TRUE(views->prompter.shown().empty());
    EXPECT_FALSE(views->agent.secrets.loadSecret(account).has_value());
    EXPECT_EQ(model.status(), FleetSecretManager::PairingStatus::of(PairingKind::NotPaired));
    EXPECT_FALSE(outcome->isVisible());
    EXPECT_TRUE(field->isVisible());
}

// Agent Mode needs a paired machine; the test push goes to the harness's server.
TEST_F(FleetPairingTest, AgentModeShowsItsRowsAndTheTestPushReachesTheServer)
{
    views->pair(server, account);
    auto *tab = new GeneralSettingsTab(views->environment());
    const auto window = test::shownWindow(tab);
    auto *agent = test::child<QCheckBox>(tab, QStringLiteral("agentModeToggle"));
    auto *push = test::child<QPushButton>(tab, QStringLiteral("sendTestPushButton"));
    EXPECT_FALSE(push->isVisible());
    agent->click();
    test::settle();
    // Turning Agent Mode on stores the key and updates the heartbeat's cached value.
    EXPECT_TRUE(views->agent.defaults.boolValue(FleetSettingsStore::agentModeKey));
    EXPECT_TRUE(views->heartbeat.cachedAgentMode());
    EXPECT_TRUE(push->isVisible());
    // No credential set in force here.
    EXPECT_TRUE(test::child<QLabel>(tab, QStringLiteral("noCredentialsNote"))->isVisible());
    EXPECT_EQ(test::child<QLabel>(tab, QStringLiteral("pushTokenLabel"))->text(),
              QStringLiteral("Push token: not registered"));

    auto *status = test::child<QLabel>(tab, QStringLiteral("testPushStatusLabel"));
    push->click();
    // "Sending..." shows right after the click, before any reply arrives.
    EXPECT_EQ(status->text(), QStringLiteral("Sending..."));
    ASSERT_TRUE(test::waitUntil([&] { return status->text() != QStringLiteral("Sending..."); }, 20000));
    EXPECT_EQ(status->text(), QStringLiteral("Sent — check your notifications"));
    // The server recorded exactly one alert, with the test category, this serial and the fixed
    // message.
    const QJsonArray alerts = server.alerts();
    ASSERT_EQ(alerts.size(), 1);
    const QJsonObject alert = alerts.first().toObject();
    EXPECT_EQ(alert.value(QStringLiteral("category")).toString(), QStringLiteral("test"));
    EXPECT_EQ(alert.value(QStringLiteral("serial")).toString(), QStringLiteral("TEST-SERIAL-0001"));
    EXPECT_EQ(alert.value(QStringLiteral("message")).toString(),
              QStringLiteral("If you see this, alerts from TEST-SERIAL-0001 are reaching agents."));
    const QJsonObject sent = settings::testAlertBody(QStringLiteral("S"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    // `keys()` of a JSON object comes back sorted, and the epoch time is written as an ISO UTC
    // text ending in Z.
    EXPECT_EQ(sent.keys(), (QStringList{"category", "message", "serial", "severity", "timestamp", "title"}));
    EXPECT_EQ(sent.value(QStringLiteral("timestamp")).toString(), QStringLiteral("1970-01-01T00:00:00Z"));

    // A scripted 500 for the alert path makes the next push fail; its status text starts with
    // "Failed: " and takes the red tone.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_alert"), 500, R"({"error":"boom"})");
    push->click();
    ASSERT_TRUE(test::waitUntil([&] { return status->text().startsWith(QStringLiteral("Failed: ")); }, 20000));
    EXPECT_EQ(settings::testPushTone(status->text()), Tone::red);
    // A "provisional" notification status reads as green, while the text for `notDetermined` reads
    // as orange.
    EXPECT_EQ(settings::notificationStatusTone(QStringLiteral("Notifications: provisional")), Tone::green);
    EXPECT_EQ(settings::notificationStatusTone(
                  settings::notificationStatusText(NotificationCenter::AuthorizationStatus::notDetermined)),
              Tone::orange);
}

} // namespace
} // namespace vigilex
