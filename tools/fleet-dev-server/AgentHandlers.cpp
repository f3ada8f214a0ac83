// What the agent reports and polls: alerts, push tokens, commands, logs, installed apps, telemetry, its policy, app
// updates and the status of its apps.

#include "Routes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace vigilex::devserver {

namespace {

using AppStatus = ServerState::AppStatus;
using CommandRecord = ServerState::CommandRecord;
using Machine = ServerState::Machine;
using MachineInfo = ServerState::MachineInfo;
using Payload = ServerState::Payload;
using Secret = ServerState::Secret;
using TelemetrySample = ServerState::TelemetrySample;

// Stores the alert body as sent, with the server's own fields laid over it, and answers with the
// new id. A client "id" survives only as "client_id", because "id" is replaced by the server
// counter: a body {"id":"abc"} arriving while nextAlertId is 5 is stored with id 5 and client_id
// "abc", and the counter moves on to 6.
Reply postAlert(ServerState &server, const RequestContext &c)
{
    auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Alert body is not a JSON object"));
    QJsonObject alert = *body;
    // This copy must happen before the insert below, which overwrites "id".
    if (alert.contains(QLatin1String("id")))
        alert.insert(QStringLiteral("client_id"), alert.value(QLatin1String("id")));
    const qint64 id = server.nextAlertId++;
    alert.insert(QStringLiteral("id"), id);
    // A text "serial" in the body wins; otherwise the alert takes the serial the request came
    // with.
    if (!alert.value(QLatin1String("serial")).isString())
        alert.insert(QStringLiteral("serial"), c.deviceSerial);
    // Acknowledgement is stored as 0 or 1, never as a Boolean, the same form acknowledgeAlert
    // writes.
    alert.insert(QStringLiteral("acknowledged"), 0);
    alert.insert(QStringLiteral("created_at"), serverNow());
    server.alertList.push_back(alert);
    return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
}

// Sets or clears the acknowledgement of one alert, found by its server id. Ids are compared as
// whole numbers, so an alert whose stored id is not one never matches and the call ends in 404.
Reply acknowledgeAlert(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    const auto id = wholeNumber(body->value(QLatin1String("alert_id")));
    if (!id)
        return error(400, QStringLiteral("\"alert_id\" must be an integer"));
    const QJsonValue acknowledged = body->value(QLatin1String("acknowledged"));
    if (!acknowledged.isBool())
        return error(400, QStringLiteral("\"acknowledged\" must be true or false"));
    for (QJsonObject &alert : server.alertList) {
        if (wholeNumber(alert.value(QLatin1String("id"))) != id)
            continue;
        alert.insert(QStringLiteral("acknowledged"), acknowledged.toBool() ? 1 : 0);
        // Acknowledging records who and when, and names "admin" when no account was authenticated.
        // Clearing it removes both fields, so the alert reads as never acknowledged.
        if (acknowledged.toBool()) {
            alert.insert(QStringLiteral("acknowledged_by"),
                         c.auth.account.isEmpty() ? QStringLiteral("admin") : c.auth.account);
            alert.insert(QStringLiteral("acknowledged_at"), serverNow());
        } else {
            alert.remove(QLatin1String("acknowledged_by"));
            alert.remove(QLatin1String("acknowledged_at"));
        }
        return ok();
    }
    return error(404, QStringLiteral("Alert not found"));
}

// Keeps one entry per serial. A later post replaces the whole earlier body, including any fields
// beyond "serial" and "token".
Reply pushTokenPost(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    const QString serial = body->value(QLatin1String("serial")).toString();
    if (serial.isEmpty() || !body->value(QLatin1String("token")).isString())
        return error(400, QStringLiteral("\"serial\" and \"token\" are required"));
    server.pushTokens[serial] = *body;
    return ok();
}

// Returns the commands queued for this serial that have not yet been handed out. They are marked
// delivered when they are sent, not when a result arrives, so a command whose reply is lost is
// never sent again.
Reply pollCommands(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body || !body->value(QLatin1String("serial")).isString())
        return error(400, QStringLiteral("\"serial\" is required"));
    const QString serial = body->value(QLatin1String("serial")).toString();
    QJsonArray list;
    // Each command is handed out once, in the order it was queued.
    for (CommandRecord &command : server.commandList) {
        if (command.serial != serial || command.delivered)
            continue;
        command.delivered = true;
        QJsonObject entry{{QStringLiteral("id"), command.id}, {QStringLiteral("command"), command.command}};
        // The text map is copied into a JSON object. "params" is left out when the command was
        // queued without params, and sent as {} when it was queued with an empty object.
        if (command.params) {
            QJsonObject params;
            for (auto it = command.params->cbegin(); it != command.params->cend(); ++it)
                params.insert(it.key(), it.value());
            entry.insert(QStringLiteral("params"), params);
        }
        list.append(entry);
    }
    return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("commands"), list}});
}

Reply queueCommandPost(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    const QString serial = body->value(QLatin1String("serial")).toString();
    const QString command = body->value(QLatin1String("command")).toString();
    if (serial.isEmpty() || command.isEmpty())
        return error(400, QStringLiteral("\"serial\" and \"command\" are required"));
    // "params" may be absent, null or an object of text values. Any other type, or any value in it
    // that is not text, refuses the whole request before anything is queued.
    std::optional<QMap<QString, QString>> params;
    const QJsonValue paramsValue = body->value(QLatin1String("params"));
    if (paramsValue.isObject()) {
        params.emplace();
        const QJsonObject object = paramsValue.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it->isString())
                return error(400, QStringLiteral("Command parameter \"%1\" must be text").arg(it.key()));
            params->insert(it.key(), it->toString());
        }
    } else if (!paramsValue.isUndefined() && !paramsValue.isNull()) {
        return error(400, QStringLiteral("\"params\" must be an object"));
    }
    // The id comes from server.queue and is echoed back so the console can match the later result.
    const qint64 id = server.queue(serial, command, std::move(params));
    return ok(QJsonObject{
        {QStringLiteral("queued"), true},
        {QStringLiteral("command_id"), id},
        {QStringLiteral("serial"), serial},
        {QStringLiteral("command"), command},
    });
}

// Records the outcome of a command, found by id. Neither its serial nor its delivered flag is
// checked, and a second report overwrites the first. "result" must be absent or text (null is
// refused), and an absent result clears any stored one.
Reply commandResult(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    const auto id = wholeNumber(body->value(QLatin1String("command_id")));
    const QJsonValue success = body->value(QLatin1String("success"));
    const QJsonValue result = body->value(QLatin1String("result"));
    if (!id || !success.isBool() || !(result.isUndefined() || result.isString()))
        return error(
            400, QStringLiteral("Needs \"command_id\" (integer), \"success\" (Boolean), optional \"result\" (text)"));
    for (CommandRecord &command : server.commandList) {
        if (command.id != *id)
            continue;
        command.success = success.toBool();
        command.result = result.isString() ? std::optional<QString>(result.toString()) : std::nullopt;
        return ok();
    }
    return error(404, QStringLiteral("Command not found"));
}

// Appends one log with a server id from nextLogId. The three fields are stored as the JSON values
// sent, after all three are checked to be text.
Reply submitLogs(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    for (const char *key : {"serial", "bundle_id", "log_text"}) {
        if (!body->value(QLatin1String(key)).isString())
            return error(400, QStringLiteral("\"%1\" (text) is required").arg(QLatin1String(key)));
    }
    server.logs.push_back(QJsonObject{
        {QStringLiteral("id"), server.nextLogId++},
        {QStringLiteral("serial"), body->value(QLatin1String("serial"))},
        {QStringLiteral("bundle_id"), body->value(QLatin1String("bundle_id"))},
        {QStringLiteral("log_text"), body->value(QLatin1String("log_text"))},
        {QStringLiteral("created_at"), serverNow()},
    });
    return ok();
}

// Returns the newest logs of one serial, walking from the end of the list and stopping once
// "limit" entries are collected. hasParam separates an absent "bundle_id" from an empty one:
// "bundle_id=" keeps only logs whose bundle id is empty.
Reply fetchLogs(ServerState &server, const RequestContext &c)
{
    const QString serial = c.param("serial");
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" is required"));
    const std::optional<qint64> limit = c.positiveParam("limit", 50);
    if (!limit)
        return error(400, QStringLiteral("\"limit\" must be a positive integer"));
    const bool byBundle = c.hasParam("bundle_id");
    const QString bundleId = c.param("bundle_id");
    QJsonArray list;
    for (auto it = server.logs.rbegin(); it != server.logs.rend() && list.size() < *limit; ++it) {
        if (it->value(QLatin1String("serial")).toString() != serial)
            continue;
        if (byBundle && it->value(QLatin1String("bundle_id")).toString() != bundleId)
            continue;
        list.append(*it);
    }
    return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("logs"), list}});
}

// Replaces the machine's whole list of installed apps. The list is assigned only after every entry
// passes, so one bad entry refuses the report and leaves the old list in place. A client's own
// "reported_at" is kept; otherwise every entry gets the same receive time.
Reply reportInstalledApps(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    const QString serial = body->value(QLatin1String("serial")).toString();
    const QJsonValue apps = body->value(QLatin1String("apps"));
    if (serial.isEmpty() || !apps.isArray())
        return error(400, QStringLiteral("\"serial\" (text) and \"apps\" (list) are required"));
    const QString now = serverNow();
    QJsonArray stored;
    for (const QJsonValue &app : apps.toArray()) {
        if (!app.isObject() || !app.toObject().value(QLatin1String("bundle_id")).isString())
            return error(400, QStringLiteral("Every app needs \"bundle_id\" (text)"));
        QJsonObject entry = app.toObject();
        if (!entry.contains(QLatin1String("reported_at")))
            entry.insert(QStringLiteral("reported_at"), now);
        stored.append(entry);
    }
    server.machine(serial).installedApps = stored;
    return ok();
}

// Demo serials are answered from the demo data. An unknown serial gets an empty list rather than
// 404.
Reply fetchInstalledApps(ServerState &server, const RequestContext &c)
{
    const QString serial = c.param("serial");
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" is required"));
    if (server.demo && server.demo->contains(serial)) {
        return ok(
            QJsonObject{{QStringLiteral("serial"), serial},
                        {QStringLiteral("apps"), server.demo->installedApps(serial, QDateTime::currentDateTimeUtc())}});
    }
    const auto it = server.machineMap.find(serial);
    const QJsonArray apps = it == server.machineMap.end() ? QJsonArray() : it->second.installedApps;
    return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("apps"), apps}});
}

// Stores a sample in the form the console reads: list fields become JSON text, running apps
// become their bundle identifiers, interfaces always carry the four keys.
QJsonObject storedSample(QJsonObject sample, const QDateTime &receivedAt)
{
    // Array values are turned into compact JSON text; values of any other type are stored
    // unchanged.
    for (const char *key : {"hung_apps", "network_mounts"}) {
        const QJsonValue value = sample.value(QLatin1String(key));
        if (value.isArray())
            sample.insert(QLatin1String(key), compactJson(value));
    }
    // Each entry is reduced to a bundle id, taken either from a plain string or from an object's
    // text "bundle_id". Anything else is dropped: ["a", {"bundle_id":"b"}, 3] is stored as the
    // text ["a","b"].
    const QJsonValue running = sample.value(QLatin1String("running_apps"));
    if (running.isArray()) {
        QJsonArray ids;
        for (const QJsonValue &entry : running.toArray()) {
            if (entry.isString())
                ids.append(entry);
            else if (entry.isObject() && entry.toObject().value(QLatin1String("bundle_id")).isString())
                ids.append(entry.toObject().value(QLatin1String("bundle_id")));
        }
        sample.insert(QStringLiteral("running_apps"), compactJson(ids));
    }
    // Interface objects that lack "ip_address" get an empty one. Entries that are not objects are
    // passed through unchanged.
    const QJsonValue interfaces = sample.value(QLatin1String("network_interfaces"));
    if (interfaces.isArray()) {
        QJsonArray filled;
        for (const QJsonValue &entry : interfaces.toArray()) {
            QJsonObject object = entry.toObject();
            if (entry.isObject() && !object.contains(QLatin1String("ip_address")))
                object.insert(QStringLiteral("ip_address"), QString());
            filled.append(entry.isObject() ? QJsonValue(object) : entry);
        }
        sample.insert(QStringLiteral("network_interfaces"), compactJson(filled));
    }
    // A Boolean is stored as 1 or 0; any other value is left as sent.
    const QJsonValue plugged = sample.value(QLatin1String("is_plugged_in"));
    if (plugged.isBool())
        sample.insert(QStringLiteral("is_plugged_in"), plugged.toBool() ? 1 : 0);
    // The receive time overwrites any "created_at" the client sent.
    sample.insert(QStringLiteral("created_at"), serverTime(receivedAt));
    return sample;
}

// Stores a sample under its serial together with the receive time, which fetchTelemetry uses to
// filter by window. That time is also the sample's "created_at".
Reply reportTelemetry(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Telemetry body is not a JSON object"));
    const QString serial = body->value(QLatin1String("serial")).toString();
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" (text) is required"));
    const QDateTime receivedAt = QDateTime::currentDateTimeUtc();
    server.telemetrySamples[serial].push_back(TelemetrySample{receivedAt, storedSample(*body, receivedAt)});
    Machine &m = server.machine(serial);
    // An empty or missing "local_ip" leaves the last known address in place.
    const QString localIp = body->value(QLatin1String("local_ip")).toString();
    if (!localIp.isEmpty())
        m.reportedIp = localIp;
    return ok();
}

// Returns one serial's samples received within the last "hours" hours, newest first. The window
// starts at now minus hours × 3600 seconds, so hours=24 looks back 86400 seconds, and a sample
// received exactly at its start is included.
Reply fetchTelemetry(ServerState &server, const RequestContext &c)
{
    const QString serial = c.param("serial");
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" is required"));
    const std::optional<qint64> hours = c.positiveParam("hours", 24, 24 * 366);
    if (!hours)
        return error(400, QStringLiteral("\"hours\" must be a positive integer"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime since = now.addSecs(-*hours * 3600);
    // The demo body is sent as already-built JSON, with no "telemetry" wrapper added here.
    if (server.demo && server.demo->contains(serial))
        return Reply{200, server.demo->telemetryBody(serial, since, now), "application/json", {}, {}};
    // Newest first, as the console expects.
    QJsonArray list;
    const auto it = server.telemetrySamples.find(serial);
    if (it != server.telemetrySamples.end()) {
        // Samples are appended as they arrive, so reading the list backwards yields newest first.
        for (auto sample = it->second.rbegin(); sample != it->second.rend(); ++sample) {
            if (sample->at >= since)
                list.append(sample->sample);
        }
    }
    return ok(QJsonObject{{QStringLiteral("telemetry"), list}});
}

// Finds the last uploaded policy whose "assigned_serials" contains this serial. uploadPolicy moves
// a re-uploaded policy to the end, so that upload counts as the newest.
Reply devicePolicy(ServerState &server, const RequestContext &c)
{
    const QString serial = c.param("serial");
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" is required"));
    // The newest uploaded policy that names this serial.
    for (auto it = server.policyList.rbegin(); it != server.policyList.rend(); ++it) {
        const QJsonArray serials = it->value(QLatin1String("assigned_serials")).toArray();
        if (serials.contains(serial))
            return ok(QJsonObject{{QStringLiteral("policy"), *it}});
    }
    // With no match the answer is still 200, carrying an empty object with no "policy" key.
    return json(200, QJsonObject{});
}

// Every caller gets the same stored list of updates.
Reply appUpdatesGet(ServerState &server, const RequestContext &)
{
    return ok(QJsonObject{{QStringLiteral("updates"), server.appUpdates}});
}

// Reports each app of a machine as online or offline by how long it has been silent. Unlike
// fetchInstalledApps, an unknown serial gets 404 here.
Reply deviceStatus(ServerState &server, const RequestContext &c)
{
    const QString serial = c.param("serial");
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" is required"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (server.demo && server.demo->contains(serial))
        return ok(QJsonObject{{QStringLiteral("serial"), serial},
                              {QStringLiteral("apps"), server.demo->appStatus(serial, now)}});
    const auto it = server.machineMap.find(serial);
    if (it == server.machineMap.end())
        return error(404, QStringLiteral("Unknown device serial"));
    const Machine &m = it->second;
    QJsonArray apps;
    for (const AppStatus &app : m.apps) {
        // If lastSeen lies after now this is negative, so the app counts as online with no misses.
        const qint64 silent = app.lastSeen.secsTo(now);
        // Misses are whole heartbeat periods of silence, less one. Silence of just over three
        // periods gives 3 − 1 = 2, and any silence shorter than two periods gives 0.
        QJsonObject entry{
            {QStringLiteral("app"), app.app},
            {QStringLiteral("app_version"), app.version},
            {QStringLiteral("eventcode"), app.eventcode},
            {QStringLiteral("status"),
             silent <= kOnlineWindowSeconds ? QStringLiteral("online") : QStringLiteral("offline")},
            {QStringLiteral("last_seen"), serverTime(app.lastSeen)},
            {QStringLiteral("first_seen"), serverTime(app.firstSeen)},
            {QStringLiteral("consecutive_misses"), std::max<qint64>(0, silent / kHeartbeatPeriodSeconds - 1)},
            {QStringLiteral("telemetry"), app.state},
        };
        // The location name is added only when the machine has one.
        if (!m.info.locationName.isEmpty())
            entry.insert(QStringLiteral("location_name"), m.info.locationName);
        apps.append(entry);
    }
    return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("apps"), apps}});
}

} // namespace

// Maps each method and route name to its handler. One name can lead to different handlers by
// method: POST device_alert creates an alert, while PUT device_alert acknowledges one.
std::vector<Route> agentRoutes()
{
    return {
        {"POST", "device_alert", true, &postAlert},
        {"PUT", "device_alert", true, &acknowledgeAlert},
        {"POST", "push_token", true, &pushTokenPost},
        {"POST", "device_commands", true, &pollCommands},
        {"POST", "device_command", true, &queueCommandPost},
        {"POST", "device_command_result", true, &commandResult},
        {"POST", "device_logs", true, &submitLogs},
        {"GET", "device_logs", true, &fetchLogs},
        {"POST", "device_installed_apps", true, &reportInstalledApps},
        {"GET", "device_installed_apps", true, &fetchInstalledApps},
        {"POST", "device_telemetry", true, &reportTelemetry},
        {"GET", "device_telemetry", true, &fetchTelemetry},
        {"GET", "device_policy", true, &devicePolicy},
        {"GET", "app_updates", true, &appUpdatesGet},
        {"GET", "device_status", true, &deviceStatus},
    };
}

} // namespace vigilex::devserver
