// The endpoints of the fleet client: what the agent reports and fetches for itself, and what the console
// asks about other machines.
#include "fleet/FleetAPIClient.h"

#include "core/UserDefaults.h"
#include "fleet/FleetRecords.h"
#include "platform/WorkPool.h"

#include <QFuture>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <exception>

namespace vigilex {

namespace {

// Starts the failure text of an unreadable poll reply, as in "Command poll decode failed: ...".
const QString kWireDecodeLabelPoll = QStringLiteral("Command poll");

// QMap iterates in key order, so the params object is filled in sorted key order; each value stays
// a JSON string.
QJsonObject stringMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

} // namespace

QCoro::Task<> FleetAPIClient::postReport(QString path, QJsonObject body)
{
    // Each report goes out through makeRequest, so it carries the JSON content type, the auth
    // headers of a paired machine and the compact body; only status 200 counts as done.
    FleetRequest request = makeRequest(path, HttpMethod::Post, {}, body);
    co_await send(std::move(request), 200);
}

// ---------------------------------------------------------------------------------------------------
// Agent reports and polls

QCoro::Task<> FleetAPIClient::postAlert(QJsonObject alert)
{
    co_await postReport(QStringLiteral("device_alert"), std::move(alert));
}

QCoro::Task<> FleetAPIClient::registerPushToken(QString serial, QString token, bool isAgent,
                                                std::optional<QString> photographer, std::optional<QString> eventcode,
                                                QString alertScope)
{
    // "platform" is always "macos". The optional fields below are left out entirely when unset
    // rather than sent as null.
    QJsonObject body{
        {QStringLiteral("serial"), serial},          {QStringLiteral("token"), token},
        {QStringLiteral("is_agent"), isAgent},       {QStringLiteral("platform"), QStringLiteral("macos")},
        {QStringLiteral("alert_scope"), alertScope},
    };
    if (photographer) {
        body.insert(QStringLiteral("photographer"), *photographer);
    }
    if (eventcode) {
        body.insert(QStringLiteral("eventcode"), *eventcode);
    }
    co_await postReport(QStringLiteral("push_token"), std::move(body));
}

QCoro::Task<FleetPendingCommands> FleetAPIClient::pollCommands(QString serial)
{
    // Commands are polled with a POST rather than a GET, so the serial travels in a JSON body. The
    // reply must be an object that reads as FleetPendingCommands with wire keys, or serverError is
    // thrown.
    FleetRequest request = makeRequest(QStringLiteral("device_commands"), HttpMethod::Post, {},
                                       QJsonObject{{QStringLiteral("serial"), serial}});
    const QByteArray reply = co_await send(std::move(request));
    co_return decode<FleetPendingCommands>(reply, KeyStyle::Wire, kWireDecodeLabelPoll);
}

QCoro::Task<> FleetAPIClient::submitLogs(QString serial, QString bundleId, QString logText)
{
    QJsonObject body{
        {QStringLiteral("serial"), serial},
        {QStringLiteral("bundle_id"), bundleId},
        {QStringLiteral("log_text"), logText},
    };
    co_await postReport(QStringLiteral("device_logs"), std::move(body));
}

QCoro::Task<> FleetAPIClient::reportInstalledApps(QString serial, QJsonArray apps)
{
    QJsonObject body{
        {QStringLiteral("serial"), serial},
        {QStringLiteral("apps"), apps},
    };
    co_await postReport(QStringLiteral("device_installed_apps"), std::move(body));
}

QCoro::Task<> FleetAPIClient::reportTelemetry(QJsonObject telemetry)
{
    co_await postReport(QStringLiteral("device_telemetry"), std::move(telemetry));
}

QCoro::Task<> FleetAPIClient::reportCommandResult(qint64 commandId, bool success, std::optional<QString> result)
{
    QJsonObject body{
        {QStringLiteral("command_id"), commandId},
        {QStringLiteral("success"), success},
    };
    // When there is no result, the key is left out rather than sent as null.
    if (result) {
        body.insert(QStringLiteral("result"), *result);
    }
    co_await postReport(QStringLiteral("device_command_result"), std::move(body));
}

// ---------------------------------------------------------------------------------------------------
// Agent fetches

QCoro::Task<std::optional<DevicePolicy>> FleetAPIClient::fetchDevicePolicy(QString serial)
{
    const QueryItems query{{QStringLiteral("serial"), serial}};
    const QByteArray reply = co_await getData(QStringLiteral("device_policy"), query);
    // Only the policy member of the reply is passed on; a reply that cannot be read throws
    // serverError labelled "Device policy".
    co_return decode<DevicePolicyResponse>(reply, KeyStyle::Wire, QStringLiteral("Device policy")).policy;
}

AppUpdatesResponse FleetAPIClient::decodeAppUpdates(const QByteArray &body, KeyStyle style, const QString &label)
{
    // Only forwards to decode, so a failure throws serverError carrying the caller's label and the
    // start of the body.
    return decode<AppUpdatesResponse>(body, style, label);
}

QCoro::Task<AppUpdatesResponse> FleetAPIClient::fetchAppUpdates()
{
    const QByteArray reply = co_await getData(QStringLiteral("app_updates"));
    co_return decodeAppUpdates(reply, KeyStyle::Wire, QStringLiteral("App updates"));
}

QCoro::Task<std::vector<RemoteInstalledApp>> FleetAPIClient::fetchInstalledApps(QString serial)
{
    const QueryItems query{{QStringLiteral("serial"), serial}};
    const QByteArray reply = co_await getData(QStringLiteral("device_installed_apps"), query);
    co_return decode<RemoteInstalledAppsResponse>(reply, KeyStyle::Wire, QStringLiteral("Installed apps")).apps;
}

// ---------------------------------------------------------------------------------------------------
// Console reads

QCoro::Task<FleetDeviceStatus> FleetAPIClient::fetchDeviceStatus(QString serial)
{
    const QueryItems query{{QStringLiteral("serial"), serial}};
    const QByteArray reply = co_await getData(QStringLiteral("device_status"), query);
    co_return decode<FleetDeviceStatus>(reply, KeyStyle::Wire, QStringLiteral("Device status"));
}

QCoro::Task<std::vector<RosterMachine>> FleetAPIClient::fetchFleetMachines()
{
    const QByteArray reply = co_await getData(QStringLiteral("fleet_machines"));
    co_return decode<FleetMachinesResponse>(reply, KeyStyle::Wire, QStringLiteral("Fleet machines")).machines;
}

QCoro::Task<std::vector<DeviceTelemetrySnapshot>> FleetAPIClient::fetchTelemetry(QString serial, int hours)
{
    // The hours count goes out as decimal text, so 24 gives "hours=24"; no range is checked here.
    const QueryItems query{{QStringLiteral("serial"), serial}, {QStringLiteral("hours"), QString::number(hours)}};
    const QByteArray reply = co_await getData(QStringLiteral("device_telemetry"), query);
    co_return decode<DeviceTelemetryResponse>(reply, KeyStyle::Wire, QStringLiteral("Device telemetry")).telemetry;
}

QCoro::Task<std::vector<MachineNote>> FleetAPIClient::fetchNotes(QString serial)
{
    const QueryItems query{{QStringLiteral("serial"), serial}};
    const QByteArray reply = co_await getData(QStringLiteral("device_notes"), query);
    co_return decode<MachineNotesResponse>(reply, KeyStyle::Wire, QStringLiteral("Machine notes")).notes;
}

QCoro::Task<std::vector<AppLogEntry>> FleetAPIClient::fetchAppLogs(QString serial, int limit,
                                                                   std::optional<QString> bundleId)
{
    // bundle_id is appended after serial and limit, and only when given, so the query keeps this
    // order.
    QueryItems query{{QStringLiteral("serial"), serial}, {QStringLiteral("limit"), QString::number(limit)}};
    if (bundleId) {
        query.append({QStringLiteral("bundle_id"), *bundleId});
    }
    const QByteArray reply = co_await getData(QStringLiteral("device_logs"), query);
    co_return decode<AppLogsResponse>(reply, KeyStyle::Wire, QStringLiteral("App logs")).logs;
}

QCoro::Task<QList<QJsonObject>> FleetAPIClient::fetchFleetAlerts(int limit)
{
    // Unlike the endpoints read through decode, a reply that is not JSON throws JsonSyntaxError
    // here, not serverError.
    const QByteArray reply = co_await getData(QStringLiteral("fleet_alerts"), fleetAlertQuery(limit));
    co_return fleetAlertObjectsOfReply(reply);
}

QCoro::Task<std::vector<FleetAlert>> FleetAPIClient::fetchFleetAlertRecords(int limit)
{
    const QByteArray reply = co_await getData(QStringLiteral("fleet_alerts"), fleetAlertQuery(limit));
    // Fifty alerts of a busy fleet are read off the main thread; the worker only touches the reply's copy.
    struct Outcome
    {
        std::vector<FleetAlert> alerts;
        std::exception_ptr error;
    };
    // The reply is captured by value, so the worker reads its own copy while this coroutine is
    // suspended. Any exception is caught on the worker and carried back in Outcome, so the caller
    // gets the original exception, such as JsonSyntaxError, rethrown on this thread.
    QFuture<Outcome> reading = QtConcurrent::run(&workPool(), [reply] {
        Outcome outcome;
        try {
            outcome.alerts = fleetAlertRecordsOfReply(reply);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await reading;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(outcome.alerts);
}

FleetAPIClient::QueryItems FleetAPIClient::fleetAlertQuery(int limit) const
{
    QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    // The photographer filter is added whenever an account value exists, even an empty one, which
    // sends "photographer=".
    if (const auto photographer = account()) {
        query.append({QStringLiteral("photographer"), *photographer});
    }
    return query;
}

QList<QJsonObject> FleetAPIClient::fleetAlertObjectsOfReply(const QByteArray &reply)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    // Only a syntax error throws; valid JSON of any other shape gives an empty list.
    if (parseError.error != QJsonParseError::NoError) {
        throw JsonSyntaxError(parseError.errorString());
    }
    QList<QJsonObject> alerts;
    if (!document.isObject()) {
        return alerts;
    }
    const QJsonValue list = document.object().value(QStringLiteral("alerts"));
    if (!list.isArray()) {
        return alerts;
    }
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject()) {
            // A single element that is not an object discards the whole list: {"alerts":[{...},
            // 3]} gives an empty list, not the first alert.
            return {};
        }
        alerts.append(item.toObject());
    }
    return alerts;
}

std::vector<FleetAlert> FleetAPIClient::fleetAlertRecordsOfReply(const QByteArray &reply)
{
    const QList<QJsonObject> objects = fleetAlertObjectsOfReply(reply);
    std::vector<FleetAlert> alerts;
    alerts.reserve(static_cast<size_t>(objects.size()));
    for (const QJsonObject &object : objects) {
        // Empty objects {} are dropped; every other object is read by FleetAlert::fromJson with
        // wire keys.
        if (!object.isEmpty()) {
            alerts.push_back(FleetAlert::fromJson(object, KeyStyle::Wire));
        }
    }
    return alerts;
}

// ---------------------------------------------------------------------------------------------------
// Console writes

QCoro::Task<FleetCommandResponse> FleetAPIClient::sendCommand(QString serial, QString command,
                                                              std::optional<QMap<QString, QString>> params)
{
    // params becomes a nested object of strings and is left out when not given.
    QJsonObject body{{QStringLiteral("serial"), serial}, {QStringLiteral("command"), command}};
    if (params) {
        body.insert(QStringLiteral("params"), stringMap(*params));
    }
    FleetRequest request = makeRequest(QStringLiteral("device_command"), HttpMethod::Post, {}, body);
    const QByteArray reply = co_await send(std::move(request));
    co_return decode<FleetCommandResponse>(reply, KeyStyle::Wire, QStringLiteral("Device command"));
}

QCoro::Task<> FleetAPIClient::acknowledgeAlert(qint64 alertId)
{
    // An alert is acknowledged with a PUT to the same path alerts are posted to, sending its id
    // and acknowledged true in the body.
    FleetRequest request =
        makeRequest(QStringLiteral("device_alert"), HttpMethod::Put, {},
                    QJsonObject{{QStringLiteral("alert_id"), alertId}, {QStringLiteral("acknowledged"), true}});
    co_await send(std::move(request));
}

QCoro::Task<> FleetAPIClient::addNote(QString serial, QString author, QString note)
{
    QJsonObject body{
        {QStringLiteral("serial"), serial},
        {QStringLiteral("author"), author},
        {QStringLiteral("note"), note},
    };
    co_await postReport(QStringLiteral("device_notes"), std::move(body));
}

QCoro::Task<> FleetAPIClient::deleteNote(qint64 noteId)
{
    // A DELETE built by hand: the note id goes in the query, and no Content-Type is set, whereas
    // makeRequest would add one for any method other than GET.
    FleetRequest request = handMadeRequest(QStringLiteral("device_notes"), HttpMethod::Delete,
                                           {{QStringLiteral("id"), QString::number(noteId)}});
    co_await send(std::move(request), 200);
}

QCoro::Task<> FleetAPIClient::uploadPolicy(DevicePolicy policy)
{
    // Built by hand, then given the JSON content type and a body holding the policy serialised in
    // wire keys.
    FleetRequest request = handMadeRequest(QStringLiteral("policy"), HttpMethod::Post);
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(policy.toJson(KeyStyle::Wire)).toJson(QJsonDocument::Compact);
    co_await send(std::move(request), 200);
}

QCoro::Task<> FleetAPIClient::deletePolicy(QUuid policyId)
{
    FleetRequest request =
        handMadeRequest(QStringLiteral("policy"), HttpMethod::Delete, {{QStringLiteral("uuid"), uuidText(policyId)}});
    co_await send(std::move(request), 200);
}

} // namespace vigilex
