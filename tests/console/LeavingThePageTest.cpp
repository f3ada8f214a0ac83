// Leaving a page in the middle of an action: the user presses a button, then at once chooses another row of
// the sidebar, and the main window deletes the page. What the action must do still happens — the server
// receives every request, the files hold what they must, the failures are logged — with no page left to
// show it.
#include "../agent/updates/UpdateTestSupport.h"
#include "agent/enforcement/PolicyEngine.h"
#include "console/base/ActionOwner.h"
#include "console/fleet/FleetManagementView.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineDetailView.h"
#include "core/AppLog.h"
#include "support/LogCapture.h"

#include "MainWindowFixture.h"

#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

const QString booth = QStringLiteral("C02-BOOTH");

// Every case runs in one main window and against one fake server. The server knows the booth
// machine and offers three app updates, and the policy engine permits automatic updates.
class LeavingThePageTest : public test::MainWindowTest
{
protected:
    // Before each test, registers the booth with the fake server and installs three app bundles at
    // 1.0 on this computer. It also publishes a 1.1 zip of each app, so both the Updates page and
    // the machine page have work to do.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server.registerMachine(
            {booth, {}, QStringLiteral("Booth"), QStringLiteral("LDN"), QStringLiteral("London"), {}});
        // Three of the maker's apps at 1.0 here and on the booth machine, each with a 1.1 published.
        const QString applications = views->agent.context.paths.applications;
        // Both application folders must exist before bundles are written or scanned; mkpath does
        // nothing harmful when they already do.
        QDir().mkpath(applications);
        QDir().mkpath(views->agent.context.paths.userApplications);
        // The 1.1 zips are built in a scratch folder under the test home, apart from the
        // applications folder, so the installed bundles stay at 1.0 until an update replaces them.
        const QString scratch = home.file(QStringLiteral("scratch"));
        QDir().mkpath(scratch);
        QJsonArray releases;
        // For each app, a 1.0 bundle is installed and a 1.1 bundle with build 110 is zipped. The
        // zip's bytes are published to the server, and the resulting release, carrying the app's
        // display name, joins the list the server will offer.
        for (const auto &[id, name] : apps) {
            test::writeBundle(applications, name + QStringLiteral(".app"), id, QStringLiteral("1.0"),
                              QStringLiteral("100"));
            const QString zipName = name + QStringLiteral(" 1.1.zip");
            const QString zip = test::bundleZip(scratch, zipName, name + QStringLiteral(".app"), id,
                                                QStringLiteral("1.1"), QStringLiteral("110"));
            AvailableUpdate release = test::release(id, QStringLiteral("1.1"), QStringLiteral("110"),
                                                    server.publishPackage(zipName, test::readBytes(zip)));
            release.name = name;
            releases.append(test::wireRelease(release));
        }
        // Set once after the loop, so the server offers all three releases together; the Updates
        // case waits for exactly three.
        server.setAppUpdates(releases);
        // A policy that lets this computer update its apps.
        DevicePolicy policy;
        // The cache is saved and then reloaded, so the engine acts on the automatic mode read from
        // disk; the assertion stops SetUp if the save fails.
        policy.updatePolicy.mode = UpdatePolicy::UpdateMode::automatic;
        ASSERT_TRUE(views->policyEngine.saveCache(policy));
        views->policyEngine.loadFromDisk();
    }

    // The booth machine reports the three apps at 1.0 at the page's next load.
    void boothReportsItsApps()
    {
        // Scripts the next GET of device_installed_apps with a compact JSON body naming the
        // booth's serial and the three apps at 1.0, which are behind the published 1.1 releases.
        QJsonArray reported;
        for (const auto &[id, name] : apps) {
            reported.append(QJsonObject{{QStringLiteral("bundle_id"), id},
                                        {QStringLiteral("name"), name},
                                        {QStringLiteral("version"), QStringLiteral("1.0")}});
        }
        server.scriptResponse(
            QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200,
            QJsonDocument(QJsonObject{{QStringLiteral("serial"), booth}, {QStringLiteral("apps"), reported}})
                .toJson(QJsonDocument::Compact));
    }

    // The page of a sidebar row, once chosen.
    template<class T> T *choose(const SidebarSelection &selection)
    {
        // The settle lets the window swap pages before the current page is read; qobject_cast
        // yields null when the page is not a T, which the callers that check it treat as a failed
        // start.
        click(rowOf(selection));
        test::settle();
        return qobject_cast<T *>(view->currentPage());
    }
    MachineDetailView *boothPage() { return choose<MachineDetailView>(SidebarSelection::machine(booth)); }

    // Chooses the dashboard: the page of the action goes.
    void leave()
    {
        // A QPointer turns null when its widget is deleted, so it shows whether choosing the
        // default (dashboard) selection really destroyed the page that started the action.
        const QPointer<QWidget> page = view->currentPage();
        click(rowOf(SidebarSelection{}));
        test::settle();
        ASSERT_TRUE(page.isNull()) << "the page was deleted";
    }

    int updateCommands() const
    {
        // Counts only the update_app commands recorded for the booth and ignores any other
        // command, so the Machine page case expects exactly one per app, three in all.
        int sent = 0;
        for (const auto &command : server.commands(booth)) {
            sent += command.command == QLatin1String("update_app") ? 1 : 0;
        }
        return sent;
    }

    // Bundle ids paired with the names used for the .app folders, the zips and the reported apps;
    // its order is the order of installation and of the releases.
    const std::vector<std::pair<QString, QString>> apps{{test::kTether, QStringLiteral("Tether")},
                                                        {test::kKiosk, QStringLiteral("Kiosk")},
                                                        {test::kPrint, QStringLiteral("Print")}};
};

TEST_F(LeavingThePageTest, AnActionStartedOnAPageRunsToItsEndWhenAnotherRowIsChosen)
{
    // The log capture lives through every case, so the failure lines the last three cases wait for
    // are counted from this point on.
    const auto window = openWindow(2);
    test::LogCapture log;
    const QString shared = views->agent.context.paths.shared;

    // One action left part way through. start must succeed before the page is left, underway (when
    // given) is checked right after the page goes, and done is polled until it holds.
    struct Case
    {
        const char *action;
        // Opens the page and presses the button; returns false when the page was not as expected.
        std::function<bool()> start;
        // What must have happened once the action ended (polled).
        std::function<bool()> done;
        // What shows, once the page has gone, that the action was still under way then (none: nothing to show).
        std::function<bool()> underway = {};
    };
    const Case cases[] = {
        {"Updates: Update All downloads and installs every update of the list",
         [&] {
             // Update All is pressed only once the update service lists all three releases and the
             // button is shown and enabled, so the click starts a full update.
             QWidget *page = choose<QWidget>(SidebarSelection{SidebarSelection::Page::updates, {}});
             auto *button = test::child<QPushButton>(page, QStringLiteral("updateAllButton"));
             if (!test::waitUntil([&] {
                     return views->updateService.availableUpdates().size() == 3 && button->isVisibleTo(page) &&
                            button->isEnabled();
                 })) {
                 return false;
             }
             button->click();
             return true;
         },
         [&] {
             // Done only when every installed bundle reads 1.1 and views->actions reports none
             // running, so the wait cannot end while one bundle is updated and another is still in
             // progress.
             for (const auto &[id, name] : apps) {
                 const QString bundle =
                     views->agent.context.paths.applications + QLatin1Char('/') + name + QStringLiteral(".app");
                 if (test::versionAt(bundle) != QStringLiteral("1.1")) {
                     return false;
                 }
             }
             return views->actions.runningCount() == 0;
         }},
        {"Machine page: Update All sends update_app for each app",
         [&] {
             // The reply is scripted before the page opens, so the page's first load sees three
             // apps at 1.0 behind the 1.1 releases and can enable Update All on the software tab.
             boothReportsItsApps();
             MachineDetailView *page = boothPage();
             if (!page) {
                 return false;
             }
             page->model().setDetailTab(MachineDetailModel::DetailTab::software);
             auto *button = test::child<QPushButton>(page, QStringLiteral("updateAllButton"));
             if (!test::waitUntil([&] { return button->isVisibleTo(page) && button->isEnabled(); })) {
                 return false;
             }
             button->click();
             return true;
         },
         [&] { return updateCommands() == 3; }},
        {"Policies: a failed server delete puts the policy back into the library file",
         [&] {
             // Two policies go into the library. In done, the restored Lobby is expected to come
             // back after Kiosk.
             DevicePolicy kiosk;
             kiosk.name = QStringLiteral("Kiosk");
             DevicePolicy lobby;
             lobby.name = QStringLiteral("Lobby");
             if (!views->policyEngine.savePolicies({lobby, kiosk})) {
                 return false;
             }
             // The DELETE is answered with a 503 only after 300 ms, so it is still pending when
             // the page is left and fails afterwards.
             server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("policy"), 503, "{}", {}, 300ms);
             QWidget *page = choose<QWidget>(SidebarSelection{SidebarSelection::Page::policies, {}});
             test::child<QToolButton>(page, QStringLiteral("deletePolicy"))->click(); // the first: Lobby
             // True only once the delete has begun fleet work, which shows the click reached the
             // engine before the page is left.
             return views->policyEngine.hasFleetWork();
         },
         [&] {
             QStringList names;
             for (const DevicePolicy &policy : views->policyEngine.loadPolicies()) {
                 names << policy.name;
             }
             // The failed delete must end the fleet work and put Lobby back in the library file.
             return !views->policyEngine.hasFleetWork() && names == QStringList({"Kiosk", "Lobby"});
         }},
        {"Fleet Management: a capture whose sheet was cancelled is still uploaded",
         [&] {
             // A preset file in the shared folder gives the capture something to zip.
             QDir().mkpath(shared + QStringLiteral("/Morvane/presets"));
             QFile file(shared + QStringLiteral("/Morvane/presets/look.xml"));
             if (!file.open(QIODevice::WriteOnly)) {
                 return false;
             }
             file.write("<look/>");
             file.close();
             // The upload's reply is held long enough for the user to leave while it is on its way.
             server.setReplyDelay(QStringLiteral("POST"), QStringLiteral("payload"), 2000ms);
             auto *page = choose<FleetManagementView>(SidebarSelection{SidebarSelection::Page::fleetManagement, {}});
             if (!page) {
                 return false;
             }
             test::child<QPushButton>(page, QStringLiteral("captureUploadButton"))->click();
             QDialog *sheet = page->captureSheet();
             if (!sheet) {
                 return false;
             }
             // The capture is started before the sheet is cancelled, so the cancel closes the
             // sheet but must not stop a capture already on its way.
             test::retype(test::child<QLineEdit>(sheet, QStringLiteral("captureNameField")), QStringLiteral("Harbour"));
             test::child<QPushButton>(sheet, QStringLiteral("captureButton"))->click();
             test::child<QPushButton>(sheet, QStringLiteral("cancelButton"))->click();
             // The zip is made and its upload has reached the server, which holds the reply back.
             return test::waitUntil(
                 [&] { return server.count(QStringLiteral("POST"), QStringLiteral("payload")) == 1; });
         },
         [&] {
             // Done when the server holds exactly one payload, named Harbour, and the private
             // temporary folder, hidden files included, is empty again.
             return server.payloads().size() == 1 &&
                    server.payloads().first().toObject().value(QStringLiteral("name")).toString() ==
                        QStringLiteral("Harbour") &&
                    QDir(views->agent.context.paths.privateTemp).entryList(QDir::Files | QDir::Hidden).isEmpty();
         },
         // The zip is kept until the upload's reply comes.
         [&] { return !QDir(views->agent.context.paths.privateTemp).entryList(QDir::Files | QDir::Hidden).isEmpty(); }},
        {"Machine page: a note whose save fails is logged",
         [&] {
             // The 500 is held for 300 ms, so the save fails only after the page has gone; the log
             // line must then come from code that outlives the page.
             server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_notes"), 500, "{}", {}, 300ms);
             MachineDetailView *page = boothPage();
             if (!page) {
                 return false;
             }
             QTest::keyClicks(test::child<QPlainTextEdit>(page, QStringLiteral("noteField")), QStringLiteral("Tape"));
             test::child<QToolButton>(page, QStringLiteral("sendNoteButton"))->click();
             return true;
         },
         [&] { return log.countStartingWith(QStringLiteral("Failed to save note for C02-BOOTH")) == 1; }},
        {"Machine page: a note whose delete fails is logged",
         [&] {
             // A note is first added through the agent, so the page shows a note card with a
             // delete button. The wait makes sure that card exists before its delete is scripted
             // to fail.
             test::runTask(views->agent.fleet.addNote(booth, QStringLiteral("Agent"), QStringLiteral("Bring tape")));
             MachineDetailView *page = boothPage();
             if (!page || !test::waitUntil([&] { return page->findChild<QWidget *>(QStringLiteral("noteCard")); })) {
                 return false;
             }
             server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("device_notes"), 500, "{}", {}, 300ms);
             test::child<QToolButton>(page, QStringLiteral("deleteNoteButton"))->click();
             return true;
         },
         [&] { return log.countStartingWith(QStringLiteral("Failed to delete note")) == 1; }},
        {"Machine page: a log collection that fails is logged",
         [&] {
             MachineDetailView *page = boothPage();
             if (!page) {
                 return false;
             }
             // The failure is scripted once the page is open. Its 300 ms delay again lets the page
             // be deleted while the command is still pending.
             server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 500, "{}", {}, 300ms);
             test::child<QPushButton>(page, QStringLiteral("collectLogsButton"))->click();
             return true;
         },
         [&] { return log.countStartingWith(QStringLiteral("Failed to collect logs for C02-BOOTH")) == 1; }},
    };
    // The cases run in turn in the same window. A failed start aborts the test, because the later
    // steps would act on the wrong page.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(c.start()) << "the action could not be started";
        leave();
        if (c.underway) {
            ASSERT_TRUE(c.underway()) << "the action had ended before the page went";
        }
        // Each action gets up to 30 seconds to finish; the settle afterwards drains leftover
        // events so the next case starts from a quiet window.
        EXPECT_TRUE(test::waitUntil(c.done, 30000));
        test::settle();
    }
}

} // namespace
} // namespace vigilex
