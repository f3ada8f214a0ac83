/*
 * Records for the fleet server's payload, note, log and installed-app replies, each declaring its
 * fields once in a `fields` template that the decoder, encoder and hasher of records/FieldTable.h
 * all walk. Keys go through FieldKey, so in the wire style "sizeBytes" is sent as "size_bytes" and
 * "relaunchBundleIds" as "relaunch_bundle_ids", while the file style keeps the property name. Each
 * reply wraps its list or record under one key and reads it through the element's own fromJson, so
 * a failure inside an element fails the whole reply.
 */
#pragma once

#include "records/JsonKit.h"

#include <QHashFunctions>

namespace vigilex {

// One configuration payload stored on the fleet server. Read strictly.
struct RemotePayload
{
    // Plain `io` fields are required: a missing or null "id" fails the payload, and so do a
    // fractional number such as 2.5 and a number given as text, since whole numbers are read
    // through wholeNumber.
    qint64 id = 0;
    QString photographer;
    QString name;
    // Optional texts read as empty when missing or null, but a present non-string value still
    // fails the payload.
    std::optional<QString> notes;
    QString targetPath;
    // A required JSON array of strings; one non-string element fails the list at its index.
    QStringList relaunchBundleIds;
    QString filename;
    QString sha256;
    qint64 sizeBytes = 0;
    std::optional<QString> createdBy;
    std::optional<QString> createdAt; // server time text, never parsed

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("photographer", self.photographer);
        io("name", self.name);
        io("notes", self.notes);
        io("targetPath", self.targetPath);
        io("relaunchBundleIds", self.relaunchBundleIds);
        io("filename", self.filename);
        io("sha256", self.sha256);
        io("sizeBytes", self.sizeBytes);
        io("createdBy", self.createdBy);
        io("createdAt", self.createdAt);
    }
    VIGILEX_RECORD_CODING(RemotePayload)
};

// Mixes every field into the seed in declaration order, with an empty optional hashed apart from
// any text, so payloads equal under the defaulted == hash alike.
inline size_t qHash(const RemotePayload &payload, size_t seed = 0) noexcept
{
    return hashFields(payload, seed);
}

struct PayloadListResponse
{
    std::vector<RemotePayload> payloads;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("payloads", self.payloads); }
    VIGILEX_RECORD_CODING(PayloadListResponse)
};

struct PayloadResponse
{
    // Read as a nested object through RemotePayload::fromJson; a non-object value under this key
    // fails the reply.
    RemotePayload payload;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("payload", self.payload); }
    VIGILEX_RECORD_CODING(PayloadResponse)
};

// A note an administrator attached to a machine. Read strictly.
struct MachineNote
{
    qint64 id = 0;
    QString serial;
    QString author;
    QString note;
    // Required here and kept as text, unlike RemotePayload's optional creation time.
    QString createdAt;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("serial", self.serial);
        io("author", self.author);
        io("note", self.note);
        io("createdAt", self.createdAt);
    }
    VIGILEX_RECORD_CODING(MachineNote)
};

struct MachineNotesResponse
{
    QString serial;
    std::vector<MachineNote> notes;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io("notes", self.notes);
    }
    VIGILEX_RECORD_CODING(MachineNotesResponse)
};

// A log text an agent collected for one application. Read strictly.
struct AppLogEntry
{
    qint64 id = 0;
    QString serial;
    QString bundleId;
    QString logText;
    QString createdAt;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("serial", self.serial);
        io("bundleId", self.bundleId);
        io("logText", self.logText);
        io("createdAt", self.createdAt);
    }
    VIGILEX_RECORD_CODING(AppLogEntry)
};

struct AppLogsResponse
{
    QString serial;
    std::vector<AppLogEntry> logs;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io("logs", self.logs);
    }
    VIGILEX_RECORD_CODING(AppLogsResponse)
};

// One application of a machine's installed-app report: the agent writes it (without "reported_at", which the
// server adds) and the console reads it back as the server last heard of it. Read leniently: only a missing
// "bundle_id" or a non-string value under a text key fails it.
struct RemoteInstalledApp
{
    QString bundleId;
    QString name;
    QString version;
    QString build;
    QString path;
    std::optional<double> fileSizeMb;
    bool isRunning = false;
    bool isQuavApp = false;
    std::optional<QString> lastOpened;
    std::optional<QString> reportedAt;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        const TextOr empty;
        io("bundleId", self.bundleId);
        // The custom fields hand the raw value, undefined when the key is missing, to their codec,
        // which alone decides what absence means.
        io.custom("name", self.name, empty);
        io.custom("version", self.version, empty);
        io.custom("build", self.build, empty);
        io.custom("path", self.path, empty);
        io("lastOpened", self.lastOpened);
        io("reportedAt", self.reportedAt);
        // In the wire style these keys are "is_running" and "is_quav_app", and "fileSizeMb"
        // becomes "file_size_mb".
        io.custom("isRunning", self.isRunning, LenientFlag{});
        io.custom("isQuavApp", self.isQuavApp, LenientFlag{});
        io.custom("fileSizeMb", self.fileSizeMb, LenientOptionalNumber{});
    }
    VIGILEX_RECORD_CODING(RemoteInstalledApp)
};

struct RemoteInstalledAppsResponse
{
    QString serial;
    std::vector<RemoteInstalledApp> apps;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("serial", self.serial);
        io("apps", self.apps);
    }
    VIGILEX_RECORD_CODING(RemoteInstalledAppsResponse)
};

} // namespace vigilex
