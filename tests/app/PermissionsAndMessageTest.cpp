// The application over its services: the tray follows the permission probes, the help opens from the
// permissions service, and the administrator message comes back after the program restarts.
#include "AppTestSupport.h"

#include "agent/commands/RemoteMessageController.h"
#include "agent/permissions/SystemPermissions.h"
#include "app/ConsoleContext.h"
#include "app/QUAVVigilexApp.h"
#include "app/StatusItem.h"
#include "console/commands/RemoteMessagePanel.h"
#include "console/commands/RemoteMessageView.h"

#include <QDir>
#include <QLabel>

namespace vigilex {
namespace {

using test::HostTest;

// Symbol shown by the status item while a permission is unknown or failing.
const QString kTriangle = QStringLiteral("exclamationmark.triangle.fill");

class PermissionsAppTest : public HostTest
{
protected:
    const AgentPaths &paths() const { return agent.context.paths; }
    // Creates the desktop, documents and shared folders that the probes read; the bundle helper
    // creates a bundle folder inside the applications folder.
    void makeReadableFolders()
    {
        ASSERT_TRUE(QDir().mkpath(paths().desktop));
        ASSERT_TRUE(QDir().mkpath(paths().documents));
        ASSERT_TRUE(QDir().mkpath(paths().shared));
    }
    void makeWritableBundle()
    {
        ASSERT_TRUE(QDir().mkpath(paths().applications + QStringLiteral("/Booth.app/Contents")));
    }
};

TEST_F(PermissionsAppTest, NoTriangleWhenEveryProbePasses)
{
    makeReadableFolders();
    makeWritableBundle();
    ConsoleContext console(*host);
    StatusItem item(*host, console.roster(), {});
    // Before the services run, no probe has happened, and the item already shows the warning.
    EXPECT_EQ(item.currentChoice().symbolName, kTriangle) << "nothing is known before the first check";

    host->startServices();
    EXPECT_EQ(host->systemPermissions().appManagement(), SystemPermissions::Status::granted);
    EXPECT_EQ(host->systemPermissions().fullDiskAccess(), SystemPermissions::Status::granted);
    EXPECT_EQ(item.currentChoice().symbolName, QStringLiteral("shield.checkered"));
    host->stopServices();
}

TEST_F(PermissionsAppTest, TheTriangleGoesWhenTheGrantArrivesAndTheHelpIsOurOwnWindow)
{
    makeReadableFolders();
    QUAVVigilexApp app(*host, QStringLiteral("/opt/quav-vigilex"));
    ConsoleContext console(*host);
    StatusItem item(*host, console.roster(), {});
    host->startServices();
    // Without a writable bundle the application-management probe stays unknown, not granted.
    EXPECT_EQ(host->systemPermissions().appManagement(), SystemPermissions::Status::unknown);
    EXPECT_EQ(item.currentChoice().symbolName, kTriangle);

    // "Open settings" shows the help window and starts the grant watch.
    host->systemPermissions().openSystemSettings(SystemPermissions::appManagementAnchor);
    ASSERT_NE(app.permissionHelp(), nullptr);
    EXPECT_TRUE(app.permissionHelp()->isVisible());
    EXPECT_EQ(app.permissionHelp()->sections().front().title, QStringLiteral("Write Access to Applications"));
    ASSERT_NE(host->systemPermissions().grantWatchTask(), nullptr);

    // An app bundle becomes writable: the watch's next check clears the triangle and the help shows it.
    makeWritableBundle();
    // Advancing the test clock by three seconds lets the grant watch run its next check, which now
    // finds the bundle writable and then stops the watch task.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(item.currentChoice().symbolName, QStringLiteral("shield.checkered"));
    EXPECT_EQ(app.permissionHelp()->sections().front().status, QStringLiteral("Granted"));
    EXPECT_FALSE(host->systemPermissions().grantWatchTask()->isRunning());
    host->stopServices();
}

// Two runs of the program over the same home: a message shown in the first is back in the second.
class MessageRestartTest : public test::HomeTest
{
protected:
    // One program run over a shared home; its fetcher answers every heartbeat with status 200 and
    // an empty body, so no network is used.
    struct Run
    {
        explicit Run(const QString &root) : agent(root)
        {
            host = std::make_unique<ServiceHost>(agent.context);
            host->heartbeatManager().setFetcher(
                [](QNetworkRequest, QByteArray) -> QCoro::Task<morvane::HeartbeatResponse> {
                    co_return morvane::HeartbeatResponse{200, {}};
                });
            app = std::make_unique<QUAVVigilexApp>(*host, QStringLiteral("/opt/quav-vigilex"));
        }
        // Services stop first, then the application built over *host is destroyed, and only then
        // the host itself.
        ~Run()
        {
            host->stopServices();
            app.reset();
            host.reset();
        }
        RemoteMessageWindow *window() const { return app->messagePanel()->window(); }

        test::TestAgent agent;
        std::unique_ptr<ServiceHost> host;
        std::unique_ptr<QUAVVigilexApp> app;
    };

    void SetUp() override { home.setEnv("VIGILEX_SYSTEMCTL", QStringLiteral("/bin/true")); }
};

TEST_F(MessageRestartTest, AMessageOnScreenComesBackAfterARestartUntilItIsCleared)
{
    // Message 31 with the false flag; in the later run its card must have no dismiss button.
    const RemoteMessage locked{31, QStringLiteral("Closing"), QStringLiteral("Pack up the <b>printers</b>"), false,
                               QDateTime(QDate(2026, 3, 2), QTime(21, 30), QTimeZone::utc())};
    {
        Run first{home.path()};
        first.host->startServices();
        EXPECT_EQ(first.window(), nullptr);
        first.host->messageController().present(locked);
        ASSERT_NE(first.window(), nullptr);
        EXPECT_TRUE(first.window()->isVisible());
    }
    // A fresh agent over the same home reads the stored settings after the first run has been
    // destroyed, showing that the shown message was persisted.
    test::TestAgent probe{home.path()};
    EXPECT_EQ(probe.settings.activeRemoteMessage(), locked);

    {
        Run second{home.path()};
        EXPECT_EQ(second.window(), nullptr) << "nothing is shown before the services start";
        second.host->startServices();
        ASSERT_NE(second.window(), nullptr);
        EXPECT_TRUE(second.window()->isVisible());
        EXPECT_EQ(second.host->messageController().activeMessage(), locked);
        EXPECT_EQ(second.window()->card()->titleLabel()->text(), QStringLiteral("Closing"));
        EXPECT_EQ(second.window()->card()->messageLabel()->text(), QStringLiteral("Pack up the <b>printers</b>"));
        EXPECT_EQ(second.window()->card()->dismissButton(), nullptr);

        // Restarting the services does not show it twice.
        RemoteMessageWindow *shown = second.window();
        second.host->stopServices();
        second.host->startServices();
        // Stopping and starting the services again must keep the same window instead of creating
        // another.
        EXPECT_EQ(second.window(), shown);

        // Closing clears the stored active message, so the third run shows no window.
        second.host->messageController().close();
    }
    Run third{home.path()};
    third.host->startServices();
    EXPECT_EQ(third.window(), nullptr);
}

} // namespace
} // namespace vigilex
