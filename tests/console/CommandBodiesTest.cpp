// Every command the console sends, as the development fleet server received it: the machine page's page
// and app commands, the log collection, the alerts' app restart and the batch sheet. A command without
// parameters carries no "params" at all; one with parameters carries exactly those.
#include "console/alerts/FleetAlertsModel.h"
#include "console/commands/BatchCommandModel.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineLogsModel.h"
#include "console/machine/MachinePayloadsModel.h"

#include "MachineSectionFixture.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// The fixture inherits from the machine section fixture, which supplies the remote serial, the
// server, the harness, the page model, the test clock and the sent-command count used below.
class CommandBodiesTest : public test::MachineSectionTest
{
};

// An internet date-time in UTC, as "scheduled_at" carries it.
const QRegularExpression utcTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"));

TEST_F(CommandBodiesTest, EachCommandCarriesTheParametersItsSenderGivesAndNoOthers)
{
    const auto page = model(remote);
    // The alerts model shares the harness's fleet client, clock and roster with the page, so its
    // restart_app goes to the same server.
    alerts::FleetAlertsModel alerts(views->agent.fleet, views->agent.clock, views->roster, views->agent.context.serial);
    RosterMachine boothMachine;
    boothMachine.serialNumber = remote;
    boothMachine.displayName = QStringLiteral("Booth");
    // Only the remote machine is offered and selected, so each batch send makes one request,
    // matching the single-request wait in the loop.
    BatchCommandModel batch({boothMachine}, views->agent.fleet);
    batch.setSelectedSerials({remote});
    // Two hours past the test clock's now, a time in the future for every scheduled case.
    const QDateTime later = clock().now().addSecs(7200);
    RemotePayload deployed;
    // The deploy case expects payload_id "21", the id sent as text.
    deployed.id = 21;
    deployed.name = QStringLiteral("Presets");

    struct Case
    {
        const char *sender;
        std::function<void()> send;
        const char *command;
        // The parameters expected, by name; "<time>" stands for an internet date-time in UTC. None: the body
        // has no "params".
        std::optional<QMap<QString, QString>> params;
    };
    const QString kiosk = QStringLiteral("a.b.Kiosk");
    // Each command a sender issues appears once, with the parameters expected; the three batch
    // rows exercise the leftover, required and empty cases of the bundle identifier.
    const Case cases[] = {
        {"Restart Now", [&] { page->commands().sendRestartNow(); }, "restart", std::nullopt},
        {"Restart at a Set Time",
         [&] {
             // With no bundle identifier the schedule restarts the computer ("restart"); the next
             // case passes one and gets "restart_app".
             page->commands().beginRestartSchedule({std::nullopt, QStringLiteral("Booth")});
             page->commands().setRestartScheduleDate(later);
             page->commands().scheduleRestart();
         },
         "restart", QMap<QString, QString>{{"scheduled_at", "<time>"}}},
        {"Restart an app at a set time",
         [&] {
             page->commands().beginRestartSchedule({kiosk, QStringLiteral("Kiosk")});
             page->commands().setRestartScheduleDate(later);
             page->commands().scheduleRestart();
         },
         "restart_app", QMap<QString, QString>{{"bundle_id", kiosk}, {"scheduled_at", "<time>"}}},
        {"Deploy payload", [&] { page->payloadsModel().queuePayloadDeploy(deployed); }, "deploy_payload",
         QMap<QString, QString>{{"payload_id", "21"}}},
        {"Restore payload folder",
         [&] { page->payloadsModel().queuePayloadRestore(QStringLiteral("/Users/Shared/Presets")); },
         "restore_payload_backup", QMap<QString, QString>{{"target_path", "/Users/Shared/Presets"}}},
        {"Quit app", [&] { page->apps().sendAppCommand(kiosk, QStringLiteral("quit_app")); }, "quit_app",
         QMap<QString, QString>{{"bundle_id", kiosk}}},
        {"Launch app", [&] { page->apps().sendAppCommand(kiosk, QStringLiteral("launch_app")); }, "launch_app",
         QMap<QString, QString>{{"bundle_id", kiosk}}},
        {"Restart app", [&] { page->apps().sendAppCommand(kiosk, QStringLiteral("restart_app")); }, "restart_app",
         QMap<QString, QString>{{"bundle_id", kiosk}}},
        {"Update app", [&] { page->apps().sendUpdateCommand(kiosk); }, "update_app",
         QMap<QString, QString>{{"bundle_id", kiosk}}},
        {"Pin version", [&] { page->apps().pinCurrentVersion(kiosk, QStringLiteral("2.1")); }, "pin_version",
         QMap<QString, QString>{{"bundle_id", kiosk}, {"version", "2.1"}}},
        {"Schedule update",
         [&] {
             page->apps().setScheduledDate(later);
             page->apps().scheduleUpdate(kiosk);
         },
         "schedule_update", QMap<QString, QString>{{"bundle_id", kiosk}, {"scheduled_at", "<time>"}}},
        {"Collect Now", [&] { page->logsModel().collectLogsNow(); }, "collect_logs", std::nullopt},
        {"Alerts: restart app", [&] { alerts.restartApp(remote, kiosk, QStringLiteral("Kiosk")); }, "restart_app",
         QMap<QString, QString>{{"bundle_id", kiosk}}},
        {"Batch: restart",
         [&] {
             batch.setCommand(QStringLiteral("restart"));
             batch.setBundleId(kiosk); // left over from an earlier choice: not sent
             batch.send(batch.request());
         },
         "restart", std::nullopt},
        {"Batch: quit app",
         [&] {
             batch.setCommand(QStringLiteral("quit_app"));
             batch.setBundleId(kiosk);
             batch.send(batch.request());
         },
         "quit_app", QMap<QString, QString>{{"bundle_id", kiosk}}},
        {"Batch: collect logs",
         [&] {
             batch.setCommand(QStringLiteral("collect_logs"));
             // An empty bundle identifier makes collect_logs go without params, unlike the earlier
             // row where text was given.
             batch.setBundleId(QString());
             batch.send(batch.request());
         },
         "collect_logs", std::nullopt},
    };
    // Each sender is started and left to run (some wait for their feedback's time on the clock); the request
    // it sent is what counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender);
        // Clearing makes commandsSent and received() cover only this sender's request.
        server.clearReceived();
        c.send();
        ASSERT_TRUE(test::waitUntil([&] { return commandsSent() == 1; })) << "one request sent";
        // The reply has been read by its sender.
        ASSERT_TRUE(test::waitUntil([&] {
            // Waiting until no sender is busy keeps the next case from overlapping a reply still
            // being handled.
            return !batch.isSending() && !page->commands().isSendingCommand() && views->actions.runningCount() == 0;
        }));
        QJsonObject body;
        // After the clear only this sender's POST is present; if there were more, the last one
        // would win.
        for (const auto &request : server.received()) {
            if (request.method == QLatin1String("POST") && request.path.endsWith(QLatin1String("/device_command"))) {
                body = QJsonDocument::fromJson(request.body).object();
            }
        }
        EXPECT_EQ(body.value(QLatin1String("serial")).toString(), remote);
        EXPECT_EQ(body.value(QLatin1String("command")).toString(), QString::fromLatin1(c.command));
        if (!c.params) {
            EXPECT_FALSE(body.contains(QLatin1String("params")))
                << "params sent: " << QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
            continue;
        }
        const QJsonObject params = body.value(QLatin1String("params")).toObject();
        // The key lists are compared whole, so an extra or missing parameter fails; QMap and
        // QJsonObject both give their keys in sorted order.
        EXPECT_EQ(QStringList(params.keys()), QStringList(c.params->keys()));
        for (auto it = c.params->cbegin(); it != c.params->cend(); ++it) {
            const QString sent = params.value(it.key()).toString();
            // "<time>" only checks the format, since the exact time depends on the clock and on
            // how it is converted.
            if (it.value() == QLatin1String("<time>")) {
                EXPECT_TRUE(utcTime.match(sent).hasMatch()) << it.key().toStdString() << ": " << sent.toStdString();
            } else {
                EXPECT_EQ(sent, it.value()) << it.key().toStdString();
            }
        }
        clock().advance(30s); // every feedback line and follow-up of this command is over
        // Settling lets the timers that came due in the advance fire before the next case clears
        // the record.
        test::settle();
    }
}

} // namespace
} // namespace vigilex
