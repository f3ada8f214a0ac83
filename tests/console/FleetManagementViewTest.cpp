#include "console/fleet/FleetManagementView.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "agent/payloads/PayloadArchiver.h"
#include "console/fleet/FleetSwitchesModel.h"
#include "console/fleet/PayloadCaptureModel.h"
#include "console/kit/CardFrame.h"
#include "console/roster/AppSearchSelector.h"
#include "core/AppLock.h"
#include "core/FleetSettingsStore.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <unistd.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;

class FleetManagementTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        views = std::make_unique<test::ViewHarness>(home.path(), server.baseUrl());
        views->pair(server);
    }
    UserDefaults &defaults() { return views->agent.defaults; }

    // The capture sheet of a shown Fleet Management page, its relaunch picker done reading the apps.
    struct CaptureSheet
    {
        std::unique_ptr<QWidget> window;
        QDialog *sheet = nullptr;
        AppSearchSelector *picker = nullptr;
    };
    CaptureSheet openCaptureSheet()
    {
        CaptureSheet opened;
        auto *page = new FleetManagementView(views->environment());
        opened.window = test::shownWindow(page);
        test::child<QPushButton>(page, QStringLiteral("captureUploadButton"))->click();
        opened.sheet = page->captureSheet();
        EXPECT_NE(opened.sheet, nullptr);
        if (!opened.sheet) {
            return opened;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opened.sheet));
        test::settle();
        opened.picker = test::child<AppSearchSelector>(opened.sheet, QStringLiteral("relaunchPicker"));
        // The picker names its chips again once it has read the apps: the chips are those of that reading.
        test::runTask(opened.picker->loadApps());
        test::settle();
        return opened;
    }
    const QString serial = QStringLiteral("TEST-SERIAL-0001");

    devserver::FleetDevServer server;
    std::unique_ptr<test::ViewHarness> views;
};

TEST_F(FleetManagementTest, TheSwitchesStartFromTheDefaultsAndTheMasterSwitchTurnsTheFourBackOn)
{
    FleetSwitchesModel model(views->agent.settings, views->systemMonitor, views->appLock, views->agent.clock);
    // Nothing ever written: the registered defaults.
    FleetSwitches expected;
    EXPECT_EQ(model.switches(), expected);
    EXPECT_TRUE(model.showsFleetSections());

    FleetSwitches changed = model.switches();
    changed.healthEnabled = changed.appStateEnabled = changed.appMgmtEnabled = changed.restartEnabled = false;
    changed.activityEnabled = true;
    model.setSwitches(changed);
    model.setFleetEnabled(false);
    EXPECT_FALSE(model.showsFleetSections());
    // Off in the page, still on in the defaults: the disable button stands.
    EXPECT_TRUE(model.showsDisableButton());
    model.setFleetEnabled(true);
    expected.activityEnabled = true;
    EXPECT_EQ(model.switches(), expected);
    EXPECT_FALSE(defaults().contains(FleetSettingsStore::fleetReportingEnabledKey)); // nothing written

    // Any stored scope but "applicationsFolder" reads as anywhere.
    defaults().set(FleetSettingsStore::updateSearchScopeKey, QStringLiteral("somewhere"));
    EXPECT_EQ(FleetSwitches::read(views->agent.settings).updateScope, UpdateSearchScope::entireMachine);
}

TEST_F(FleetManagementTest, SaveWritesTheKeysSendsTheReportsItsSwitchesAllowAndClearsItsLineAfterFiveSeconds)
{
    struct Case
    {
        bool fleet, health, appState;
        UpdateSearchScope scope;
        QString status;
        int telemetry, installed;
    };
    const std::vector<Case> cases{
        {true, true, true, UpdateSearchScope::applicationsFolder, "Saved — scouts deployed", 1, 1},
        {true, false, true, UpdateSearchScope::entireMachine, "Saved — scouts deployed", 0, 1},
        {true, true, false, UpdateSearchScope::entireMachine, "Saved — scouts deployed", 1, 0},
        {false, true, true, UpdateSearchScope::applicationsFolder, "Scout reporting disabled", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " health " + std::to_string(c.health) + " apps " +
                     std::to_string(c.appState));
        server.clearReceived();
        defaults().remove(FleetSettingsStore::fleetReportingEnabledKey);
        FleetSwitchesModel model(views->agent.settings, views->systemMonitor, views->appLock, views->agent.clock);
        FleetSwitches s = model.switches();
        s.healthEnabled = c.health;
        s.appStateEnabled = c.appState;
        s.updateScope = c.scope;
        s.sensitiveTelemetryEnabled = true;
        model.setSwitches(s);
        model.setFleetEnabled(c.fleet);
        model.saveAndApplyScoutSettings();
        EXPECT_EQ(model.saveStatus(), c.status);
        EXPECT_EQ(defaults().object(FleetSettingsStore::fleetReportingEnabledKey), QVariant(c.fleet));
        EXPECT_EQ(defaults().object(FleetSettingsStore::systemHealthReportingKey), QVariant(c.health));
        EXPECT_EQ(defaults().object(FleetSettingsStore::appStateReportingKey), QVariant(c.appState));
        EXPECT_EQ(defaults().object(FleetSettingsStore::sensitiveTelemetryEnabledKey), QVariant(true));
        EXPECT_EQ(defaults().object(FleetSettingsStore::foregroundAppReportingKey), QVariant(false));
        EXPECT_EQ(defaults().object(FleetSettingsStore::remoteCommandsEnabledKey), QVariant(true));
        EXPECT_EQ(defaults().object(FleetSettingsStore::appManagementEnabledKey), QVariant(true));
        EXPECT_EQ(defaults().stringValue(FleetSettingsStore::updateSearchScopeKey),
                  c.scope == UpdateSearchScope::entireMachine ? "entireMachine" : "applicationsFolder");
        EXPECT_FALSE(model.showsDisableButton());
        // The reports go out one after the other; wait for the last one expected (or a short quiet turn).
        if (c.installed) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return server.count(QStringLiteral("POST"), QStringLiteral("device_installed_apps")) == 1; },
                20000));
        } else if (c.telemetry) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return server.count(QStringLiteral("POST"), QStringLiteral("device_telemetry")) == 1; }, 20000));
        }
        test::settle();
        EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_telemetry")), c.telemetry);
        EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_installed_apps")), c.installed);

        views->agent.clock.advance(4900ms);
        EXPECT_EQ(model.saveStatus(), c.status);
        views->agent.clock.advance(200ms);
        EXPECT_EQ(model.saveStatus(), std::nullopt);
    }

    // A second save within the five seconds keeps its line until its own time is over.
    FleetSwitchesModel model(views->agent.settings, views->systemMonitor, views->appLock, views->agent.clock);
    model.setFleetEnabled(false);
    model.saveAndApplyScoutSettings();
    views->agent.clock.advance(3s);
    model.saveAndApplyScoutSettings();
    views->agent.clock.advance(2500ms); // the first save's timer has run out
    EXPECT_EQ(model.saveStatus(), QStringLiteral("Scout reporting disabled"));
    views->agent.clock.advance(2600ms);
    EXPECT_EQ(model.saveStatus(), std::nullopt);
}

TEST_F(FleetManagementTest, ThePageShowsItsSectionsByTheMasterSwitchAndDisablesReporting)
{
    auto *page = new FleetManagementView(views->environment());
    const auto window = test::shownWindow(page);
    auto *master = test::child<QCheckBox>(page, QStringLiteral("enableScoutReportingToggle"));
    EXPECT_TRUE(master->isChecked());
    EXPECT_TRUE(test::child<QWidget>(page, QStringLiteral("scoutsSection"))->isVisible());
    EXPECT_FALSE(test::child<QCheckBox>(page, QStringLiteral("activityScoutToggle"))->isChecked());
    EXPECT_EQ(test::child<QComboBox>(page, QStringLiteral("updateScopePicker"))->currentText(),
              QStringLiteral("Anywhere on this computer"));
    master->click();
    test::settle();
    EXPECT_FALSE(test::child<QWidget>(page, QStringLiteral("scoutsSection"))->isVisible());
    EXPECT_FALSE(test::child<QWidget>(page, QStringLiteral("payloadsSection"))->isVisible());
    auto *disable = test::child<QPushButton>(page, QStringLiteral("disableScoutReportingButton"));
    ASSERT_TRUE(disable->isVisible());
    disable->click();
    test::settle();
    EXPECT_FALSE(defaults().boolValue(FleetSettingsStore::fleetReportingEnabledKey));
    EXPECT_FALSE(disable->isVisible());
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_telemetry")), 0);
}

// ---- payloads ----

TEST_F(FleetManagementTest, TheFolderCheckKeepsTheCaptureButtonOffForUnusableTargets)
{
    PayloadCaptureModel model(views->agent.context, views->appLock, views->actions);
    model.setCaptureName(QStringLiteral("  Venue  "));
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"", "No target path given."},
        {"Users/Shared/Morvane", "Target path must be a full path."},
        {"/Users/Shared/Morvane/../x", "Target path may not contain '..'."},
        {"/Users/Shared", "Payloads can only target folders inside /Users/Shared."},
        {"/etc", "Payloads can only target folders inside /Users/Shared."},
        {"/Users/Shared/.vigilex-backups/x", "Target path may not be inside the Vigilex backups folder."},
        {"/Users/Shared/Morvane/", std::nullopt},
    };
    for (const auto &[folder, warning] : cases) {
        model.setCaptureFolder(folder);
        EXPECT_EQ(model.folderWarning(), warning) << folder.toStdString();
        EXPECT_EQ(model.captureEnabled(), !warning.has_value()) << folder.toStdString();
    }
    model.setCaptureName(QStringLiteral(" \t "));
    EXPECT_FALSE(model.captureEnabled());
}

// The entries of a zip, through the program's own unpacking: relative paths, links listed as links.
QStringList zipEntries(const QByteArray &zip, const QString &workFolder)
{
    const QString archive = workFolder + QStringLiteral("/check.zip");
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size()) {
        return {};
    }
    file.close();
    const QString staging = PayloadArchiver::extractPayloadArchive(archive, workFolder + QStringLiteral("/out"));
    QStringList names;
    QDirIterator it(staging, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        names << QDir(staging).relativeFilePath(path) +
                     (it.fileInfo().isSymLink() ? QStringLiteral(" -> link") : QString());
    }
    names.sort();
    return names;
}

TEST_F(FleetManagementTest, ACapturedFolderIsUploadedInTheServersFormAndNothingIsLeftBehind)
{
    const QString shared = views->agent.context.paths.shared;
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/Morvane/presets")));
    QFile file(shared + QStringLiteral("/Morvane/presets/look.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<look/>");
    file.close();
    // A link inside the folder is stored as a link, never followed.
    ASSERT_EQ(::symlink("presets", QFile::encodeName(shared + QStringLiteral("/Morvane/current")).constData()), 0);

    auto *page = new FleetManagementView(views->environment());
    const auto window = test::shownWindow(page);
    PayloadCaptureModel &model = page->payloadModel();
    test::child<QPushButton>(page, QStringLiteral("captureUploadButton"))->click();
    QDialog *sheet = page->captureSheet();
    ASSERT_NE(sheet, nullptr);
    test::retype(test::child<QLineEdit>(sheet, QStringLiteral("captureNameField")), QStringLiteral("  Harbour  "));
    test::retype(test::child<QLineEdit>(sheet, QStringLiteral("captureFolderField")),
                 QStringLiteral("/Users/Shared/Morvane/"));
    // The relaunch list through the app picker (identifiers typed in, as for apps no machine reported), and
    // the model's toggle shown back in the picker.
    auto *picker = test::child<AppSearchSelector>(sheet, QStringLiteral("relaunchPicker"));
    // The sheet opens with the maker's own apps; this capture names its own.
    EXPECT_EQ(picker->bundleIds(), PayloadCaptureModel::defaultRelaunchIds());
    model.setCaptureRelaunchIds({});
    EXPECT_TRUE(picker->bundleIds().isEmpty());
    for (const QString &id : {QStringLiteral("com.example.one"), QStringLiteral("com.example.two")}) {
        test::retype(picker->searchField(), id);
        test::child<QPushButton>(picker, QStringLiteral("addCustomBundleId"))->click();
    }
    EXPECT_EQ(model.captureRelaunchIds(),
              (QStringList{QStringLiteral("com.example.one"), QStringLiteral("com.example.two")}));
    model.toggleRelaunchId(QStringLiteral("com.example.one"));
    EXPECT_EQ(picker->bundleIds(), QStringList{QStringLiteral("com.example.two")});
    test::child<QPushButton>(sheet, QStringLiteral("captureButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !model.captureBusy(); }, 20000));

    EXPECT_FALSE(model.captureStatusIsError()) << model.captureStatus().value_or(QString()).toStdString();
    EXPECT_EQ(model.captureStatus(), QStringLiteral("Uploaded \"Harbour\" — ready to deploy from any machine's page."));
    const QJsonArray stored = server.payloads();
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject payload = stored.first().toObject();
    EXPECT_EQ(payload.value(QStringLiteral("target_path")).toString(), QStringLiteral("/Users/Shared/Morvane"));
    EXPECT_EQ(payload.value(QStringLiteral("name")).toString(), QStringLiteral("Harbour"));
    EXPECT_FALSE(payload.contains(QStringLiteral("notes")) && !payload.value(QStringLiteral("notes")).isNull());
    EXPECT_EQ(payload.value(QStringLiteral("relaunch_bundle_ids")).toArray(),
              (QJsonArray{QStringLiteral("com.example.two")}));
    QTemporaryDir work;
    EXPECT_EQ(zipEntries(server.payloadArchive(payload.value(QStringLiteral("id")).toInteger()), work.path()),
              (QStringList{"current -> link", "presets", "presets/look.xml"}));
    EXPECT_TRUE(QDir(views->agent.context.paths.privateTemp).isEmpty());
    ASSERT_EQ(model.payloads().size(), 1u);
    EXPECT_TRUE(model.captureName().isEmpty());
    EXPECT_FALSE(model.showingCaptureSheet());
    EXPECT_EQ(test::child<QLabel>(page, QStringLiteral("captureStatusLabel"))->text(), *model.captureStatus());
}

TEST_F(FleetManagementTest, LinksOutFilesMissingFoldersAndServerFailuresEndTheCaptureSafely)
{
    const QString shared = views->agent.context.paths.shared;
    ASSERT_TRUE(QDir().mkpath(shared));
    QTemporaryDir secret;
    ASSERT_TRUE(QFile::link(secret.path(), shared + QStringLiteral("/ssh-link")));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/inner")));
    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/inner"), shared + QStringLiteral("/inner-link")));
    ASSERT_TRUE(QFile::link(secret.path(), shared + QStringLiteral("/parent-link")));
    QFile plain(shared + QStringLiteral("/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    PayloadCaptureModel model(views->agent.context, views->appLock, views->actions);
    model.setCaptureName(QStringLiteral("Try"));
    struct Case
    {
        QString folder;
        QString status;
    };
    const std::vector<Case> cases{
        {"/Users/Shared/missing/", "Folder not found: /Users/Shared/missing"},
        {"/Users/Shared/ssh-link", "Upload failed: Payloads can only target folders inside /Users/Shared."},
        {"/Users/Shared/inner-link",
         "Upload failed: /Users/Shared/inner-link is a link; only a folder itself can be captured."},
        {"/Users/Shared/plain.txt", "Upload failed: /Users/Shared/plain.txt is not a folder."},
    };
    for (const Case &c : cases) {
        model.setCaptureFolder(c.folder);
        test::runTask(model.captureAndUploadPayload());
        EXPECT_EQ(model.captureStatus(), c.status);
        EXPECT_TRUE(model.captureStatusIsError());
    }
    // A link further up: refused by the real path, whatever the message.
    model.setCaptureFolder(QStringLiteral("/Users/Shared/parent-link/x"));
    QDir().mkpath(secret.path() + QStringLiteral("/x"));
    test::runTask(model.captureAndUploadPayload());
    EXPECT_TRUE(model.captureStatusIsError());
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("payload")), 0);

    // The server refuses: the fields stay, the zip is gone.
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/Morvane")));
    model.setCaptureFolder(QStringLiteral("/Users/Shared/Morvane"));
    model.setCaptureNotes(QStringLiteral(" "));
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("payload"), 500, R"({"error":"boom"})");
    test::runTask(model.captureAndUploadPayload());
    EXPECT_TRUE(model.captureStatusIsError());
    EXPECT_TRUE(model.captureStatus()->startsWith(QStringLiteral("Upload failed: ")))
        << model.captureStatus()->toStdString();
    EXPECT_EQ(model.captureName(), QStringLiteral("Try"));
    EXPECT_EQ(model.captureNotes(), QStringLiteral(" "));
    EXPECT_EQ(model.captureFolder(), QStringLiteral("/Users/Shared/Morvane"));
    EXPECT_TRUE(QDir(views->agent.context.paths.privateTemp).isEmpty());

    // A list that cannot be loaded says so instead of "No payloads yet".
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("payloads"), 500, R"({"error":"down"})");
    test::runTask(model.loadPayloads());
    EXPECT_TRUE(model.loadError().has_value());
    EXPECT_TRUE(model.payloads().empty());
}

TEST_F(FleetManagementTest, ANewCaptureRelaunchesTheMakersOwnAppsButNeverTheAgent)
{
    PayloadCaptureModel model(views->agent.context, views->appLock, views->actions);
    const QStringList ids = model.captureRelaunchIds();
    EXPECT_EQ(ids, PayloadCaptureModel::defaultRelaunchIds());
    EXPECT_TRUE(ids.contains(QStringLiteral("com.morvane.QUAV-Capture")));
    for (const QString &id : InstalledAppsDiscovery::knownBundleIDList()) {
        const bool agent =
            id == QStringLiteral("com.morvane.QUAV-Vigilex") || id == QStringLiteral("com.morvane.QuavVigilex");
        EXPECT_EQ(ids.contains(id), !agent) << id.toStdString();
    }
}

// Where `widget` can be seen inside `sheet`: its frame in the sheet's coordinates, after any scroll area
// between them has scrolled to it; empty when a scroll area's visible part does not hold it whole.
QRect reachableFrame(QWidget *widget, QDialog *sheet)
{
    QRect frame(widget->mapTo(sheet, QPoint()), widget->size());
    for (QWidget *above = widget->parentWidget(); above && above != sheet; above = above->parentWidget()) {
        auto *scroll = qobject_cast<QScrollArea *>(above);
        if (!scroll) {
            continue;
        }
        scroll->ensureWidgetVisible(widget, 0, 0);
        test::settle();
        QWidget *viewport = scroll->viewport();
        const QRect inViewport(widget->mapTo(viewport, QPoint()), widget->size());
        if (!viewport->rect().contains(inViewport)) {
            return {};
        }
        frame = QRect(widget->mapTo(sheet, QPoint()), widget->size());
    }
    return frame;
}

TEST_F(FleetManagementTest, EveryAppOfTheRelaunchListCanBeReachedInTheCaptureSheet)
{
    const CaptureSheet opened = openCaptureSheet();
    QDialog *sheet = opened.sheet;
    ASSERT_NE(sheet, nullptr);
    AppSearchSelector *picker = opened.picker;
    const QList<QFrame *> chips = picker->findChildren<QFrame *>(QStringLiteral("appChip"));
    ASSERT_EQ(chips.size(), PayloadCaptureModel::defaultRelaunchIds().size());

    // Each chip, the last one included, can be brought into the sheet's view with its remove button.
    for (QFrame *chip : chips) {
        SCOPED_TRACE(chip->accessibleName().toStdString());
        EXPECT_TRUE(chip->isVisibleTo(sheet));
        const QRect frame = reachableFrame(chip, sheet);
        EXPECT_FALSE(frame.isEmpty()) << "hidden in a scroll area";
        EXPECT_TRUE(sheet->rect().contains(frame)) << "outside the sheet";
    }
    // The picker's search and the sheet's buttons stay in the sheet beside the list.
    for (const char *name : {"appSearchField", "selectAllQuavApps", "cancelButton", "captureButton"}) {
        SCOPED_TRACE(name);
        auto *control = test::child<QWidget>(sheet, QString::fromLatin1(name));
        EXPECT_TRUE(sheet->rect().contains(QRect(control->mapTo(sheet, QPoint()), control->size())));
    }

    // For a developer's look at the sheet scrolled to its last app: VIGILEX_VIEW_SHOT_DIR=<folder> saves it
    // there as capture-sheet.png.
    if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
        reachableFrame(chips.last(), sheet);
        sheet->grab().save(folder + QStringLiteral("/capture-sheet.png"), "PNG");
    }
}

// The remove button of the chip of `bundleId` in `picker`, or none.
QToolButton *removeButtonOf(AppSearchSelector *picker, const QString &bundleId)
{
    const QString name = QStringLiteral("Remove ") + picker->model().displayName(bundleId);
    for (auto *button : picker->findChildren<QToolButton *>(QStringLiteral("removeApp"))) {
        if (button->accessibleName() == name && !button->isHidden()) {
            return button;
        }
    }
    return nullptr;
}

// What a control is called in a list of controls: its accessible name, else its object name.
QString controlName(const QWidget *control)
{
    return control ? (control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName())
                   : QStringLiteral("(none)");
}

// Whether `widget` lies whole in the visible part of the picker's chip area.
bool shownInChipArea(QWidget *widget, AppSearchSelector *picker)
{
    auto *scroll = picker->findChild<QScrollArea *>(QStringLiteral("selectedAppsScroll"));
    if (!scroll || !widget) {
        return false;
    }
    return scroll->viewport()->rect().contains(QRect(widget->mapTo(scroll->viewport(), QPoint()), widget->size()));
}

TEST_F(FleetManagementTest, TheCaptureSheetKeepsItsChipsAndTheKeyboardFocusWhileAppsAreAddedAndRemoved)
{
    const CaptureSheet opened = openCaptureSheet();
    ASSERT_NE(opened.sheet, nullptr);
    AppSearchSelector *picker = opened.picker;
    const QStringList ids = picker->bundleIds();
    ASSERT_EQ(ids.size(), PayloadCaptureModel::defaultRelaunchIds().size());
    const auto removeName = [&](const QString &id) {
        return QStringLiteral("Remove ") + picker->model().displayName(id);
    };
    // The remove buttons as the sheet opened with them.
    QHash<QString, QPointer<QToolButton>> buttons;
    for (const QString &id : ids) {
        buttons.insert(id, removeButtonOf(picker, id));
        ASSERT_NE(buttons.value(id), nullptr) << id.toStdString();
    }
    const auto chipsMadeAnew = [&](const QStringList &kept) {
        QStringList anew;
        for (const QString &id : kept) {
            if (!buttons.value(id) || removeButtonOf(picker, id) != buttons.value(id).data()) {
                anew << id;
            }
        }
        return anew.join(QStringLiteral(", ")).toStdString();
    };

    // An app typed in is added as the last chip, scrolled into view; the other chips stay as they were.
    const QString added = QStringLiteral("com.example.stage-timer");
    test::retype(picker->searchField(), added);
    test::child<QPushButton>(picker, QStringLiteral("addCustomBundleId"))->click();
    test::settle();
    ASSERT_EQ(picker->bundleIds(), ids + QStringList{added});
    EXPECT_EQ(chipsMadeAnew(ids), "");
    QToolButton *addedButton = removeButtonOf(picker, added);
    ASSERT_NE(addedButton, nullptr);
    EXPECT_TRUE(shownInChipArea(addedButton->parentWidget(), picker)) << "the new chip is scrolled out of view";
    EXPECT_FALSE(shownInChipArea(removeButtonOf(picker, ids.first())->parentWidget(), picker));

    // Space on the last chip's remove button: the focus goes to the chip before it.
    addedButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(addedButton, Qt::Key_Space);
    test::settle();
    ASSERT_EQ(picker->bundleIds(), ids);
    EXPECT_EQ(controlName(QApplication::focusWidget()), removeName(ids.last()));
    EXPECT_EQ(chipsMadeAnew(ids), "");

    // Space on each chip's remove button from the first on: the focus goes to the next chip, which is in view,
    // and after the last one to the search field.
    removeButtonOf(picker, ids.first())->setFocus(Qt::TabFocusReason);
    for (int index = 0; index < ids.size(); ++index) {
        SCOPED_TRACE(ids.at(index).toStdString());
        QWidget *focused = QApplication::focusWidget();
        ASSERT_EQ(controlName(focused), removeName(ids.at(index)));
        QTest::keyClick(focused, Qt::Key_Space);
        test::settle();
        ASSERT_EQ(picker->bundleIds(), ids.mid(index + 1));
        EXPECT_EQ(chipsMadeAnew(ids.mid(index + 1)), "");
        if (index + 1 < ids.size()) {
            EXPECT_TRUE(shownInChipArea(removeButtonOf(picker, ids.at(index + 1))->parentWidget(), picker));
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), picker->searchField())
        << controlName(QApplication::focusWidget()).toStdString();

    // For a developer's look at the sheet after a removal by keyboard (the second chip, reached with Tab from
    // the search): VIGILEX_VIEW_SHOT_DIR=<folder> saves it there as capture-sheet-removed.png.
    if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
        picker->setBundleIds(ids);
        test::settle();
        picker->searchField()->setFocus();
        QTest::keyClick(picker->searchField(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        test::settle();
        opened.sheet->grab().save(folder + QStringLiteral("/capture-sheet-removed.png"), "PNG");
    }
}

// The controls Tab reaches from `from` on, up to and with `to`.
QStringList tabChain(QWidget *from, QWidget *to)
{
    QStringList chain;
    QWidget *window = from->window();
    for (QWidget *control = from; control; control = control->nextInFocusChain()) {
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(window) && control->isEnabled()) {
            chain << controlName(control);
        }
        if (control == to || chain.size() > 200) {
            break;
        }
    }
    return chain;
}

TEST_F(FleetManagementTest, InTheCaptureSheetTabGoesFromTheSearchThroughTheChipsToTheButtons)
{
    const CaptureSheet opened = openCaptureSheet();
    ASSERT_NE(opened.sheet, nullptr);
    AppSearchSelector *picker = opened.picker;
    auto *cancel = test::child<QWidget>(opened.sheet, QStringLiteral("cancelButton"));
    const auto expected = [&] {
        QStringList chain{controlName(picker->searchField())};
        for (const QString &id : picker->bundleIds()) {
            chain << QStringLiteral("Remove ") + picker->model().displayName(id);
        }
        chain << QStringLiteral("selectAllQuavApps") << QStringLiteral("clearSelection") << controlName(cancel);
        return chain.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(tabChain(picker->searchField(), cancel).join(QLatin1Char('\n')).toStdString(), expected());

    // A chip added later takes its place among them.
    test::retype(picker->searchField(), QStringLiteral("com.example.stage-timer"));
    test::child<QPushButton>(picker, QStringLiteral("addCustomBundleId"))->click();
    test::settle();
    ASSERT_EQ(picker->bundleIds().size(), PayloadCaptureModel::defaultRelaunchIds().size() + 1);
    EXPECT_EQ(tabChain(picker->searchField(), cancel).join(QLatin1Char('\n')).toStdString(), expected());
}

// The room a 1366×768 screen leaves a window under a desktop with a 32 px top bar and a 40 px panel at the
// bottom. A sheet's window puts a title bar of about 37 px above the sheet, and its buttons should stay well
// clear of the bottom edge.
const QRect smallScreenAvailable(0, 32, 1366, 696);
constexpr int titleBarHeight = 37;
constexpr int bottomClearance = 30;

TEST_F(FleetManagementTest, TheCaptureSheetsButtonsStayOnASmallScreenWhateverThePickerLists)
{
    const CaptureSheet opened = openCaptureSheet();
    ASSERT_NE(opened.sheet, nullptr);
    QDialog *sheet = opened.sheet;
    AppSearchSelector *picker = opened.picker;
    auto *capture = test::child<QWidget>(sheet, QStringLiteral("captureButton"));
    const int before = sheet->height();
    // The sheet at the top of the room it has, at its height now, the least its layout allows and the height
    // its layout asks for.
    const auto buttonsOnScreen = [&] {
        const int lowest = smallScreenAvailable.bottom() + 1 - bottomClearance;
        for (int height : {sheet->height(), sheet->minimumSizeHint().height(), sheet->heightForWidth(sheet->width())}) {
            EXPECT_LE(smallScreenAvailable.top() + titleBarHeight + height, lowest)
                << "a sheet " << height << " px tall";
        }
        const int bottom = capture->mapTo(sheet, QPoint(0, capture->height())).y();
        EXPECT_LE(bottom, sheet->height());
    };
    buttonsOnScreen();

    // Searching for what many apps have in common: the picker lists as many matches as it shows at once.
    for (const QString &text : {QStringLiteral("quav"), QStringLiteral("com.")}) {
        SCOPED_TRACE(text.toStdString());
        test::retype(picker->searchField(), text);
        test::settle();
        EXPECT_TRUE(picker->results()->isVisible());
        EXPECT_GE(picker->results()->count(), 10);
        buttonsOnScreen();

        // For a developer's look at the sheet listing matches: VIGILEX_VIEW_SHOT_DIR=<folder> saves it there.
        if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
            const QString name = QStringLiteral("/capture-sheet-matches-") + QString(text).remove(QLatin1Char('.'));
            sheet->grab().save(folder + name + QStringLiteral(".png"), "PNG");
            sheet->screen()->grabWindow(0).save(folder + name + QStringLiteral("-screen.png"), "PNG");
        }

        // Cleared, the sheet is as tall as it was before (once its layouts have followed).
        test::retype(picker->searchField(), QString());
        EXPECT_TRUE(test::waitUntil([&] { return sheet->height() == before; }))
            << sheet->height() << " px tall, " << before << " px before the search";
        buttonsOnScreen();
    }
}

TEST_F(FleetManagementTest, WhileTheConsoleIsLockedTheSwitchesAndTheUploadAreReadOnly)
{
    const QString shared = views->agent.context.paths.shared;
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/Morvane")));
    views->appLock.setIsLocked(true);
    auto *page = new FleetManagementView(views->environment());
    const auto window = test::shownWindow(page);
    test::settle();

    auto *notice = test::child<QLabel>(page, QStringLiteral("lockedNotice"));
    EXPECT_TRUE(notice->isVisible());
    for (const char *name : {"enableScoutReportingToggle", "systemScoutToggle", "appScoutToggle", "activityScoutToggle",
                             "sensitiveContextToggle", "remoteRestartToggle", "appManagementToggle",
                             "updateScopePicker", "saveAndApplyButton", "captureUploadButton"}) {
        EXPECT_FALSE(test::child<QWidget>(page, QString::fromLatin1(name))->isEnabled()) << name;
    }
    EXPECT_TRUE(test::child<QPushButton>(page, QStringLiteral("refreshPayloadsButton"))->isEnabled());

    // The models refuse as well: nothing changes, nothing is saved, deployed or uploaded.
    FleetSwitchesModel &switches = page->switchesModel();
    switches.setFleetEnabled(false);
    EXPECT_TRUE(switches.switches().fleetEnabled);
    switches.saveAndApplyScoutSettings();
    EXPECT_FALSE(defaults().contains(FleetSettingsStore::updateSearchScopeKey));
    EXPECT_EQ(switches.saveStatus(), std::nullopt);
    PayloadCaptureModel &payloads = page->payloadModel();
    payloads.openCaptureSheet();
    EXPECT_FALSE(payloads.showingCaptureSheet());
    EXPECT_EQ(page->captureSheet(), nullptr);
    payloads.setCaptureName(QStringLiteral("Locked"));
    payloads.setCaptureFolder(QStringLiteral("/Users/Shared/Morvane"));
    EXPECT_FALSE(payloads.captureEnabled());
    test::runTask(payloads.captureAndUploadPayload());
    test::settle();
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("payload")), 0);
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("device_telemetry")), 0);

    // Unlocked, the page is the administrator's again.
    views->appLock.setIsLocked(false);
    test::settle();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(test::child<QWidget>(page, QStringLiteral("saveAndApplyButton"))->isEnabled());
    EXPECT_TRUE(test::child<QWidget>(page, QStringLiteral("captureUploadButton"))->isEnabled());
    EXPECT_TRUE(payloads.captureEnabled());
}

} // namespace
} // namespace vigilex
