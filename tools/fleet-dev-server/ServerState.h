#pragma once

// Everything the development fleet server keeps in memory. The HTTP worker threads and the
// test thread share it under `mutex`: every member below it is read and written only while
// `mutex` is held.

#include "DemoFleet.h"
#include "DevServerSupport.h"
#include "FleetDevServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vigilex::devserver {

struct ServerState
{
    using CommandRecord = FleetDevServer::CommandRecord;
    using MachineInfo = FleetDevServer::MachineInfo;
    using ReceivedRequest = FleetDevServer::ReceivedRequest;
    using SteadyClock = std::chrono::steady_clock;

    struct Secret
    {
        qint64 id = 0;
        QString account;
        QString secret;
        QDateTime issuedAt;
        bool revoked = false;
        bool rotated = false;
    };

    struct Scripted
    {
        int status = 200;
        QByteArray body;
        QMap<QString, QString> headers;
        std::chrono::milliseconds delay{0};
        std::optional<qsizetype> cutAfter{}; // Reply::cutAfter
    };

    struct AppStatus
    {
        QString app;
        QString version;
        QString eventcode;
        QDateTime firstSeen;
        QDateTime lastSeen;
        QJsonObject state;
    };

    struct Machine
    {
        MachineInfo info; // fields set through registerMachine()
        QString heartbeatEventcode;
        QString reportedIp; // "local_ip" of the latest telemetry
        QString peerAddress;
        QDateTime lastCheckIn;
        std::vector<AppStatus> apps;
        QJsonArray installedApps;
    };

    struct TelemetrySample
    {
        QDateTime at;
        QJsonObject sample;
    };

    struct Payload
    {
        QJsonObject record;
        QByteArray archive;
    };

    mutable std::mutex mutex;
    std::vector<Secret> secrets;
    qint64 nextSecretId = 1;
    std::vector<ReceivedRequest> receivedRequests;
    std::map<std::pair<QString, QString>, std::deque<Scripted>> scripted;
    std::map<std::pair<QString, QString>, std::chrono::milliseconds> replyDelays; // by method and path
    bool requireAuth = true;
    bool forceRevoked = false;
    bool forceRotated = false;
    int fetchLimitPerMinute = 30;
    std::map<QString, std::deque<SteadyClock::time_point>> fetchTimes;
    std::vector<CommandRecord> commandList;
    qint64 nextCommandId = 1;
    std::map<QString, Machine> machineMap;
    std::vector<QJsonObject> heartbeatBodies;
    std::map<QString, std::vector<TelemetrySample>> telemetrySamples;
    std::vector<QJsonObject> alertList; // oldest first
    qint64 nextAlertId = 1;
    std::vector<QJsonObject> notes; // oldest first
    qint64 nextNoteId = 1;
    std::vector<QJsonObject> logs; // oldest first
    qint64 nextLogId = 1;
    std::map<QString, QJsonObject> pushTokens;
    std::vector<QJsonObject> policyList; // in upload order; one per "id"
    std::vector<Payload> payloadList;
    qint64 nextPayloadId = 1;
    QJsonArray appUpdates;
    struct Package
    {
        QByteArray bytes;
        QByteArray contentType;
    };
    std::map<QString, Package> packages; // by request path: "/packages/<file name>"
    std::function<void(const QString &)> logger;
    std::unique_ptr<DemoFleet> demo; // the simulated machines, when started

    // The newest secret of the account that is neither revoked nor rotated; a null account
    // means any account.
    const Secret *activeSecretFor(const QString &account) const;

    // The roster entry of the serial, created when missing.
    Machine &machine(const QString &serial);
    // Notes that the machine was just heard from, from this peer address (empty: unknown).
    void checkIn(const QString &serial, const QString &peer);

    // Queues a command for the serial; returns its id.
    qint64 queue(const QString &serial, const QString &command, std::optional<QMap<QString, QString>> params);

    // The machine's roster fields, empty ones filled from what the machine reported.
    MachineInfo rosterInfo(const Machine &m) const;

    // The payload whose id is this decimal text; null when there is none.
    const Payload *payloadById(const QString &text) const;
};

} // namespace vigilex::devserver
