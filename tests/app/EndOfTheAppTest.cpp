// The application's end while its main window is shown on a fleet machine's page that is still loading: the
// application object goes as the program's end takes it, over the real services and the development fleet server.
#include "app/ConsoleContext.h"
#include "app/QUAVVigilexApp.h"
#include "app/ServiceHost.h"
#include "console/machine/MachineDetailView.h"
#include "console/machine/MachineStatusModel.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/shell/ContentView.h"
#include "console/shell/Sidebar.h"
#include "console/shell/SidebarModel.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "support/SteppedDemo.h"
#include "support/TestHome.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace vigilex {
namespace {

using devserver::FleetDevServer;
using namespace std::chrono_literals;

class EndOfTheAppTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        home.setEnv("VIGILEX_SYSTEMCTL", QStringLiteral("/bin/true"));
        ASSERT_GT(server.start(), 0);
        // Commands are carried out only when a test steps the fleet.
        const auto demo = test::startSteppedDemo(server);
        serial = test::reportingMachine(demo);
        agent = std::make_unique<test::TestAgent>(home.path(), server.baseUrl());
        // Paired with a secret the server issued, kept under a bundle identifier of this test's own.
        AppLog::setBundleIdentifier(QStringLiteral("com.morvane.test.app-end.") +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces));
        const auto issued = server.issueSecret(account);
        agent->defaults.set(FleetSettingsStore::photographerKey, account);
        ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, account));
        agent->defaults.set(FleetSettingsStore::autoStartServicesKey, false);
        host = std::make_unique<ServiceHost>(agent->context);
    }

    void TearDown() override
    {
        host.reset();
        if (agent) {
            agent->secrets.deleteSecret(account);
        }
        AppLog::setBundleIdentifier(QString());
    }

    const QString account = QStringLiteral("Studio Account");
    FleetDevServer server;
    QString serial;
    std::unique_ptr<test::TestAgent> agent;
    std::unique_ptr<ServiceHost> host;
};

TEST_F(EndOfTheAppTest, TheAppGoesWhileItsMainWindowShowsAMachinePageThatIsLoading)
{
    // The telemetry comes late: the page is still waiting for it when the application goes.
    server.setReplyDelay(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 5000ms);
    auto app = std::make_unique<QUAVVigilexApp>(*host, QStringLiteral("/opt/quav-vigilex"));
    app->setTrayAvailability([] { return false; });
    app->launch();
    const QPointer<QWidget> main = app->windows().window(WindowId::main);
    ASSERT_TRUE(main && main->isVisible());
    auto *content = main->findChild<ContentView *>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return app->console().roster().machine(serial) != nullptr; }, 60000));

    // The machine's row, clicked as a user clicks it.
    QTreeView *list = content->sidebar()->list();
    ASSERT_TRUE(test::waitUntil(
        [&] { return content->sidebar()->model()->indexOf(SidebarSelection::machine(serial)).isValid(); }, 60000));
    const QModelIndex row = content->sidebar()->model()->indexOf(SidebarSelection::machine(serial));
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    const QPointer<MachineDetailView> page = qobject_cast<MachineDetailView *>(content->currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return page->model().status().telemetryLoading(); }, 60000));
    ASSERT_TRUE(page->isVisible());

    // The end of the program: the main window goes with the application, before what it shows.
    app.reset();
    EXPECT_TRUE(main.isNull());
    EXPECT_TRUE(page.isNull());
}

} // namespace
} // namespace vigilex
