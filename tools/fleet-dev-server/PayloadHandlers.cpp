// Payload archives (upload, list, download) and the speed test.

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

// Lists the stored records in upload order, without their archive bytes.
Reply listPayloads(ServerState &server, const RequestContext &)
{
    QJsonArray list;
    for (const Payload &p : server.payloadList)
        list.append(p.record);
    return ok(QJsonObject{{QStringLiteral("payloads"), list}});
}

// The id is first checked to be an integer, so a malformed id gives 400 rather than the 404 of an
// unknown one; payloadById then gets the raw text.
Reply fetchPayload(ServerState &server, const RequestContext &c)
{
    if (!parseInteger(c.param("id")))
        return error(400, QStringLiteral("\"id\" must be an integer"));
    const Payload *payload = server.payloadById(c.param("id"));
    if (!payload)
        return error(404, QStringLiteral("Payload not found"));
    return ok(QJsonObject{{QStringLiteral("payload"), payload->record}});
}

// c.parts is empty both for non-multipart bodies and for malformed multipart ones, so both cases
// give 400.
Reply uploadPayload(ServerState &server, const RequestContext &c)
{
    if (!c.parts)
        return error(400, QStringLiteral("Expected a multipart/form-data body"));
    // When several parts share a name, the first of them is used.
    const auto part = [&](const char *name) -> const FormPart * {
        const auto it = std::find_if(c.parts->begin(), c.parts->end(),
                                     [name](const FormPart &p) { return p.name == QLatin1String(name); });
        return it == c.parts->end() ? nullptr : &*it;
    };
    const auto text = [&](const char *name) -> std::optional<QString> {
        const FormPart *found = part(name);
        return found ? std::optional(QString::fromUtf8(found->content)) : std::nullopt;
    };
    const auto name = text("name");
    const auto targetPath = text("target_path");
    const auto relaunch = text("relaunch_bundle_ids");
    // name and target_path must be non-empty, while relaunch_bundle_ids only has to be present
    // here; its text must then parse as a JSON list of texts, such as [] or ["x.y"].
    if (!name || name->isEmpty() || !targetPath || targetPath->isEmpty() || !relaunch)
        return error(400, QStringLiteral("\"name\", \"target_path\" and \"relaunch_bundle_ids\" are required"));
    const QJsonDocument relaunchDoc = QJsonDocument::fromJson(relaunch->toUtf8());
    if (!relaunchDoc.isArray())
        return error(400, QStringLiteral("\"relaunch_bundle_ids\" must be a JSON list of texts"));
    for (const QJsonValue &v : relaunchDoc.array()) {
        if (!v.isString())
            return error(400, QStringLiteral("\"relaunch_bundle_ids\" must be a JSON list of texts"));
    }
    const FormPart *file = part("file");
    if (!file)
        return error(400, QStringLiteral("The \"file\" part is missing"));
    QString filename = file->filename.value_or(QString());
    // Keeps only what follows the last slash, so "dir/a.zip" becomes "a.zip"; a missing file name,
    // an empty one or one ending in a slash becomes payload.zip.
    filename = filename.mid(filename.lastIndexOf(QLatin1Char('/')) + 1);
    if (filename.isEmpty())
        filename = QStringLiteral("payload.zip");

    Payload payload;
    payload.archive = file->content;
    // Ids come from a counter on the state and so follow upload order.
    const qint64 id = server.nextPayloadId++;
    // With an empty authenticated account, photographer stays empty while created_by reads
    // "admin".
    const QString creator = c.auth.account.isEmpty() ? QStringLiteral("admin") : c.auth.account;
    QJsonObject record{
        {QStringLiteral("id"), id},
        {QStringLiteral("photographer"), c.auth.account},
        {QStringLiteral("name"), *name},
        {QStringLiteral("target_path"), *targetPath},
        {QStringLiteral("relaunch_bundle_ids"), relaunchDoc.array()},
        {QStringLiteral("filename"), filename},
        {QStringLiteral("sha256"), sha256Hex(payload.archive)},
        {QStringLiteral("size_bytes"), static_cast<qint64>(payload.archive.size())},
        {QStringLiteral("created_by"), creator},
        {QStringLiteral("created_at"), serverNow()},
    };
    // notes is added only when present and non-empty; otherwise the record has no notes key at
    // all.
    if (const auto notesText = text("notes"); notesText && !notesText->isEmpty())
        record.insert(QStringLiteral("notes"), *notesText);
    payload.record = record;
    server.payloadList.push_back(std::move(payload));
    return ok(QJsonObject{{QStringLiteral("payload"), record}});
}

Reply downloadPayload(ServerState &server, const RequestContext &c)
{
    if (!parseInteger(c.param("id")))
        return error(400, QStringLiteral("\"id\" must be an integer"));
    const Payload *payload = server.payloadById(c.param("id"));
    if (!payload)
        return error(404, QStringLiteral("Payload not found"));
    // The archive goes out exactly as stored, always labelled application/zip whatever the
    // uploaded file was.
    return Reply{200, payload->archive, "application/zip", {}};
}

// The HEAD reply carries no body, only the status and the content type.
Reply speedTestHead(ServerState &, const RequestContext &)
{
    return Reply{200, {}, "application/octet-stream", {}};
}

Reply speedTestGet(ServerState &, const RequestContext &c)
{
    // size must lie between 1 and kMaxSpeedTestBytes: size=1000 returns 1000 zero bytes, while 0,
    // a negative number or text gives 400.
    const auto size = parseInteger(c.param("size"));
    if (!size || *size < 1 || *size > kMaxSpeedTestBytes)
        return error(400, QStringLiteral("\"size\" must be between 1 and %1").arg(kMaxSpeedTestBytes));
    return Reply{200, QByteArray(static_cast<qsizetype>(*size), '\0'), "application/octet-stream", {}};
}

Reply speedTestPost(ServerState &, const RequestContext &c)
{
    // Counts the raw body bytes as they arrived, whatever their content type.
    return ok(QJsonObject{{QStringLiteral("received"), static_cast<qint64>(c.request.body.size())}});
}

} // namespace

// Every payload and speed-test route needs a key, subject to requireAuth; names such as payload
// and speedtest are shared across methods, and dispatch picks the handler by method.
std::vector<Route> payloadRoutes()
{
    return {
        {"GET", "payloads", true, &listPayloads},    {"GET", "payload", true, &fetchPayload},
        {"POST", "payload", true, &uploadPayload},   {"GET", "payload_download", true, &downloadPayload},
        {"HEAD", "speedtest", true, &speedTestHead}, {"GET", "speedtest", true, &speedTestGet},
        {"POST", "speedtest", true, &speedTestPost},
    };
}

} // namespace vigilex::devserver
