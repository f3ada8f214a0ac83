#include "agent/enforcement/PolicyEngine.h"
#include "agent/settings/SettingsTransferService.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/Palette.h"
#include "console/policy/PolicyManagerModel.h"
#include "console/policy/PolicyManagerView.h"
#include "core/AppLock.h"
#include "support/Async.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using devserver::FleetDevServer;

class PolicyManagerTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(port, 0);
        views.pair(server);
    }
    void TearDown() override { views.agent.keychain.remove(AppLock::rawValue(AppLock::LockScope::policy)); }

    PolicyManagerModel &model() { return view->model(); }
    PolicyEngine &engine() { return views.policyEngine; }
    template<typename T> T *find(const char *name) { return test::child<T>(view, QString::fromLatin1(name)); }
    QString status()
    {
        auto *label = find<QLabel>("syncStatus");
        return label->isVisible() ? label->text() : QString();
    }
    QStringList names() const
    {
        QStringList list;
        for (const DevicePolicy &policy : view->model().policies()) {
            list << policy.name;
        }
        return list;
    }
    QStringList fileNames()
    {
        QStringList list;
        for (const DevicePolicy &policy : engine().loadPolicies()) {
            list << policy.name;
        }
        return list;
    }
    QStringList serverNames() const
    {
        QStringList list;
        for (const QJsonValue &policy : server.policies()) {
            list << policy.toObject().value(QLatin1String("name")).toString();
        }
        return list;
    }
    // Writes policies with these names to the library and reads it into the page.
    void seed(const QStringList &policyNames)
    {
        std::vector<DevicePolicy> policies;
        for (const QString &name : policyNames) {
            DevicePolicy policy;
            policy.name = name;
            policies.push_back(policy);
        }
        ASSERT_TRUE(engine().savePolicies(policies));
        model().loadPolicies();
    }
    void deployAndWait()
    {
        ASSERT_TRUE(model().deployPolicies());
        ASSERT_TRUE(test::waitUntil([&] { return !model().isSyncing(); }));
    }
    bool waitForStatus(const QString &text)
    {
        return test::waitUntil([&] { return model().syncStatus() == text && !engine().hasFleetWork(); });
    }

    FleetDevServer server;
    int port = server.start(); // before the harness takes the server's address
    test::ViewHarness views{home.path(), server.baseUrl()};
    PolicyManagerView *view = new PolicyManagerView(views.environment());
    // A view no test put into a window is deleted here, before the services it reads.
    QPointer<PolicyManagerView> unshownView{view};

public:
    ~PolicyManagerTest() override { delete unshownView.data(); }
};

TEST_F(PolicyManagerTest, NewPolicyDeployRenameAndDeleteReachTheFleetServer)
{
    const auto window = test::shownWindow(view);
    QAbstractItemModelTester tester(&model().list(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Nothing yet: the empty state; an empty deploy is a success.
    EXPECT_TRUE(find<kit::EmptyStateView>("noPolicySelected")->isVisible());
    QTest::mouseClick(find<QPushButton>("deployPolicies"), Qt::LeftButton);
    ASSERT_TRUE(waitForStatus(QStringLiteral("Deployed 0 policies")));
    EXPECT_EQ(find<QLabel>("syncStatus")->palette().color(QPalette::WindowText), kit::color(kit::SystemColor::green));

    // "New Policy": appended, selected, written, the engine told (its hold on syncs begins), status cleared.
    QTest::mouseClick(find<QPushButton>("newPolicy"), Qt::LeftButton);
    EXPECT_EQ(names(), QStringList{"New Policy"});
    EXPECT_EQ(fileNames(), QStringList{"New Policy"});
    EXPECT_TRUE(engine().localEditAuthorityUntil().has_value());
    EXPECT_EQ(status(), QString());
    const DevicePolicy created = model().policies().front();
    EXPECT_EQ(model().selectedPolicyId(), created.id);
    EXPECT_FALSE(created.restartSchedule.enabled);
    EXPECT_EQ(created.restartSchedule.hour, 1);
    EXPECT_EQ(created.updatePolicy.mode, UpdatePolicy::UpdateMode::adminApproved);
    EXPECT_EQ(created.updatePolicy.windowStart, 1);
    EXPECT_EQ(created.updatePolicy.windowEnd, 5);
    auto *list = find<QListView>("policyList");
    EXPECT_EQ(list->currentIndex().row(), 0);

    // The editor renames it in place once the name is entered: the row and the file follow, the editor is not
    // rebuilt.
    QWidget *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    test::retype(find<QLineEdit>("policyName"), QStringLiteral("Kiosk & Lobby"));
    QTest::keyClick(find<QLineEdit>("policyName"), Qt::Key_Return);
    EXPECT_EQ(view->editor(), editor);
    EXPECT_EQ(model().list().index(0).data().toString(), QStringLiteral("Kiosk & Lobby"));
    EXPECT_EQ(fileNames(), QStringList{"Kiosk & Lobby"});

    // "Deploy": the server holds it in its wire form, keys in snake_case.
    QTest::mouseClick(find<QPushButton>("deployPolicies"), Qt::LeftButton);
    EXPECT_FALSE(find<QPushButton>("deployPolicies")->isEnabled()) << "one deploy at a time";
    ASSERT_TRUE(waitForStatus(QStringLiteral("Deployed 1 policy")));
    EXPECT_TRUE(find<QPushButton>("deployPolicies")->isEnabled());
    ASSERT_EQ(server.policies().size(), 1);
    const QJsonObject wire = server.policies().at(0).toObject();
    EXPECT_EQ(wire.value(QLatin1String("name")).toString(), QStringLiteral("Kiosk & Lobby"));
    for (const char *key : {"assigned_serials", "keep_alive_rules", "restart_schedule", "update_policy",
                            "app_restart_rules", "retention_rules", "monitored_shares"}) {
        EXPECT_TRUE(wire.contains(QLatin1String(key))) << key;
    }
    EXPECT_FALSE(wire.contains(QLatin1String("assignedSerials")));

    // Delete goes ahead without a question.
    QTest::mouseClick(find<QToolButton>("deletePolicy"), Qt::LeftButton);
    EXPECT_TRUE(views.prompter.empty());
    EXPECT_EQ(names(), QStringList()) << "removed locally at once";
    EXPECT_EQ(fileNames(), QStringList());
    EXPECT_EQ(model().selectedPolicyId(), std::nullopt);
    EXPECT_TRUE(find<kit::EmptyStateView>("noPolicySelected")->isVisible());
    ASSERT_TRUE(waitForStatus(QStringLiteral("Deleted 1 policy")));
    EXPECT_TRUE(server.policies().isEmpty());
    EXPECT_EQ(server.count(QStringLiteral("DELETE"), QStringLiteral("policy")), 1);
}

TEST_F(PolicyManagerTest, FailedServerDeletesComeBackInNameOrder)
{
    // The outcome texts.
    EXPECT_EQ(policytexts::deployStatus(2, 0), QStringLiteral("Deployed 2 policies"));
    EXPECT_EQ(policytexts::deployStatus(1, 1), QStringLiteral("Deployed 1, failed 1"));
    EXPECT_EQ(policytexts::deleteStatus(0, {}), QStringLiteral("Deleted 0 policies"));
    EXPECT_EQ(policytexts::deleteStatus(3, {QStringLiteral("B")}), QStringLiteral("Deleted 2, failed 1"));
    EXPECT_EQ(policytexts::deleteStatus(2, {QStringLiteral("A"), QStringLiteral("B")}),
              QStringLiteral("Delete failed for A, B"));

    seed({QStringLiteral("Charlie"), QStringLiteral("alpha"), QStringLiteral("Bravo"), QStringLiteral("delta")});
    deployAndWait();
    EXPECT_EQ(model().syncStatus(), QStringLiteral("Deployed 4 policies"));
    model().select(model().policies().front().id);

    // Charlie's delete fails, Bravo's succeeds: Charlie comes back, the list is sorted by name, and written.
    server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("policy"), 500, R"({"error":"Database busy"})");
    ASSERT_TRUE(model().deleteRows({2, 0}));
    EXPECT_EQ(names(), QStringList({"alpha", "delta"}));
    EXPECT_EQ(model().selectedPolicyId(), std::nullopt) << "the selected policy was the first deleted";
    ASSERT_TRUE(waitForStatus(QStringLiteral("Deleted 1, failed 1")));
    EXPECT_TRUE(model().syncIsError());
    EXPECT_EQ(names(), QStringList({"alpha", "Charlie", "delta"}));
    EXPECT_EQ(fileNames(), names());
    EXPECT_EQ(serverNames(), QStringList({"Charlie", "alpha", "delta"}));

    // Every delete fails: each named, in the batch's order.
    server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("policy"), 500, "{}");
    server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("policy"), 503, "{}");
    ASSERT_TRUE(model().deleteRows({2, 1}));
    ASSERT_TRUE(waitForStatus(QStringLiteral("Delete failed for Charlie, delta")));
    EXPECT_EQ(names(), QStringList({"alpha", "Charlie", "delta"}));
}

TEST_F(PolicyManagerTest, APolicyDeletedDuringADeployIsNotUploadedAgain)
{
    seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    deployAndWait();
    ASSERT_EQ(serverNames(), QStringList({"A", "B", "C"}));
    server.clearReceived();

    // The deploy's uploads are slow; B is deleted while A's upload is under way.
    server.setReplyDelay(QStringLiteral("POST"), QStringLiteral("policy"), 300ms);
    ASSERT_TRUE(model().deployPolicies());
    ASSERT_TRUE(test::waitUntil([&] { return server.count(QStringLiteral("POST"), QStringLiteral("policy")) == 1; }));
    ASSERT_TRUE(model().deleteRows({1}));
    EXPECT_TRUE(model().isSyncing());
    ASSERT_TRUE(waitForStatus(QStringLiteral("Deleted 1 policy")));
    EXPECT_FALSE(model().isSyncing());

    EXPECT_EQ(serverNames(), QStringList({"A", "C"}));
    // A, then C (B skipped), then the delete of B once the deploy is over.
    QStringList requests;
    for (const FleetDevServer::ReceivedRequest &request : server.received()) {
        if (request.path == QLatin1String("/api/policy")) {
            requests
                << request.method + QLatin1Char(' ') +
                       (request.method == QLatin1String("POST")
                            ? QJsonDocument::fromJson(request.body).object().value(QLatin1String("name")).toString()
                            : request.query);
        }
    }
    ASSERT_EQ(requests.size(), 3) << requests.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(requests.at(0), QStringLiteral("POST A"));
    EXPECT_EQ(requests.at(1), QStringLiteral("POST C"));
    EXPECT_TRUE(requests.at(2).startsWith(QStringLiteral("DELETE uuid="))) << requests.at(2).toStdString();
}

TEST_F(PolicyManagerTest, ADamagedLibraryIsKeptAsideAndAFailedWriteIsReported)
{
    const QByteArray damaged = R"([{"name": "Kiosk", "updatePolicy": {"mode": "sometimes"}}])";
    const QString path = engine().policiesFilePath();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const auto window = test::shownWindow(view); // coming on screen reads the library
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(model().syncIsError());
    EXPECT_TRUE(
        status().startsWith(QStringLiteral("policies.json could not be read; it was kept as policies.json.corrupt-")))
        << status().toStdString();
    EXPECT_EQ(find<QLabel>("syncStatus")->palette().color(QPalette::WindowText), kit::color(kit::SystemColor::orange));
    const QStringList copies =
        QDir(engine().supportDirectory()).entryList({QStringLiteral("policies.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile kept(engine().supportDirectory() + QLatin1Char('/') + copies.at(0));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_FALSE(QFile::exists(path));

    // The next change writes a fresh library beside the kept copy.
    QTest::mouseClick(find<QPushButton>("newPolicy"), Qt::LeftButton);
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(fileNames(), QStringList{"New Policy"});

    // A folder that cannot be written (a file stands in its way): the change is reported, not lost silently.
    const QString folder = engine().supportDirectory();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(find<QPushButton>("newPolicy"), Qt::LeftButton);
    EXPECT_EQ(names().size(), 2);
    EXPECT_EQ(status(), policytexts::saveFailed);
    EXPECT_TRUE(model().syncIsError());
}

TEST_F(PolicyManagerTest, ADeleteThatCannotBeWrittenKeepsThePolicyHereAndOnTheServer)
{
    seed({QStringLiteral("Kiosk"), QStringLiteral("Lobby")});
    const auto window = test::shownWindow(view);
    deployAndWait();
    ASSERT_EQ(serverNames(), QStringList({"Kiosk", "Lobby"}));
    model().select(model().policies().front().id);

    // The library cannot be written (a file stands where its folder was).
    const QString folder = engine().supportDirectory();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QTest::mouseClick(find<QToolButton>("deletePolicy"), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(engine().hasFleetWork()) << "nothing is deleted on the server";
    EXPECT_EQ(server.count(QStringLiteral("DELETE"), QStringLiteral("policy")), 0);
    EXPECT_EQ(serverNames(), QStringList({"Kiosk", "Lobby"}));
    EXPECT_EQ(names(), QStringList({"Kiosk", "Lobby"})) << "the list shows what the library still holds";
    ASSERT_NE(model().selectedPolicy(), nullptr);
    EXPECT_EQ(model().selectedPolicy()->name, QStringLiteral("Kiosk"));
    EXPECT_NE(view->editor(), nullptr);
    EXPECT_EQ(status(), policytexts::saveFailed);
    EXPECT_TRUE(model().syncIsError());
    EXPECT_EQ(find<QLabel>("syncStatus")->palette().color(QPalette::WindowText), kit::color(kit::SystemColor::orange));
}

TEST_F(PolicyManagerTest, ARestoreThatCannotBeWrittenKeepsItsFailureOnScreen)
{
    seed({QStringLiteral("Kiosk"), QStringLiteral("Lobby")});
    const auto window = test::shownWindow(view);
    // The server refuses the delete a moment later; meanwhile the library becomes unwritable (a file stands
    // where its folder was), so the failed policy cannot be written back.
    server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("policy"), 503, "{}", {}, 300ms);
    ASSERT_TRUE(model().deleteRows({0}));
    const QString folder = engine().supportDirectory();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !engine().hasFleetWork(); }));
    test::settle();
    EXPECT_EQ(names(), QStringList({"Kiosk", "Lobby"})) << "the list shows the policy that came back";
    EXPECT_EQ(status(), policytexts::saveFailed) << "not overwritten by the delete's outcome";
    EXPECT_TRUE(model().syncIsError());
}

TEST_F(PolicyManagerTest, AnImportWhileThePageIsOpenIsShownAtOnceAndSurvivesTheNextEdit)
{
    seed({QStringLiteral("Local")});
    const auto window = test::shownWindow(view);
    ASSERT_EQ(names(), QStringList{"Local"});

    // The Settings window's import: a settings file with two policies, read and applied by the transfer
    // service.
    SettingsTransferService::SettingsSnapshot snapshot;
    for (const QString &name : {QStringLiteral("Imported A"), QStringLiteral("Imported B")}) {
        DevicePolicy policy;
        policy.name = name;
        snapshot.policies.push_back(policy);
    }
    const QString file = home.path() + QStringLiteral("/settings-export.json");
    SettingsTransferService::writeExportFile(file, SettingsTransferService::encode(snapshot));
    const SettingsTransferService::Services services{views.agent.context, views.policyEngine, views.folderRetention,
                                                     views.shareMonitor};
    SettingsTransferService::importSnapshot(
        SettingsTransferService::decode(SettingsTransferService::readImportFile(file)), services);
    ASSERT_EQ(fileNames(), QStringList({"Imported A", "Imported B"}));

    // The page shows the imported library, and its editor the first imported policy.
    EXPECT_EQ(names(), QStringList({"Imported A", "Imported B"}));
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(find<QLineEdit>("policyName")->text(), QStringLiteral("Imported A"));

    // A rename then keeps both imported policies in the file.
    test::retype(find<QLineEdit>("policyName"), QStringLiteral("Renamed A"));
    QTest::keyClick(find<QLineEdit>("policyName"), Qt::Key_Return);
    EXPECT_EQ(fileNames(), QStringList({"Renamed A", "Imported B"}));
    EXPECT_EQ(names(), fileNames());
}

TEST_F(PolicyManagerTest, MachinesThatJoinTheFleetAreOfferedToTheOpenPolicy)
{
    server.registerMachine(
        {QStringLiteral("SER-FIRST"), QStringLiteral("Studio Account"), QStringLiteral("First"), {}, {}, {}});
    test::runTask(views.roster.refresh());
    seed({QStringLiteral("Kiosk")});
    const auto window = test::shownWindow(view);
    const auto offered = [&] {
        QStringList assign;
        for (QToolButton *button : view->findChildren<QToolButton *>(QStringLiteral("availableMachine"))) {
            if (button->isVisibleTo(window.get())) {
                assign << button->accessibleName();
            }
        }
        return assign;
    };
    test::settle();
    ASSERT_TRUE(offered().contains(QStringLiteral("Assign First"))) << offered().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(offered().contains(QStringLiteral("Assign Later")));
    QWidget *editor = view->editor();

    server.registerMachine(
        {QStringLiteral("SER-LATER"), QStringLiteral("Studio Account"), QStringLiteral("Later"), {}, {}, {}});
    test::runTask(views.roster.refresh());
    test::settle();
    EXPECT_TRUE(offered().contains(QStringLiteral("Assign Later"))) << offered().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(offered().contains(QStringLiteral("Assign First")));
    EXPECT_EQ(view->editor(), editor) << "the same policy stays open";
}

TEST_F(PolicyManagerTest, NothingChangesWhileTheConsoleOrThePoliciesAreLocked)
{
    seed({QStringLiteral("Kiosk")});
    const auto window = test::shownWindow(view);
    ASSERT_NE(view->editor(), nullptr);
    const auto writable = [&] {
        return find<QPushButton>("newPolicy")->isEnabled() && find<QPushButton>("deployPolicies")->isEnabled() &&
               find<QToolButton>("deletePolicy")->isEnabled() && view->editor()->isEnabled();
    };
    EXPECT_TRUE(writable());
    EXPECT_FALSE(find<QWidget>("policyLockBar")->isVisible());

    views.appLock.setIsLocked(true);
    EXPECT_FALSE(find<QPushButton>("newPolicy")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("deployPolicies")->isEnabled());
    EXPECT_FALSE(find<QToolButton>("deletePolicy")->isEnabled());
    EXPECT_FALSE(view->editor()->isEnabled());
    EXPECT_EQ(find<QLabel>("policyLockNotice")->text(), policytexts::consoleLocked);
    EXPECT_FALSE(find<QPushButton>("unlockPolicies")->isVisible()) << "the console's own lock opens it";
    EXPECT_FALSE(model().addPolicy());
    EXPECT_FALSE(model().deployPolicies());
    EXPECT_FALSE(model().deleteRows({0}));
    DevicePolicy renamed = model().policies().front();
    renamed.name = QStringLiteral("Renamed");
    EXPECT_FALSE(model().savePolicyEdits(renamed));
    view->deleteSelected();
    EXPECT_EQ(fileNames(), QStringList{"Kiosk"});
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("policy")), 0);

    // The policy lock: the page offers its own unlock, which refuses a wrong password.
    ASSERT_TRUE(views.agent.keychain.save(AppLock::hashPassword(QStringLiteral("kiosk-pw")),
                                          AppLock::rawValue(AppLock::LockScope::policy)));
    views.appLock.setIsLocked(false);
    views.appLock.setPolicyLocked(true);
    EXPECT_FALSE(writable());
    EXPECT_EQ(find<QLabel>("policyLockNotice")->text(), policytexts::policiesLocked);
    QTest::mouseClick(find<QPushButton>("unlockPolicies"), Qt::LeftButton);
    auto *sheet = find<QDialog>("policyUnlockSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    test::retype(test::child<QLineEdit>(sheet, QStringLiteral("policyPassword")), QStringLiteral("wrong"));
    QTest::mouseClick(test::child<QPushButton>(sheet, QStringLiteral("unlockButton")), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(test::child<QLabel>(sheet, QStringLiteral("unlockError"))->text(), QStringLiteral("Incorrect password."));
    EXPECT_TRUE(views.appLock.policyLocked());
    test::retype(test::child<QLineEdit>(sheet, QStringLiteral("policyPassword")), QStringLiteral("kiosk-pw"));
    QTest::mouseClick(test::child<QPushButton>(sheet, QStringLiteral("unlockButton")), Qt::LeftButton);
    EXPECT_FALSE(views.appLock.policyLocked());
    EXPECT_TRUE(writable());
    EXPECT_FALSE(find<QWidget>("policyLockBar")->isVisible());
}

} // namespace
} // namespace vigilex
