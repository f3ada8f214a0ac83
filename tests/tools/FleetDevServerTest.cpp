// The development fleet server over real HTTP on 127.0.0.1, driven by a small blocking client.
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using vigilex::devserver::FleetDevServer;

namespace {

// Returns an empty object for a failed request or a body that is not a JSON object, so field
// checks simply fail.
QJsonObject jsonOf(const httplib::Result &res)
{
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
}

// Compact JSON text, used both as request bodies and as SCOPED_TRACE labels.
std::string text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Each test gets its own server on a free port, a client bound to that port, and one secret issued
// for "Venue Photographer" whose key is held in `auth`.
class DevServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port = server.start();
        ASSERT_GT(port, 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        // This secret is the first one issued in every test. A later secret for the same account
        // rotates it out, as RevokedAndRotatedSecretsAreRefusedWithTheirHeaders shows.
        issued = server.issueSecret(QStringLiteral("Venue Photographer"));
        // The default headers pair the key with a device serial. Tests that pass `{}` send
        // neither.
        auth = {
            {"X-Fleet-Key",
             FleetDevServer::fleetKey(QStringLiteral("Venue Photographer"), issued.id, issued.secret).toStdString()},
            {"X-Device-Serial", "C02AGENT"}};
    }

    // Prefixes "/api/", so callers give only the endpoint name and any query string.
    httplib::Result get(const std::string &path, const httplib::Headers &headers)
    {
        return client->Get(("/api/" + path).c_str(), headers);
    }
    httplib::Result get(const std::string &path) { return get(path, auth); }

    httplib::Result post(const std::string &path, const QJsonObject &body, const httplib::Headers &headers)
    {
        return client->Post(("/api/" + path).c_str(), headers, text(body), "application/json");
    }
    httplib::Result post(const std::string &path, const QJsonObject &body) { return post(path, body, auth); }

    // The server is declared before the client, so it is destroyed after the client that talks to
    // it.
    FleetDevServer server;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
    FleetDevServer::IssuedSecret issued;
    httplib::Headers auth;
};

TEST_F(DevServerTest, RecordsEveryRequestAsReceived)
{
    // The request is sent without the fleet key: it is recorded whatever the reply. The query is
    // kept with its percent-encoding as sent.
    auto res = client->Post("/api/device_command_result?x=a%20b&y=1", {{"X-Custom-Header", "Value"}}, "raw body",
                            "text/plain");
    ASSERT_TRUE(res);
    get("device_status?serial=C02");

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/device_command_result");
    EXPECT_EQ(requests[0].query, "x=a%20b&y=1");
    // Header names are stored in lower case, so a lookup with the capitalisation that was sent
    // fails.
    EXPECT_EQ(requests[0].headers.value("x-custom-header"), "Value");
    EXPECT_EQ(requests[0].headers.value("content-type"), "text/plain");
    EXPECT_FALSE(requests[0].headers.contains("X-Custom-Header"));
    EXPECT_EQ(requests[0].body, "raw body");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].query, "serial=C02");
    EXPECT_TRUE(requests[1].body.isEmpty());

    EXPECT_EQ(server.count("GET", "/api/device_status"), 1);
    // count takes either the full path or the bare endpoint name and matches the latter under
    // /api/. A different method counts 0.
    EXPECT_EQ(server.count("GET", "device_status"), 1);
    EXPECT_EQ(server.count("POST", "device_status"), 0);
    server.clearReceived();
    EXPECT_TRUE(server.received().empty());
}

TEST_F(DevServerTest, ScriptedRepliesAreServedFirstInFirstOutPerMethodAndPath)
{
    // Two replies are queued for GET device_status, and each GET takes the oldest one. The first
    // reply also sets custom headers.
    server.scriptResponse("GET", "/api/device_status", 502, "<html>bad gateway</html>",
                          {{"Content-Type", "text/html"}, {"X-Fleet-Secret-Revoked", "TRUE"}});
    server.scriptResponse("GET", "device_status", 200, R"({"serial":"S","apps":[]})");

    // The POST to the same path finds no script and gets 405, so scripts are keyed by method as
    // well as path.
    auto post204 = client->Post("/api/device_status", auth, "{}", "application/json");
    ASSERT_TRUE(post204);
    EXPECT_EQ(post204->status, 405) << "another method is not scripted";

    auto first = get("device_status?serial=S");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 502);
    EXPECT_EQ(first->body, "<html>bad gateway</html>");
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(first->get_header_value("X-Fleet-Secret-Revoked"), "TRUE");

    // This request is sent with no headers at all: a scripted reply is given before any key check.
    auto second = get("device_status?serial=S", {});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200) << "a scripted reply needs no key";
    EXPECT_EQ(second->body, R"({"serial":"S","apps":[]})");

    auto normal = get("device_status?serial=S");
    ASSERT_TRUE(normal);
    // Once the queue is empty, the request reaches the normal handler, which has no record of
    // serial "S".
    EXPECT_EQ(normal->status, 404) << "normal handling resumes: the serial is unknown";
    // Three GETs are counted, scripted or not. The POST is counted under POST.
    EXPECT_EQ(server.count("GET", "device_status"), 3);
}

TEST_F(DevServerTest, IssuesDistinctHexSecretsWithIncreasingIds)
{
    const auto a = server.issueSecret(QStringLiteral("alice"));
    const auto b = server.issueSecret(QStringLiteral("bob"));
    const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    // The fixture's secret is included, so every issued secret is checked against the same format.
    for (const auto &s : {issued, a, b}) {
        EXPECT_TRUE(hex64.match(s.secret).hasMatch()) << s.secret.toStdString();
        // The preview is the first 8 characters of the secret.
        EXPECT_EQ(s.preview, s.secret.left(8));
    }
    // Ids rise by one per issue, across different accounts.
    EXPECT_EQ(a.id, issued.id + 1);
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_NE(a.secret, b.secret);

    // The key is the lower-case hex SHA-256 of the account text, a dot, the id in decimal, a dot,
    // and the secret. For id 7 and secret "abc", that is the 64-character digest followed by
    // ".7.abc".
    const QString key = FleetDevServer::fleetKey(QStringLiteral("alice"), 7, QStringLiteral("abc"));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash("alice", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(key, hash + ".7.abc");
}

// One row of the ChecksTheFleetKey table: how to build the key, the expected status, and the one
// secret header, if any, that must read "true".
struct AuthCase
{
    const char *name;
    // Builds the key from (account, id, secret) of a freshly issued secret; empty: no key at all.
    std::function<std::string(const QString &, qint64, const QString &)> key;
    int status;
    const char *header; // secret header expected as "true", or nullptr for none
};

TEST_F(DevServerTest, ChecksTheFleetKey)
{
    // The capitals and the trailing space must survive hashing unchanged. Trimmed or lower-cased
    // variants below must therefore fail.
    const QString account = QStringLiteral("Ana Lima ");
    const auto keyOf = [](const QString &a, qint64 id, const QString &s) {
        return FleetDevServer::fleetKey(a, id, s).toStdString();
    };
    const std::vector<AuthCase> cases = {
        {"valid key", keyOf, 200, nullptr},
        {"no key", [](auto, auto, auto) { return std::string(); }, 401, nullptr},
        {"account hashed after trimming",
         [&](const QString &a, qint64 id, const QString &s) { return keyOf(a.trimmed(), id, s); }, 401, nullptr},
        {"account in another case",
         [&](const QString &a, qint64 id, const QString &s) { return keyOf(a.toLower(), id, s); }, 401, nullptr},
        {"upper-case digest",
         [&](const QString &a, qint64 id, const QString &s) {
             // Only the 64-character digest is upper-cased and ".id.secret" is left intact, so the
             // digest comparison is shown to be case-sensitive.
             const QString k = FleetDevServer::fleetKey(a, id, s);
             return (k.left(64).toUpper() + k.mid(64)).toStdString();
         },
         401, nullptr},
        {"id with a leading zero",
         [](const QString &a, qint64 id, const QString &s) {
             // The digest and secret are the same, but the id is written with a leading "0" (id 5
             // becomes ".05."). The id must match as text, not just as a number.
             const QString hash = FleetDevServer::fleetKey(a, id, s).left(64);
             return (hash + ".0" + QString::number(id) + "." + s).toStdString();
         },
         401, nullptr},
        {"unknown id", [&](const QString &a, qint64, const QString &s) { return keyOf(a, 999, s); }, 401, nullptr},
        {"wrong secret for the id",
         [&](const QString &a, qint64 id, const QString &s) {
             // The first character is swapped between 'a' and 'b', so the secret always differs in
             // exactly one place. A known id with the wrong secret is the only case expected to
             // add X-Fleet-Secret-Mismatch.
             return keyOf(a, id, QString(s).replace(0, 1, s[0] == 'a' ? "b" : "a"));
         },
         401, "X-Fleet-Secret-Mismatch"},
    };
    for (const AuthCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One account per case, with capitals and a trailing space that must be hashed as they are.
        const QString caseAccount = QString::fromLatin1(c.name) + account;
        const auto secret = server.issueSecret(caseAccount);
        const std::string key = c.key(caseAccount, secret.id, secret.secret);
        httplib::Headers headers;
        // An empty key means the header is left out entirely, not sent empty.
        if (!key.empty())
            headers.insert({"X-Fleet-Key", key});
        auto res = get("policies", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // Each of the four secret headers must read "true" only when the case names it, and must
        // otherwise be absent.
        for (const char *name :
             {"X-Fleet-Secret-Revoked", "X-Fleet-Secret-Rotated", "X-Fleet-Secret-Stale", "X-Fleet-Secret-Mismatch"}) {
            const bool expected = c.header && std::string(c.header) == name;
            EXPECT_EQ(res->get_header_value(name), expected ? "true" : "") << name;
        }
        if (c.status != 200) {
            EXPECT_FALSE(jsonOf(res).value("error").toString().isEmpty()) << "refusals carry a JSON error";
        }
    }
}

TEST_F(DevServerTest, RevokedAndRotatedSecretsAreRefusedWithTheirHeaders)
{
    auto res = get("policies");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // A second secret for the same account rotates out the fixture's secret. Its key now gets 401
    // with X-Fleet-Secret-Rotated.
    const auto newer = server.issueSecret(QStringLiteral("Venue Photographer"));
    res = get("policies");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->get_header_value("X-Fleet-Secret-Rotated"), "true");

    const httplib::Headers newerAuth = {
        {"X-Fleet-Key",
         FleetDevServer::fleetKey(QStringLiteral("Venue Photographer"), newer.id, newer.secret).toStdString()}};
    res = get("policies", newerAuth);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // revokeSecret reports whether the id exists; 12345 was never issued.
    ASSERT_TRUE(server.revokeSecret(newer.id));
    EXPECT_FALSE(server.revokeSecret(12345));
    res = get("policies", newerAuth);
    ASSERT_TRUE(res);
    // A revoked secret gets 403, unlike the 401 for a rotated or wrong one, and carries only the
    // revoked header.
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->get_header_value("X-Fleet-Secret-Revoked"), "true");
    EXPECT_EQ(res->get_header_value("X-Fleet-Secret-Rotated"), "");
}

TEST_F(DevServerTest, ForcedSecretHeadersAndUnpairedRequests)
{
    // With both flags forced on, even the valid fixture key is refused with both headers. Turning
    // them off restores normal checking.
    server.setSecretHeaders(true, true);
    auto res = get("policies");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->get_header_value("X-Fleet-Secret-Revoked"), "true");
    EXPECT_EQ(res->get_header_value("X-Fleet-Secret-Rotated"), "true");
    server.setSecretHeaders(false, false);
    res = get("policies");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Without a key: refused while auth is required, answered once it is not; the heartbeat never needs one.
    res = get("app_updates", {});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->get_header_value("X-Fleet-Secret-Revoked"), "");
    // The heartbeat is posted with no headers and is still answered while auth is required. An
    // empty eventcode is accepted.
    res = post(
        "heartbeat",
        QJsonObject{
            {"eventcode", ""}, {"serial", "C02HB"}, {"app", "vigilex"}, {"version", "1.0"}, {"state", QJsonObject{}}},
        {});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    server.setRequireAuth(false);
    res = get("app_updates", {});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(DevServerTest, QueuesCommandsPerSerialInOrderAndHandsEachOutOnce)
{
    // Commands queued in code and over HTTP share one id sequence, across serials.
    const qint64 first =
        server.queueCommand("SERIAL-A", "quit_app", QMap<QString, QString>{{"bundle_id", "com.example.one"}});
    auto queued = post("device_command", QJsonObject{{"serial", "SERIAL-B"}, {"command", "restart"}});
    ASSERT_TRUE(queued);
    ASSERT_EQ(queued->status, 200);
    const QJsonObject queuedReply = jsonOf(queued);
    EXPECT_EQ(queuedReply.value("queued"), true);
    EXPECT_EQ(queuedReply.value("serial"), "SERIAL-B");
    EXPECT_EQ(queuedReply.value("command"), "restart");
    EXPECT_GT(queuedReply.value("command_id").toInteger(), first);
    queued = post("device_command",
                  QJsonObject{{"serial", "SERIAL-A"}, {"command", "show_message"}, {"params", QJsonObject{}}});
    ASSERT_TRUE(queued);
    const qint64 third = jsonOf(queued).value("command_id").toInteger();
    const qint64 fourth = server.queueCommand("SERIAL-A", "collect_logs");

    // A poll returns every pending command of its serial in queue order. A command queued with no
    // params has no "params" key, while an empty params object is kept as given.
    auto poll = post("device_commands", QJsonObject{{"serial", "SERIAL-A"}});
    ASSERT_TRUE(poll);
    ASSERT_EQ(poll->status, 200);
    const QJsonObject reply = jsonOf(poll);
    EXPECT_EQ(reply.value("serial"), "SERIAL-A");
    const QJsonArray commands = reply.value("commands").toArray();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0].toObject(),
              (QJsonObject{
                  {"id", first}, {"command", "quit_app"}, {"params", QJsonObject{{"bundle_id", "com.example.one"}}}}));
    EXPECT_EQ(commands[1].toObject(),
              (QJsonObject{{"id", third}, {"command", "show_message"}, {"params", QJsonObject{}}}));
    EXPECT_EQ(commands[2].toObject(), (QJsonObject{{"id", fourth}, {"command", "collect_logs"}}));

    // A second poll for SERIAL-A is empty, because each command is handed out once. SERIAL-A's
    // poll leaves SERIAL-B's command pending.
    poll = post("device_commands", QJsonObject{{"serial", "SERIAL-A"}});
    ASSERT_TRUE(poll);
    EXPECT_TRUE(jsonOf(poll).value("commands").toArray().isEmpty());
    poll = post("device_commands", QJsonObject{{"serial", "SERIAL-B"}});
    ASSERT_TRUE(poll);
    EXPECT_EQ(jsonOf(poll).value("commands").toArray().size(), 1);

    auto result =
        post("device_command_result", QJsonObject{{"command_id", first}, {"success", true}, {"result", "Quit"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // An id that no queued command has gets 404, unlike id 0 below.
    result = post("device_command_result", QJsonObject{{"command_id", 9999}, {"success", false}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    // A machine's result of work it scheduled itself carries id 0 and is taken.
    result = post("device_command_result",
                  QJsonObject{{"command_id", 0}, {"success", true}, {"result", "Scheduled restart executed"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // commands() still lists all three SERIAL-A commands after hand-out. Only the one given a
    // result has `success` set.
    const auto recorded = server.commands("SERIAL-A");
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_TRUE(recorded[0].delivered);
    EXPECT_EQ(recorded[0].success, true);
    EXPECT_EQ(recorded[0].result, QStringLiteral("Quit"));
    EXPECT_FALSE(recorded[1].success.has_value());

    // Parameters must be texts.
    auto bad =
        post("device_command", QJsonObject{{"serial", "S"}, {"command", "c"}, {"params", QJsonObject{{"n", 5}}}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(DevServerTest, ConsoleReadsBackWhatAgentsReport)
{
    // Telemetry: list fields are kept as JSON text, running apps as their bundle identifiers.
    const QJsonObject sample{
        {"serial", "C02AGENT"},
        {"cpu_usage", 12.5},
        {"hung_apps", QJsonArray{"com.example.hung"}},
        {"running_apps", QJsonArray{QJsonObject{{"bundle_id", "com.example.run"}, {"pid", 42}}}},
        {"network_interfaces", QJsonArray{QJsonObject{{"name", "en0"}, {"type", "Ethernet"}, {"is_active", true}}}},
        {"is_plugged_in", true},
        {"local_ip", "10.0.0.7"},
    };
    ASSERT_EQ(post("device_telemetry", sample)->status, 200);
    auto res = get("device_telemetry?serial=C02AGENT&hours=24");
    ASSERT_EQ(res->status, 200);
    const QJsonArray telemetry = jsonOf(res).value("telemetry").toArray();
    ASSERT_EQ(telemetry.size(), 1);
    const QJsonObject stored = telemetry[0].toObject();
    EXPECT_EQ(stored.value("cpu_usage").toDouble(), 12.5);
    // List fields come back as JSON text, not arrays. running_apps keeps only the bundle ids, and
    // each network interface gains an empty ip_address.
    EXPECT_EQ(stored.value("hung_apps"), R"(["com.example.hung"])");
    EXPECT_EQ(stored.value("running_apps"), R"(["com.example.run"])");
    EXPECT_EQ(stored.value("network_interfaces"),
              R"([{"ip_address":"","is_active":true,"name":"en0","type":"Ethernet"}])");
    // Booleans are stored as the integers 1 and 0.
    EXPECT_EQ(stored.value("is_plugged_in"), 1);
    // created_at has the form "YYYY-MM-DD hh:mm:ss", with a space and no zone.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")
                    .match(stored.value("created_at").toString())
                    .hasMatch())
        << stored.value("created_at").toString().toStdString();
    EXPECT_TRUE(jsonOf(get("device_telemetry?serial=OTHER&hours=1")).value("telemetry").toArray().isEmpty());

    // Installed apps.
    ASSERT_EQ(post("device_installed_apps",
                   QJsonObject{{"serial", "C02AGENT"},
                               {"apps", QJsonArray{QJsonObject{{"bundle_id", "com.example.app"}, {"name", "App"}}}}})
                  ->status,
              200);
    const QJsonObject apps = jsonOf(get("device_installed_apps?serial=C02AGENT"));
    EXPECT_EQ(apps.value("serial"), "C02AGENT");
    ASSERT_EQ(apps.value("apps").toArray().size(), 1);
    EXPECT_EQ(apps.value("apps")[0].toObject().value("name"), "App");
    // The server adds reported_at to each stored app.
    EXPECT_TRUE(apps.value("apps")[0].toObject().contains("reported_at"));

    // Logs: newest first, limited, filtered by bundle identifier when one is asked for.
    for (const char *bundle : {"com.a", "com.b", "com.a"})
        ASSERT_EQ(
            post("device_logs",
                 QJsonObject{{"serial", "C02AGENT"}, {"bundle_id", bundle}, {"log_text", "log of " + QString(bundle)}})
                ->status,
            200);
    // The three logs get ids 1 to 3. Newest first with limit 2 gives id 3 (com.a), then id 2
    // (com.b).
    QJsonArray logs = jsonOf(get("device_logs?serial=C02AGENT&limit=2")).value("logs").toArray();
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].toObject().value("id").toInteger(), 3);
    EXPECT_EQ(logs[1].toObject().value("bundle_id"), "com.b");
    logs = jsonOf(get("device_logs?serial=C02AGENT&limit=10&bundle_id=com.a")).value("logs").toArray();
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].toObject().value("serial"), "C02AGENT");
    EXPECT_EQ(logs[0].toObject().value("log_text"), "log of com.a");
    // An empty bundle_id still filters, for an empty bundle id, so nothing matches.
    EXPECT_TRUE(jsonOf(get("device_logs?serial=C02AGENT&limit=10&bundle_id=")).value("logs").toArray().isEmpty());

    // Notes: add, list, delete.
    ASSERT_EQ(
        post("device_notes", QJsonObject{{"serial", "C02AGENT"}, {"author", "Admin"}, {"note", "Fan noisy"}})->status,
        200);
    QJsonArray notes = jsonOf(get("device_notes?serial=C02AGENT")).value("notes").toArray();
    ASSERT_EQ(notes.size(), 1);
    const qint64 noteId = notes[0].toObject().value("id").toInteger();
    EXPECT_EQ(notes[0].toObject().value("author"), "Admin");
    EXPECT_EQ(client->Delete(("/api/device_notes?id=" + std::to_string(noteId)).c_str(), auth)->status, 200);
    // A second delete of the same id finds nothing.
    EXPECT_EQ(client->Delete(("/api/device_notes?id=" + std::to_string(noteId)).c_str(), auth)->status, 404);
    EXPECT_TRUE(jsonOf(get("device_notes?serial=C02AGENT")).value("notes").toArray().isEmpty());

    // Alerts: stored with a server id, listed newest first, acknowledged by the key's account.
    ASSERT_EQ(
        post("device_alert", QJsonObject{{"serial", "C02AGENT"}, {"severity", "warning"}, {"title", "Disk"}})->status,
        200);
    ASSERT_EQ(
        post("device_alert", QJsonObject{{"serial", "C02OTHER"}, {"severity", "critical"}, {"title", "CPU"}})->status,
        200);
    // Newest first, limit 1 returns the CPU alert from another serial, so fleet_alerts spans all
    // serials.
    QJsonArray alerts = jsonOf(get("fleet_alerts?limit=1")).value("alerts").toArray();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].toObject().value("title"), "CPU");
    EXPECT_EQ(alerts[0].toObject().value("acknowledged"), 0);
    const qint64 alertId = alerts[0].toObject().value("id").toInteger();
    // acknowledged_by is not in the body; the server takes it from the account of the key used.
    auto ack = client->Put("/api/device_alert", auth, text({{"alert_id", alertId}, {"acknowledged", true}}),
                           "application/json");
    ASSERT_EQ(ack->status, 200);
    // Both alerts are listed under the photographer filter. The newest, now acknowledged, reads 1.
    alerts = jsonOf(get("fleet_alerts?limit=10&photographer=Venue%20Photographer")).value("alerts").toArray();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].toObject().value("acknowledged"), 1);
    EXPECT_EQ(alerts[0].toObject().value("acknowledged_by"), "Venue Photographer");

    // Heartbeat: device status and the roster.
    server.registerMachine({"C02AGENT", {}, "Front desk", {}, "Main Hall", {}});
    ASSERT_EQ(post("heartbeat",
                   QJsonObject{{"eventcode", "EV1"},
                               {"serial", "C02AGENT"},
                               {"app", "vigilex"},
                               {"version", "2.1"},
                               {"state", QJsonObject{{"status", "active"}, {"agentMode", true}}}},
                   {})
                  ->status,
              200);
    const QJsonObject status = jsonOf(get("device_status?serial=C02AGENT"));
    EXPECT_EQ(status.value("serial"), "C02AGENT");
    ASSERT_EQ(status.value("apps").toArray().size(), 1);
    const QJsonObject app = status.value("apps")[0].toObject();
    EXPECT_EQ(app.value("app"), "vigilex");
    EXPECT_EQ(app.value("app_version"), "2.1");
    EXPECT_EQ(app.value("eventcode"), "EV1");
    // A fresh heartbeat means online with zero misses. telemetry is the heartbeat's state object,
    // returned unchanged.
    EXPECT_EQ(app.value("status"), "online");
    EXPECT_EQ(app.value("consecutive_misses"), 0);
    EXPECT_EQ(app.value("location_name"), "Main Hall");
    EXPECT_EQ(app.value("telemetry").toObject(), (QJsonObject{{"status", "active"}, {"agentMode", true}}));

    const QJsonArray machines = jsonOf(get("fleet_machines")).value("machines").toArray();
    ASSERT_EQ(machines.size(), 1);
    const QJsonObject machine = machines[0].toObject();
    EXPECT_EQ(machine.value("serial"), "C02AGENT");
    EXPECT_EQ(machine.value("display_name"), "Front desk");
    // location_code comes from the heartbeat's eventcode, and ip_address from the local_ip of the
    // telemetry posted earlier in this test.
    EXPECT_EQ(machine.value("location_code"), "EV1");
    EXPECT_EQ(machine.value("location_name"), "Main Hall");
    EXPECT_EQ(machine.value("ip_address"), "10.0.0.7");
    EXPECT_FALSE(machine.value("last_check_in").toString().isEmpty());
}

TEST_F(DevServerTest, PoliciesPayloadsAndSpeedTest)
{
    // A policy is served to the serials it names, and removed by its identifier in any case.
    const QString uuid = QStringLiteral("6f1c2a9e-1b2c-4d5e-8f90-1234567890ab");
    const QJsonObject policy{{"id", uuid}, {"name", "Venue"}, {"assigned_serials", QJsonArray{"C02AGENT"}}};
    ASSERT_EQ(post("policy", policy)->status, 200);
    QJsonObject assigned = jsonOf(get("device_policy?serial=C02AGENT"));
    EXPECT_EQ(assigned.value("policy").toObject().value("name"), "Venue");
    // The lower-case id is posted, and the server hands it back upper-cased.
    EXPECT_EQ(assigned.value("policy").toObject().value("id"), uuid.toUpper());
    EXPECT_FALSE(jsonOf(get("device_policy?serial=OTHER")).contains("policy"));
    EXPECT_EQ(jsonOf(get("policies")).value("policies").toArray().size(), 1);
    EXPECT_EQ(client->Delete(("/api/policy?uuid=" + uuid.toUpper().toStdString()).c_str(), auth)->status, 200);
    // The first delete removed the policy, so the second one finds nothing.
    EXPECT_EQ(client->Delete(("/api/policy?uuid=" + uuid.toStdString()).c_str(), auth)->status, 404);

    // A payload uploaded as multipart comes back as a record and byte for byte.
    const std::string archive("PK\x03\x04\0\xff zip bytes", 16);
    // Each item is {name, content, filename, content type}. Only the file part carries a filename.
    httplib::MultipartFormDataItems items = {
        {"name", "Settings", "", ""},
        {"notes", "for the venue", "", ""},
        {"target_path", "/Users/Shared/Morvane", "", ""},
        {"relaunch_bundle_ids", R"(["com.example.one"])", "", ""},
        {"file", archive, "settings.zip", "application/zip"},
    };
    auto upload = client->Post("/api/payload", auth, items);
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->status, 200) << upload->body;
    const QJsonObject record = jsonOf(upload).value("payload").toObject();
    EXPECT_EQ(record.value("name"), "Settings");
    EXPECT_EQ(record.value("notes"), "for the venue");
    EXPECT_EQ(record.value("target_path"), "/Users/Shared/Morvane");
    EXPECT_EQ(record.value("relaunch_bundle_ids").toArray(), QJsonArray{"com.example.one"});
    EXPECT_EQ(record.value("filename"), "settings.zip");
    EXPECT_EQ(record.value("size_bytes").toInteger(), 16);
    // The photographer is taken from the account of the uploading key.
    EXPECT_EQ(record.value("photographer"), "Venue Photographer");
    EXPECT_EQ(record.value("sha256").toString(),
              QString::fromLatin1(
                  QCryptographicHash::hash(QByteArray::fromStdString(archive), QCryptographicHash::Sha256).toHex()));
    const qint64 payloadId = record.value("id").toInteger();
    // The list holds exactly the one record, equal to the upload reply, as does the single lookup
    // by id.
    EXPECT_EQ(jsonOf(get("payloads")).value("payloads").toArray(), QJsonArray{record});
    EXPECT_EQ(jsonOf(get("payload?id=" + std::to_string(payloadId))).value("payload").toObject(), record);
    auto download = get("payload_download?id=" + std::to_string(payloadId));
    ASSERT_EQ(download->status, 200);
    EXPECT_EQ(download->body, archive);
    auto missing = get("payload_download?id=999");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(jsonOf(missing).value("error"), "Payload not found");
    // Item 3 is relaunch_bundle_ids. A JSON string where a list is expected is refused with 400.
    items[3].content = R"("not a list")";
    EXPECT_EQ(client->Post("/api/payload", auth, items)->status, 400);

    // Speed test: HEAD, a sized GET, a POST of raw bytes.
    EXPECT_EQ(client->Head("/api/speedtest", auth)->status, 200);
    // 524288 bytes is 512 KiB. The body must be exactly that long.
    auto down = get("speedtest?size=524288");
    ASSERT_EQ(down->status, 200);
    EXPECT_EQ(down->body.size(), 524288u);
    // The upload reply reports how many raw bytes arrived.
    auto up = client->Post("/api/speedtest", auth, std::string(524288, '\0'), "application/octet-stream");
    ASSERT_EQ(up->status, 200);
    EXPECT_EQ(jsonOf(up).value("received").toInteger(), 524288);
    EXPECT_EQ(get("speedtest?size=abc")->status, 400);
}

TEST_F(DevServerTest, MultipartBodiesAreKeptAsTheyArrivedAndParsedByTheirBoundary)
{
    // Archive bytes with line breaks, dashes and a zero byte that are not the boundary.
    const QByteArray archive("PK\r\n--Xy\r\n-- XyZ\0\xff", 19);
    const QByteArray part = "--XyZ\r\nContent-Disposition: form-data; name=";
    // Text before the first delimiter is a preamble and must be skipped. The file part's filename
    // holds a semicolon and backslash-escaped quotes.
    const QByteArray body = "a preamble is ignored\r\n" + part + "\"name\"\r\n\r\nSettings\r\n" + part +
                            "\"target_path\"\r\n\r\n/Users/Shared/T\r\n" + part +
                            "\"relaunch_bundle_ids\"\r\n\r\n[]\r\n" + part +
                            "\"file\"; filename=\"we;ird \\\"x\\\".zip\"\r\nContent-Type: application/zip\r\n\r\n" +
                            archive + "\r\n--XyZ--\r\n";
    // The boundary is quoted in the header, so the server must strip the quotes and split on
    // "--XyZ".
    const std::string contentType = "multipart/form-data; boundary=\"XyZ\"";
    auto res = client->Post("/api/payload", auth, body.toStdString(), contentType);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const QJsonObject record = jsonOf(res).value("payload").toObject();
    EXPECT_EQ(record.value("name"), "Settings");
    EXPECT_EQ(record.value("target_path"), "/Users/Shared/T");
    // The filename is unescaped, and the semicolon inside the quotes does not end the parameter.
    EXPECT_EQ(record.value("filename"), "we;ird \"x\".zip");
    // Leaving out the optional notes part leaves out the key.
    EXPECT_FALSE(record.contains("notes"));
    // The "--Xy" and "-- XyZ" inside the archive do not end the part; only CRLF followed by
    // "--XyZ" does.
    EXPECT_TRUE(server.payloadArchive(record.value("id").toInteger()) == archive);
    EXPECT_TRUE(server.received().back().body == body);

    // Bodies that do not hold well-formed parts are refused, and still recorded as they came.
    const QByteArray unterminated = part + "\"name\"\r\n\r\nSettings";
    const QByteArray withoutFile = part + "\"name\"\r\n\r\nS\r\n" + part + "\"target_path\"\r\n\r\n/t\r\n" + part +
                                   "\"relaunch_bundle_ids\"\r\n\r\n[]\r\n--XyZ--\r\n";
    // The only part has a Content-Type but no Content-Disposition.
    const QByteArray withoutDisposition = "--XyZ\r\nContent-Type: text/plain\r\n\r\nS\r\n--XyZ--\r\n";
    for (const QByteArray &bad : {unterminated, withoutFile, withoutDisposition}) {
        SCOPED_TRACE(bad.toStdString());
        res = client->Post("/api/payload", auth, bad.toStdString(), contentType);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        EXPECT_TRUE(server.received().back().body == bad);
    }
    // Only the well-formed upload created a payload.
    EXPECT_EQ(server.payloads().size(), 1);
}

TEST_F(DevServerTest, HeartbeatsNeedTheFiveKeysAndPlainStateValues)
{
    const QJsonObject valid{{"eventcode", "EV1"},
                            {"serial", "C02HB"},
                            {"app", "vigilex"},
                            {"version", "2.1"},
                            {"state", QJsonObject{{"text", "7"}, {"count", 7}, {"on", true}}}};
    const auto without = [&](const char *key) {
        QJsonObject body = valid;
        body.remove(QLatin1String(key));
        return body;
    };
    const auto withState = [&](const QJsonValue &value) {
        QJsonObject body = valid;
        body.insert("state", QJsonObject{{"value", value}});
        return body;
    };
    // All five keys (eventcode, serial, app, version, state) must be present. State values must be
    // strings, whole numbers or booleans, so 7.5, null and an array are refused.
    const std::vector<std::pair<QJsonObject, int>> cases = {
        {valid, 200},
        {without("state"), 400},
        {without("eventcode"), 400},
        {without("serial"), 400},
        {withState(7.5), 400},
        {withState(QJsonValue::Null), 400},
        {withState(QJsonArray{1}), 400},
    };
    for (const auto &[body, status] : cases) {
        SCOPED_TRACE(text(body));
        auto res = post("heartbeat", body, {});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, status);
    }
    // Only the valid body is stored, and it is kept exactly as posted.
    ASSERT_EQ(server.heartbeats("C02HB").size(), 1u);
    EXPECT_EQ(server.heartbeats("C02HB").front(), valid);
}

TEST_F(DevServerTest, PairingDetailsFollowWhatTheServerKnows)
{
    // These requests carry identifying headers but no fleet key.
    const auto fetch = [&](const std::string &serial) {
        return post(
            "fetch_fleet_secret",
            QJsonObject{{"serial", QString::fromStdString(serial)},
                        {"bundle_id", "b"},
                        {"app_version", "1"},
                        {"client_clock_iso", ""}},
            {{"X-Device-Serial", serial}, {"X-App-Bundle-Id", "b"}, {"X-Request-Timestamp", "2025-01-01T00:00:00Z"}});
    };
    // A serial absent from the roster gets 404.
    EXPECT_EQ(fetch("C02NEW")->status, 404) << "unknown serial";

    server.registerMachine({"C02NEW", "Venue Photographer", {}, {}, {}, {}});
    auto res = fetch("C02NEW");
    ASSERT_EQ(res->status, 200);
    // The reply names the secret by id and preview, never the full secret.
    EXPECT_EQ(jsonOf(res), (QJsonObject{{"fleet_secret_id", issued.id},
                                        {"secret_preview", issued.preview},
                                        {"photographer", "Venue Photographer"}}));

    ASSERT_TRUE(server.revokeSecret(issued.id));
    // Once the account's only secret is revoked, the registered serial gets 409.
    EXPECT_EQ(fetch("C02NEW")->status, 409) << "the account has no active secret";

    // Counting starts once the limit is set, since the three earlier fetches do not use it up. Two
    // more are allowed, and the third gets 429.
    server.setFetchRateLimit(2);
    EXPECT_EQ(fetch("C02NEW")->status, 409);
    EXPECT_EQ(fetch("C02NEW")->status, 409);
    EXPECT_EQ(fetch("C02NEW")->status, 429);
    EXPECT_EQ(fetch("C02OTHER")->status, 404) << "the limit is per serial";
}

TEST(DevServerLifecycle, StopsRestartsAndKeepsItsState)
{
    FleetDevServer server;
    EXPECT_FALSE(server.isRunning());
    const int port = server.start();
    ASSERT_GT(port, 0);
    // Calling start on a running server returns its current port.
    EXPECT_EQ(server.start(), port) << "a running server keeps its port";
    EXPECT_EQ(server.baseUrl(), QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    server.queueCommand("S", "restart");
    server.stop();
    EXPECT_FALSE(server.isRunning());
    // A failed Result: nothing listens on the port after stop.
    EXPECT_FALSE(httplib::Client("127.0.0.1", port).Get("/api/policies"));

    const int again = server.start();
    ASSERT_GT(again, 0);
    // State survives stop and start, even though the port may differ.
    EXPECT_EQ(server.commands("S").size(), 1u);
    server.stop();
    // A second stop returns without effect.
    server.stop();
}

TEST(DevServerLifecycle, AStopEndsAClientsIdleConnectionInsteadOfWaitingOutItsIdleTime)
{
    FleetDevServer server;
    // An idle time far longer than the test's wait below: a stop that waited it out would not return in time.
    server.setIdleConnectionTimeout(std::chrono::minutes(10));
    const int port = server.start();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/api/policies")); // the connection stays open, idle, after its reply
    std::promise<void> stopped;
    std::future<void> stopping = stopped.get_future();
    // The stop runs on its own thread so the test can time out instead of hanging.
    std::thread stopper([&] {
        server.stop();
        stopped.set_value();
    });
    // Thirty seconds is far shorter than the 10-minute idle time set above.
    const bool ended = stopping.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    client.stop(); // releases a stop that still waits, so that the test ends either way
    stopper.join();
    EXPECT_TRUE(ended) << "the stop waited for the client's idle connection";
    EXPECT_FALSE(server.isRunning());
}

} // namespace
