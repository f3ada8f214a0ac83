// What the console reads and edits: notes, the fleet's alerts, policies and the machine roster.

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

// Returns all notes for one serial, newest first, with no limit.
Reply fetchNotes(ServerState &server, const RequestContext &c)
{
    const QString serial = c.param("serial");
    if (serial.isEmpty())
        return error(400, QStringLiteral("\"serial\" is required"));
    QJsonArray list;
    for (auto it = server.notes.rbegin(); it != server.notes.rend(); ++it) {
        if (it->value(QLatin1String("serial")).toString() == serial)
            list.append(*it);
    }
    return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("notes"), list}});
}

// Appends a note with the next id from nextNoteId and returns that id, which deleteNote takes.
Reply addNote(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Body is not a JSON object"));
    for (const char *key : {"serial", "author", "note"}) {
        if (!body->value(QLatin1String(key)).isString())
            return error(400, QStringLiteral("\"%1\" (text) is required").arg(QLatin1String(key)));
    }
    const qint64 id = server.nextNoteId++;
    server.notes.push_back(QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("serial"), body->value(QLatin1String("serial"))},
        {QStringLiteral("author"), body->value(QLatin1String("author"))},
        {QStringLiteral("note"), body->value(QLatin1String("note"))},
        {QStringLiteral("created_at"), serverNow()},
    });
    return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
}

Reply deleteNote(ServerState &server, const RequestContext &c)
{
    // The id comes from query text and is compared as a whole number against each stored id. Only
    // the first match is removed.
    const auto id = parseInteger(c.param("id"));
    if (!id)
        return error(400, QStringLiteral("\"id\" must be an integer"));
    const auto it = std::find_if(server.notes.begin(), server.notes.end(), [&](const QJsonObject &note) {
        return wholeNumber(note.value(QLatin1String("id"))) == id;
    });
    if (it == server.notes.end())
        return error(404, QStringLiteral("Note not found"));
    server.notes.erase(it);
    return ok();
}

// Returns the newest alerts up to "limit". "limit" counts only the alerts actually included, not
// those skipped.
Reply fleetAlerts(ServerState &server, const RequestContext &c)
{
    const std::optional<qint64> limit = c.positiveParam("limit", 100);
    if (!limit)
        return error(400, QStringLiteral("\"limit\" must be a positive integer"));
    // With an account named, alerts known to belong to another account are left out.
    const QString account = c.param("photographer");
    QJsonArray list;
    for (auto it = server.alertList.rbegin(); it != server.alertList.rend() && list.size() < *limit; ++it) {
        if (!account.isEmpty()) {
            // The owner is the alert's own "photographer", or else the roster account of its
            // serial. Alerts with no known owner are always kept. For account "x": an alert marked
            // "y" is skipped, an alert whose machine belongs to "x" is kept, and an alert for an
            // unknown serial is kept.
            QString owner = it->value(QLatin1String("photographer")).toString();
            if (owner.isEmpty()) {
                const auto machineIt = server.machineMap.find(it->value(QLatin1String("serial")).toString());
                if (machineIt != server.machineMap.end())
                    owner = machineIt->second.info.account;
            }
            if (!owner.isEmpty() && owner != account)
                continue;
        }
        list.append(*it);
    }
    return ok(QJsonObject{{QStringLiteral("alerts"), list}});
}

// Stores a policy under its UUID, rewritten as uppercase text without braces. The same UUID sent
// in another form therefore replaces the earlier entry. The old entry is removed and the new one
// appended, which makes it the newest for devicePolicy.
Reply uploadPolicy(ServerState &server, const RequestContext &c)
{
    const auto body = c.bodyObject();
    if (!body)
        return error(400, QStringLiteral("Policy body is not a JSON object"));
    const QUuid id = QUuid::fromString(body->value(QLatin1String("id")).toString());
    if (id.isNull())
        return error(400, QStringLiteral("Policy needs an \"id\" (UUID)"));
    const QJsonValue serials = body->value(QLatin1String("assigned_serials"));
    // "assigned_serials" may be missing or null; a policy without it matches no serial in
    // devicePolicy.
    if (!serials.isUndefined() && !serials.isNull() && !serials.isArray())
        return error(400, QStringLiteral("\"assigned_serials\" must be a list"));
    QJsonObject policy = *body;
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    policy.insert(QStringLiteral("id"), idText);
    std::erase_if(server.policyList,
                  [&](const QJsonObject &p) { return p.value(QLatin1String("id")).toString() == idText; });
    server.policyList.push_back(policy);
    return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), idText}});
}

Reply deletePolicy(ServerState &server, const RequestContext &c)
{
    // The UUID is rewritten the same way as on upload, so any accepted form of it matches the
    // stored text.
    const QUuid id = QUuid::fromString(c.param("uuid"));
    if (id.isNull())
        return error(400, QStringLiteral("\"uuid\" must be a UUID"));
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    const auto removed = std::erase_if(
        server.policyList, [&](const QJsonObject &p) { return p.value(QLatin1String("id")).toString() == idText; });
    if (removed == 0)
        return error(404, QStringLiteral("Policy not found"));
    return ok();
}

// Lists every machine in the roster, in machineMap order, with details from rosterInfo. Demo
// serials take their check-in time from the demo data instead of the stored one.
Reply fleetMachines(ServerState &server, const RequestContext &)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray list;
    for (const auto &[serial, m] : server.machineMap) {
        const MachineInfo info = server.rosterInfo(m);
        const QDateTime checkIn =
            server.demo && server.demo->contains(serial) ? server.demo->lastCheckIn(serial, now) : m.lastCheckIn;
        QJsonObject entry{
            {QStringLiteral("serial"), serial},
            {QStringLiteral("last_check_in"), isoText(checkIn)},
            {QStringLiteral("ip_address"), info.ipAddress},
            {QStringLiteral("location_code"), info.locationCode},
            {QStringLiteral("location_name"), info.locationName},
        };
        // A machine nobody named goes without a name: the console then names it (this computer by its own
        // name, any other by its serial).
        if (!info.displayName.isEmpty())
            entry.insert(QStringLiteral("display_name"), info.displayName);
        list.append(entry);
    }
    return ok(QJsonObject{{QStringLiteral("machines"), list}});
}

} // namespace

// The console's routes: three methods on device_notes, two on policy, and GET for alerts and
// machines.
std::vector<Route> consoleRoutes()
{
    return {
        {"GET", "device_notes", true, &fetchNotes},      {"POST", "device_notes", true, &addNote},
        {"DELETE", "device_notes", true, &deleteNote},   {"GET", "fleet_alerts", true, &fleetAlerts},
        {"POST", "policy", true, &uploadPolicy},         {"DELETE", "policy", true, &deletePolicy},
        {"GET", "fleet_machines", true, &fleetMachines},
    };
}

} // namespace vigilex::devserver
