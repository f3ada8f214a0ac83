// Every endpoint of the fleet client: method, path, query and body as sent over real HTTP, read back
// from what the dev fleet server received; then the endpoints working against the server's own logic.
#include "FleetTestSupport.h"

#include "fleet/FleetRecords.h"

#include <functional>

using namespace vigilex;
using namespace vigilex::test;

namespace {

// Awaits the task and drops its value, so every endpoint call fits the one Task<> type in
// EndpointCase.
template<typename T> QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Text that is not a JSON object gives an empty object.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

struct EndpointCase
{
    const char *name;
    // Makes exactly one request through the given client.
    std::function<QCoro::Task<>(FleetAPIClient &)> call;
    QByteArray reply; // scripted 200 body that the endpoint's record reads
    // HTTP method as the server received it.
    const char *method;
    const char *path;                // under /api/
    const char *query;               // raw query as sent
    std::optional<QJsonObject> body; // none: no body at all
};

// The fields the payload record reads, wrapped in "payload" for the fetchPayload reply.
const QByteArray kPayloadRecord = R"({"id":4,"photographer":"ann","name":"Lightroom","target_path":"/Users/Shared/LR",)"
                                  R"("relaunch_bundle_ids":[],"filename":"lr.zip","sha256":"ab","size_bytes":10})";

// Rebuilt on each call; the lambdas capture their inputs by value.
std::vector<EndpointCase> endpointCases()
{
    const QJsonObject alert = obj(R"({"serial":"S1","category":"disk","severity":"warning","value":91.5})");
    const QJsonObject telemetry = obj(R"({"serial":"S1","cpu_usage":12.5,"hung_apps":"[]"})");
    const QJsonArray apps = QJsonDocument::fromJson(R"([{"bundle_id":"com.a","name":"A"}])").array();
    // The deletePolicy case expects this id in upper case without braces.
    const QUuid policyId = QUuid::fromString(QStringLiteral("{6f1c7a52-3a0e-4b8e-9e53-0c2d1f0b9a11}"));
    DevicePolicy policy;
    policy.name = QStringLiteral("Venue default");
    // Its uploaded body is compared with policy.toJson(KeyStyle::Wire), so the policy's own
    // encoding sets the expectation.
    policy.assignedSerials = {QStringLiteral("S1"), QStringLiteral("S2")};
    return {
        {"postAlert", [alert](FleetAPIClient &c) { return discard(c.postAlert(alert)); }, "", "POST", "device_alert",
         "", alert},
        {"registerPushToken without account or location",
         [](FleetAPIClient &c) {
             // With account and location as nullopt, photographer and eventcode are left out of
             // the body, while platform "macos" is added by the client.
             return discard(c.registerPushToken(QStringLiteral("S1"), QStringLiteral("tok"), true, std::nullopt,
                                                std::nullopt, QStringLiteral("photographer")));
         },
         "", "POST", "push_token", "",
         obj(R"({"serial":"S1","token":"tok","is_agent":true,"platform":"macos","alert_scope":"photographer"})")},
        {"registerPushToken with account and location",
         [](FleetAPIClient &c) {
             // Account and location are sent as photographer and eventcode.
             return discard(c.registerPushToken(QStringLiteral("S1"), QStringLiteral("tok"), false,
                                                QStringLiteral("ann"), QStringLiteral("EV1"), QStringLiteral("all")));
         },
         "", "POST", "push_token", "",
         obj(R"({"serial":"S1","token":"tok","is_agent":false,"platform":"macos","alert_scope":"all",)"
             R"("photographer":"ann","eventcode":"EV1"})")},
        {"pollCommands", [](FleetAPIClient &c) { return discard(c.pollCommands(QStringLiteral("S1"))); },
         R"({"serial":"S1","commands":[]})", "POST", "device_commands", "", obj(R"({"serial":"S1"})")},
        {"submitLogs",
         [](FleetAPIClient &c) {
             // The trailing newline survives into log_text.
             return discard(c.submitLogs(QStringLiteral("S1"), QStringLiteral("com.a"), QStringLiteral("line\n")));
         },
         "", "POST", "device_logs", "", obj(R"({"serial":"S1","bundle_id":"com.a","log_text":"line\n"})")},
        {"reportInstalledApps",
         [apps](FleetAPIClient &c) { return discard(c.reportInstalledApps(QStringLiteral("S1"), apps)); }, "", "POST",
         "device_installed_apps", "", obj(R"({"serial":"S1","apps":[{"bundle_id":"com.a","name":"A"}]})")},
        {"reportTelemetry", [telemetry](FleetAPIClient &c) { return discard(c.reportTelemetry(telemetry)); }, "",
         "POST", "device_telemetry", "", telemetry},
        {"reportCommandResult without text",
         [](FleetAPIClient &c) { return discard(c.reportCommandResult(5, true, std::nullopt)); }, "", "POST",
         "device_command_result", "", obj(R"({"command_id":5,"success":true})")},
        {"reportCommandResult with text",
         [](FleetAPIClient &c) { return discard(c.reportCommandResult(6, false, QStringLiteral("Nope"))); }, "", "POST",
         "device_command_result", "", obj(R"({"command_id":6,"success":false,"result":"Nope"})")},
        {"fetchDevicePolicy", [](FleetAPIClient &c) { return discard(c.fetchDevicePolicy(QStringLiteral("S1"))); },
         R"({"policy":null})", "GET", "device_policy", "serial=S1", std::nullopt},
        {"uploadPolicy", [policy](FleetAPIClient &c) { return discard(c.uploadPolicy(policy)); }, "", "POST", "policy",
         "", policy.toJson(KeyStyle::Wire)},
        {"fetchAppUpdates", [](FleetAPIClient &c) { return discard(c.fetchAppUpdates()); }, R"({"updates":[]})", "GET",
         "app_updates", "", std::nullopt},
        {"fetchInstalledApps", [](FleetAPIClient &c) { return discard(c.fetchInstalledApps(QStringLiteral("S1"))); },
         R"({"serial":"S1","apps":[]})", "GET", "device_installed_apps", "serial=S1", std::nullopt},
        {"fetchDeviceStatus", [](FleetAPIClient &c) { return discard(c.fetchDeviceStatus(QStringLiteral("S 1"))); },
         R"({"serial":"S 1","apps":[]})", "GET", "device_status", "serial=S%201", std::nullopt},
        {"fetchTelemetry", [](FleetAPIClient &c) { return discard(c.fetchTelemetry(QStringLiteral("S1"), 24)); },
         R"({"telemetry":[]})", "GET", "device_telemetry", "serial=S1&hours=24", std::nullopt},
        {"fetchNotes", [](FleetAPIClient &c) { return discard(c.fetchNotes(QStringLiteral("S1"))); },
         R"({"serial":"S1","notes":[]})", "GET", "device_notes", "serial=S1", std::nullopt},
        {"fetchAppLogs without bundle",
         [](FleetAPIClient &c) { return discard(c.fetchAppLogs(QStringLiteral("S1"), 50)); },
         R"({"serial":"S1","logs":[]})", "GET", "device_logs", "serial=S1&limit=50", std::nullopt},
        {"fetchAppLogs with empty bundle",
         [](FleetAPIClient &c) { return discard(c.fetchAppLogs(QStringLiteral("S1"), 50, QString())); },
         R"({"serial":"S1","logs":[]})", "GET", "device_logs", "serial=S1&limit=50&bundle_id=", std::nullopt},
        {"fetchAppLogs with bundle",
         [](FleetAPIClient &c) { return discard(c.fetchAppLogs(QStringLiteral("S1"), 7, QStringLiteral("com.a"))); },
         R"({"serial":"S1","logs":[]})", "GET", "device_logs", "serial=S1&limit=7&bundle_id=com.a", std::nullopt},
        {"fetchFleetAlerts", [](FleetAPIClient &c) { return discard(c.fetchFleetAlerts(100)); }, R"({"alerts":[]})",
         "GET", "fleet_alerts", "limit=100&photographer=ann", std::nullopt},
        {"sendCommand without params",
         [](FleetAPIClient &c) { return discard(c.sendCommand(QStringLiteral("S1"), QStringLiteral("restart"))); },
         R"({"queued":true,"command_id":9,"serial":"S1","command":"restart"})", "POST", "device_command", "",
         obj(R"({"serial":"S1","command":"restart"})")},
        {"sendCommand with empty params",
         [](FleetAPIClient &c) {
             // An empty map is sent as "params":{}, whereas omitting the argument sends no params
             // key.
             return discard(c.sendCommand(QStringLiteral("S1"), QStringLiteral("message"), QMap<QString, QString>()));
         },
         R"({"queued":true,"command_id":9,"serial":"S1","command":"message"})", "POST", "device_command", "",
         obj(R"({"serial":"S1","command":"message","params":{}})")},
        {"sendCommand with params",
         [](FleetAPIClient &c) {
             // Map entries become members of the params object.
             return discard(
                 c.sendCommand(QStringLiteral("S1"), QStringLiteral("quit_app"),
                               QMap<QString, QString>{{QStringLiteral("bundle_id"), QStringLiteral("com.a")}}));
         },
         R"({"queued":true,"command_id":9,"serial":"S1","command":"quit_app"})", "POST", "device_command", "",
         obj(R"({"serial":"S1","command":"quit_app","params":{"bundle_id":"com.a"}})")},
        {"acknowledgeAlert", [](FleetAPIClient &c) { return discard(c.acknowledgeAlert(12)); }, "", "PUT",
         "device_alert", "", obj(R"({"alert_id":12,"acknowledged":true})")},
        {"addNote",
         [](FleetAPIClient &c) {
             // The arguments map to serial, author and note.
             return discard(c.addNote(QStringLiteral("S1"), QStringLiteral("Ann"), QStringLiteral("Fan noisy")));
         },
         "", "POST", "device_notes", "", obj(R"({"serial":"S1","author":"Ann","note":"Fan noisy"})")},
        {"deleteNote", [](FleetAPIClient &c) { return discard(c.deleteNote(3)); }, "", "DELETE", "device_notes", "id=3",
         std::nullopt},
        {"deletePolicy", [policyId](FleetAPIClient &c) { return discard(c.deletePolicy(policyId)); }, "", "DELETE",
         "policy", "uuid=6F1C7A52-3A0E-4B8E-9E53-0C2D1F0B9A11", std::nullopt},
        {"fetchPayloads", [](FleetAPIClient &c) { return discard(c.fetchPayloads()); }, R"({"payloads":[]})", "GET",
         "payloads", "", std::nullopt},
        {"fetchPayload", [](FleetAPIClient &c) { return discard(c.fetchPayload(4)); },
         "{\"payload\":" + kPayloadRecord + "}", "GET", "payload", "id=4", std::nullopt},
    };
}

class FleetEndpointsTest : public FleetTest
{
protected:
    void SetUp() override
    {
        FleetTest::SetUp();
        setAccount(account);
        // The issued secret is kept so the expected fleet key can be rebuilt.
        issued = pairWithServer(account);
    }

    const QString account = QStringLiteral("ann");
    devserver::FleetDevServer::IssuedSecret issued;
};

} // namespace

TEST_F(FleetEndpointsTest, EveryEndpointSendsItsMethodPathQueryAndBody)
{
    // The expected header comes from the server's own key derivation over the account and issued
    // credentials.
    const QString key = devserver::FleetDevServer::fleetKey(account, issued.id, issued.secret);
    // Other expected query encodings in the cases: "S 1" becomes "S%201", an empty bundle still
    // sends "bundle_id=", and fleet alerts add "photographer=ann" from the stored account.
    for (const EndpointCase &c : endpointCases()) {
        SCOPED_TRACE(c.name);
        // Leaves received() holding only this case's request.
        server.clearReceived();
        const QString method = QString::fromLatin1(c.method);
        // Gives the endpoint a 200 reply its record can decode, so the call completes.
        server.scriptResponse(method, QString::fromLatin1(c.path), 200, c.reply);
        try {
            // A throwing call is recorded as a failure and its case skipped, while the other cases
            // still run.
            runTask(c.call(*client));
        } catch (const std::exception &error) {
            ADD_FAILURE() << "failed: " << error.what();
            continue;
        }
        const auto received = server.received();
        // Each endpoint makes exactly one request.
        ASSERT_EQ(received.size(), 1u);
        const auto &request = received.front();
        EXPECT_EQ(request.method, method);
        EXPECT_EQ(request.path, QStringLiteral("/api/") + QString::fromLatin1(c.path));
        EXPECT_EQ(request.query, QString::fromLatin1(c.query));
        // Every endpoint sends the fleet key and this machine's serial.
        EXPECT_EQ(request.headers.value(QStringLiteral("x-fleet-key")), key);
        EXPECT_EQ(request.headers.value(QStringLiteral("x-device-serial")), kSerial);
        if (c.body) {
            EXPECT_EQ(request.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
            QJsonParseError parseError{};
            // Compared as objects, so key order in the sent JSON does not matter.
            const QJsonDocument sent = QJsonDocument::fromJson(request.body, &parseError);
            EXPECT_EQ(parseError.error, QJsonParseError::NoError);
            EXPECT_EQ(sent.object(), *c.body) << request.body.toStdString();
        } else {
            EXPECT_TRUE(request.body.isEmpty());
            // Bodyless GET and DELETE requests carry no content type.
            if (method == QLatin1String("GET") || method == QLatin1String("DELETE")) {
                EXPECT_FALSE(request.headers.contains(QStringLiteral("content-type")));
            }
        }
    }
}

TEST_F(FleetEndpointsTest, FleetAlertsQueryFollowsTheAccountKey)
{
    const auto queryFor = [&] {
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, R"({"alerts":[]})");
        runTask(client->fetchFleetAlerts(5));
        // Returns the query of the newest fleet_alerts request.
        return lastRequest(QStringLiteral("fleet_alerts"))->query;
    };
    // An empty stored account is still sent as "photographer=", whereas a removed one drops the
    // parameter.
    defaults->set(QStringLiteral("vigilex_photographer"), QString());
    EXPECT_EQ(queryFor(), QStringLiteral("limit=5&photographer="));
    defaults->remove(QStringLiteral("vigilex_photographer"));
    EXPECT_EQ(queryFor(), QStringLiteral("limit=5"));
}

TEST_F(FleetEndpointsTest, FleetAlertsOfAnUnexpectedShapeAreAnEmptyList)
{
    // All or nothing: two objects give 2, while a bare array, null, a missing key, an object in
    // place of the array, or any non-object element all give an empty list.
    const std::pair<QByteArray, int> cases[] = {
        {R"({"alerts":[{"id":1,"message":"Disk"},{"id":2}]})", 2},
        {R"([{"id":1}])", 0},
        {R"({"alerts":null})", 0},
        {R"({"other":[]})", 0},
        {R"({"alerts":[{"id":1},5]})", 0},
        {R"({"alerts":{"id":1}})", 0},
    };
    for (const auto &[body, count] : cases) {
        SCOPED_TRACE(body.toStdString());
        // Scripted before each call, so each of the two reads gets its own reply.
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, body);
        const QList<QJsonObject> alerts = runTask(client->fetchFleetAlerts(10));
        EXPECT_EQ(alerts.size(), count);
        // The records, read on a worker, are the same list.
        server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, body);
        // Cast to size_t to compare with the records container's unsigned size.
        EXPECT_EQ(runTask(client->fetchFleetAlertRecords(10)).size(), size_t(count));
    }
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, "<html>");
    // A reply that is not JSON throws rather than giving an empty list.
    EXPECT_THROW(runTask(client->fetchFleetAlerts(10)), JsonSyntaxError);
    // A reply that is not JSON fails the records' read the same way, from the worker to the caller.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("fleet_alerts"), 200, "<html>");
    EXPECT_THROW(runTask(client->fetchFleetAlertRecords(10)), JsonSyntaxError);
}

TEST_F(FleetEndpointsTest, RepliesAreReadIntoTheirRecords)
{
    // The reply's serial differs from the one asked for and is not checked; is_running given as 1
    // reads as true.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_installed_apps"), 200,
                          R"({"serial":"OTHER","apps":[{"bundle_id":"com.a","is_running":1}]})");
    const auto apps = runTask(client->fetchInstalledApps(QStringLiteral("S1")));
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleId, QStringLiteral("com.a"));
    EXPECT_TRUE(apps[0].isRunning);

    // One bad sample fails the whole telemetry read.
    server.scriptResponse(QStringLiteral("GET"), QStringLiteral("device_telemetry"), 200,
                          R"({"telemetry":[{"serial":"S1"},{"cpu_usage":1}]})");
    // The error description quotes the raw reply body.
    EXPECT_EQ(expectAPIError(client->fetchTelemetry(QStringLiteral("S1"), 1)).description(),
              QStringLiteral(R"(Device telemetry decode failed: {"telemetry":[{"serial":"S1"},{"cpu_usage":1}]})"));

    // A command_id sent as a string fails the decode.
    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("device_command"), 200,
                          R"({"queued":true,"command_id":"9","serial":"S1","command":"restart"})");
    EXPECT_TRUE(expectAPIError(client->sendCommand(QStringLiteral("S1"), QStringLiteral("restart")))
                    .description()
                    .startsWith(QStringLiteral("Device command decode failed: ")));

    // A 204 with an empty body fails as "HTTP 204" rather than counting as a success.
    server.scriptResponse(QStringLiteral("DELETE"), QStringLiteral("device_notes"), 204, "");
    EXPECT_EQ(expectAPIError(client->deleteNote(1)).description(), QStringLiteral("HTTP 204"));
}

// No scripting here: the dev server's own logic queues, lists and stores the commands.
TEST_F(FleetEndpointsTest, CommandsTravelFromConsoleToAgentAndBack)
{
    const FleetCommandResponse queued = runTask(client->sendCommand(
        kSerial, QStringLiteral("message"), QMap<QString, QString>{{QStringLiteral("message"), QStringLiteral("Hi")}}));
    EXPECT_TRUE(queued.queued);
    EXPECT_EQ(queued.serial, kSerial);
    const FleetCommandResponse second = runTask(client->sendCommand(kSerial, QStringLiteral("restart")));
    // Each queued command gets a larger id than the one before it.
    EXPECT_GT(second.commandId, queued.commandId);

    const FleetPendingCommands pending = runTask(client->pollCommands(kSerial));
    ASSERT_EQ(pending.commands.size(), 2u);
    EXPECT_EQ(pending.commands[0].id, queued.commandId);
    // params is present only when the command was sent with it.
    EXPECT_EQ(pending.commands[0].params->value(QStringLiteral("message")), QStringLiteral("Hi"));
    EXPECT_EQ(pending.commands[1].id, second.commandId);
    EXPECT_FALSE(pending.commands[1].params);

    runTask(client->reportCommandResult(second.commandId, true, QStringLiteral("Restart initiated")));
    // Reads the server's store directly to see the reported result.
    const auto stored = server.commands(kSerial);
    const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto &c) { return c.id == second.commandId; });
    ASSERT_NE(it, stored.end());
    EXPECT_EQ(it->success, true);
    EXPECT_EQ(it->result, QStringLiteral("Restart initiated"));
}

TEST_F(FleetEndpointsTest, ReportsComeBackThroughTheConsoleReads)
{
    runTask(client->reportTelemetry(obj(R"({"serial":"C02TESTSERIAL","cpu_usage":12.5,"uptime_seconds":3600})")));
    // Read back through the console-side fetch for this machine.
    const auto samples = runTask(client->fetchTelemetry(kSerial, 24));
    ASSERT_FALSE(samples.empty());
    EXPECT_DOUBLE_EQ(samples.back().cpuUsage, 12.5);
    EXPECT_EQ(samples.back().uptimeSeconds, 3600);

    runTask(client->addNote(kSerial, QStringLiteral("Ann"), QStringLiteral("Fan noisy")));
    auto notes = runTask(client->fetchNotes(kSerial));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, QStringLiteral("Fan noisy"));
    // Deletes by the id the server assigned, then the list is empty again.
    runTask(client->deleteNote(notes[0].id));
    EXPECT_TRUE(runTask(client->fetchNotes(kSerial)).empty());

    runTask(client->submitLogs(kSerial, QStringLiteral("com.a"), QStringLiteral("started")));
    // Filtered by bundle, so only the submitted line comes back.
    const auto logs = runTask(client->fetchAppLogs(kSerial, 10, QStringLiteral("com.a")));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].logText, QStringLiteral("started"));
}

TEST_F(FleetEndpointsTest, TheServersRecordsReadIntoTheClientsRecords)
{
    // A heartbeat makes this machine known; its status comes back as the record.
    const QJsonObject beat{{QStringLiteral("eventcode"), QStringLiteral("EV1")},
                           {QStringLiteral("serial"), kSerial},
                           {QStringLiteral("app"), QStringLiteral("vigilex")},
                           {QStringLiteral("version"), QStringLiteral("2.1")},
                           {QStringLiteral("state"), obj(R"({"status":"active","agentMode":true,"cpu":12})")}};
    // No dedicated endpoint exists for the heartbeat, so it is sent through the generic
    // makeRequest and send.
    runTask(client->send(client->makeRequest(QStringLiteral("heartbeat"), HttpMethod::Post, {}, beat)));
    const FleetDeviceStatus status = runTask(client->fetchDeviceStatus(kSerial));
    EXPECT_EQ(status.serial, kSerial);
    ASSERT_EQ(status.apps.size(), 1u);
    EXPECT_EQ(status.apps[0].app, QStringLiteral("vigilex"));
    EXPECT_EQ(status.apps[0].appVersion, QStringLiteral("2.1"));
    EXPECT_EQ(status.apps[0].eventcode, QStringLiteral("EV1"));
    // The record's status comes from the server, not from the "active" that was sent.
    EXPECT_EQ(status.apps[0].status, QStringLiteral("online"));
    ASSERT_TRUE(status.apps[0].telemetry);
    // The three keys of the sent state object.
    EXPECT_EQ(status.apps[0].telemetry->size(), 3);

    // Installed apps as reported.
    runTask(client->reportInstalledApps(
        kSerial,
        QJsonDocument::fromJson(R"([{"bundle_id":"com.a","name":"A","version":"1.2","is_running":true}])").array()));
    const auto apps = runTask(client->fetchInstalledApps(kSerial));
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleId, QStringLiteral("com.a"));
    EXPECT_EQ(apps[0].version, QStringLiteral("1.2"));
    EXPECT_TRUE(apps[0].isRunning);
    // The server stamps the report time.
    EXPECT_TRUE(apps[0].reportedAt);

    // A policy uploaded for this machine is its device policy until it is deleted.
    DevicePolicy policy;
    policy.name = QStringLiteral("Venue default");
    policy.assignedSerials = {kSerial};
    runTask(client->uploadPolicy(policy));
    // A full round trip: the fetched policy equals the uploaded one.
    EXPECT_EQ(runTask(client->fetchDevicePolicy(kSerial)), policy);
    // A serial the policy was not assigned to gets no policy.
    EXPECT_FALSE(runTask(client->fetchDevicePolicy(QStringLiteral("OTHER"))));
    runTask(client->deletePolicy(policy.id));
    EXPECT_FALSE(runTask(client->fetchDevicePolicy(kSerial)));

    // An alert is listed for the fleet and acknowledged.
    runTask(client->postAlert(obj(R"({"serial":"C02TESTSERIAL","category":"disk","severity":"warning"})")));
    QList<QJsonObject> alerts = runTask(client->fetchFleetAlerts(10));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].value(QStringLiteral("category")), QStringLiteral("disk"));
    // Acknowledges by the id the server assigned to the posted alert.
    runTask(client->acknowledgeAlert(alerts[0].value(QStringLiteral("id")).toInteger()));
    alerts = runTask(client->fetchFleetAlerts(10));
    ASSERT_EQ(alerts.size(), 1);
    // The acknowledged flag comes back as the number 1.
    EXPECT_EQ(alerts[0].value(QStringLiteral("acknowledged")), 1);

    // The available updates the server offers.
    server.setAppUpdates(
        QJsonDocument::fromJson(R"([{"bundle_id":"com.a","version":"1.3","download_url":"https://dl/a.zip"}])")
            .array());
    const AppUpdatesResponse updates = runTask(client->fetchAppUpdates());
    ASSERT_EQ(updates.updates.size(), 1u);
    EXPECT_EQ(updates.updates[0].version, QStringLiteral("1.3"));
    EXPECT_EQ(updates.updates[0].downloadUrl, QStringLiteral("https://dl/a.zip"));
}
