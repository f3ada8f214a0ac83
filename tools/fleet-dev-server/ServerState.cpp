/*
 * Helpers over ServerState's containers: finding the newest usable secret, creating roster entries
 * and recording check-ins, queuing commands under increasing ids, and looking payloads up by id.
 * The header requires the caller to hold mutex around each call.
 */
#include "ServerState.h"

namespace vigilex::devserver {

const ServerState::Secret *ServerState::activeSecretFor(const QString &account) const
{
    const Secret *found = nullptr;
    for (const Secret &s : secrets) {
        if (s.revoked || s.rotated)
            continue;
        // A null account matches every secret, while an empty but non-null one matches only
        // secrets whose account is empty.
        if (!account.isNull() && s.account != account)
            continue;
        found = &s; // ids increase, so the last one is the newest
    }
    return found;
}

ServerState::Machine &ServerState::machine(const QString &serial)
{
    // operator[] creates a default Machine on first use; writing the serial back keeps info.serial
    // equal to the key.
    Machine &m = machineMap[serial];
    m.info.serial = serial;
    return m;
}

void ServerState::checkIn(const QString &serial, const QString &peer)
{
    // An empty serial records nothing, so no roster entry is keyed by an empty string.
    if (serial.isEmpty())
        return;
    Machine &m = machine(serial);
    m.lastCheckIn = QDateTime::currentDateTimeUtc();
    if (!peer.isEmpty())
        m.peerAddress = peer;
}

qint64 ServerState::queue(const QString &serial, const QString &command, std::optional<QMap<QString, QString>> params)
{
    CommandRecord record;
    record.id = nextCommandId++;
    record.serial = serial;
    record.command = command;
    record.params = std::move(params);
    commandList.push_back(std::move(record));
    return commandList.back().id;
}

ServerState::MachineInfo ServerState::rosterInfo(const Machine &m) const
{
    MachineInfo info = m.info;
    if (info.locationCode.isEmpty())
        info.locationCode = m.heartbeatEventcode;
    if (info.ipAddress.isEmpty())
        info.ipAddress = m.reportedIp.isEmpty() ? m.peerAddress : m.reportedIp;
    return info;
}

const ServerState::Payload *ServerState::payloadById(const QString &text) const
{
    // Text that does not parse gives no id and so no payload; otherwise the first payload whose
    // record "id" equals it is returned.
    const auto id = parseInteger(text);
    if (!id)
        return nullptr;
    for (const Payload &p : payloadList) {
        if (wholeNumber(p.record.value(QLatin1String("id"))) == id)
            return &p;
    }
    return nullptr;
}

} // namespace vigilex::devserver
