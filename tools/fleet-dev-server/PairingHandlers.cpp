// Heartbeats, pairing and the policies probe.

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

// Checks the whole body before changing any state, so a rejected heartbeat is only recorded as a
// received request; state values may only be text, booleans or whole numbers.
Reply heartbeat(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Heartbeat body is not a JSON object"));
    for (const char *key : {"eventcode", "serial", "app", "version"}) {
        if (!body->value(QLatin1String(key)).isString())
            return error(400, QStringLiteral("Heartbeat needs the text \"%1\"").arg(QLatin1String(key)));
    }
    const QJsonValue state = body->value(QLatin1String("state"));
    if (!state.isObject())
        return error(400, QStringLiteral("Heartbeat needs the object \"state\""));
    const QJsonObject stateObject = state.toObject();
    for (auto it = stateObject.begin(); it != stateObject.end(); ++it) {
        if (!it->isString() && !it->isBool() && !wholeNumber(*it))
            return error(400, QStringLiteral("Unexpected heartbeat state value under \"%1\"").arg(it.key()));
    }
    const QString serial = body->value(QLatin1String("serial")).toString();
    // Emptiness is checked separately because an empty text passes the type checks above.
    if (serial.isEmpty())
        return error(400, QStringLiteral("Heartbeat serial is empty"));

    // Bodies are kept in arrival order, as received, for heartbeats() to return.
    server.heartbeatBodies.push_back(*body);
    server.checkIn(serial, c.peerAddress);
    Machine &m = server.machine(serial);
    const QString eventcode = body->value(QLatin1String("eventcode")).toString();
    // An empty eventcode keeps the machine's earlier heartbeat eventcode, while the app entry
    // below still takes the empty value.
    if (!eventcode.isEmpty())
        m.heartbeatEventcode = eventcode;
    const QString app = body->value(QLatin1String("app")).toString();
    // Each app name has one status entry per machine; a new entry is appended with the current
    // time and then filled in like an existing one.
    auto appIt = std::find_if(m.apps.begin(), m.apps.end(), [&](const AppStatus &a) { return a.app == app; });
    if (appIt == m.apps.end()) {
        m.apps.push_back(AppStatus{app, {}, {}, QDateTime::currentDateTimeUtc(), {}, {}});
        appIt = std::prev(m.apps.end());
    }
    appIt->version = body->value(QLatin1String("version")).toString();
    appIt->eventcode = eventcode;
    appIt->lastSeen = QDateTime::currentDateTimeUtc();
    appIt->state = stateObject;
    return ok();
}

// The serial comes from X-Device-Serial, else from the JSON body's "serial"; a body that is not a
// JSON object leaves it empty and gives 400.
Reply fetchFleetSecret(ServerState &server, const RequestContext &c)
{
    QString serial = c.deviceSerial;
    if (serial.isEmpty()) {
        if (const auto body = c.bodyObject())
            serial = body->value(QLatin1String("serial")).toString();
    }
    if (serial.isEmpty())
        return error(400, QStringLiteral("Missing device serial"));

    // Sliding 60-second window per serial: stamps older than a minute are dropped, and with a
    // limit of 30 the 31st request inside the window gets 429 without being stamped, so refused
    // calls do not lengthen the lockout.
    if (server.fetchLimitPerMinute > 0) {
        auto &times = server.fetchTimes[serial];
        const auto now = ServerState::SteadyClock::now();
        while (!times.empty() && now - times.front() > std::chrono::seconds(60))
            times.pop_front();
        if (static_cast<int>(times.size()) >= server.fetchLimitPerMinute)
            return error(429, QStringLiteral("Too many pairing requests"));
        times.push_back(now);
    }

    // The rate limit is applied before this lookup, so requests for unknown serials also fill
    // their window.
    const auto machineIt = server.machineMap.find(serial);
    if (machineIt == server.machineMap.end())
        return error(404, QStringLiteral("Unknown device serial"));
    const QString account = machineIt->second.info.account;
    // A machine not yet tied to an account gets the newest active secret of any account.
    const Secret *secret = server.activeSecretFor(account.isEmpty() ? QString() : account);
    if (!secret)
        return error(409, QStringLiteral("The account has no active fleet secret"));
    // The reply names only the id, the first 8 characters and the owning account, never the whole
    // secret.
    return ok(QJsonObject{
        {QStringLiteral("fleet_secret_id"), secret->id},
        {QStringLiteral("secret_preview"), secret->secret.left(8)},
        {QStringLiteral("photographer"), secret->account},
    });
}

Reply listPolicies(ServerState &server, const RequestContext &)
{
    QJsonArray list;
    for (const QJsonObject &p : server.policyList)
        list.append(p);
    return ok(QJsonObject{{QStringLiteral("policies"), list}});
}

} // namespace

// The heartbeat and fetch_fleet_secret are reachable without a key, which an unpaired machine does
// not have yet; the policies GET needs one, so its answer shows whether a key is accepted.
std::vector<Route> pairingRoutes()
{
    return {
        {"POST", "heartbeat", false, &heartbeat},
        {"POST", "fetch_fleet_secret", false, &fetchFleetSecret},
        {"GET", "policies", true, &listPolicies},
    };
}

} // namespace vigilex::devserver
