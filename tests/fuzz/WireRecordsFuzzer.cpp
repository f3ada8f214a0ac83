// The fleet server's replies: every record reply the client reads (commands, policy, telemetry, payloads,
// updates, statuses, roster, notes, logs, the fleet's alerts) and the agent's telemetry report through
// FleetAPIClient::decode in the wire key style, and the error bodies. A reply either fails as APIError or gives a
// record that writes back and reads again the same; the records a command carries are read as the agent reads them.

#include "fleet/FleetAPIClient.h"
#include "fuzz/FuzzSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace vigilex {
namespace {

template<typename T> std::optional<T> decodeReply(const QByteArray &body)
{
    try {
        return FleetAPIClient::decode<T>(body, KeyStyle::Wire, QStringLiteral("Fuzz"));
    } catch (const APIError &error) {
        fuzz::require(error.kind() == APIError::Kind::ServerError, "a decode failure that is not serverError");
        fuzz::require(error.description().startsWith(QStringLiteral("Fuzz decode failed: ")), "decode failure text");
        return std::nullopt;
    }
}

// What was read writes back in the same style and reads again as the same record.
template<typename T> void roundTrip(const T &record)
{
    const QJsonObject written = record.toJson(KeyStyle::Wire);
    try {
        fuzz::require(T::fromJson(written, KeyStyle::Wire) == record, "a record reads back differently");
    } catch (const DecodingError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        fuzz::fail("a record written back does not read again");
    }
}

template<typename T> std::optional<T> readReply(const QByteArray &body)
{
    std::optional<T> record = decodeReply<T>(body);
    if (record) {
        roundTrip(*record);
    }
    return record;
}

} // namespace
} // namespace vigilex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    const QByteArray body = fuzz::bytesOf(data, size);

    if (const auto poll = readReply<FleetPendingCommands>(body)) {
        const QDateTime received = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
        for (const FleetCommand &command : poll->commands) {
            if (const auto message = RemoteMessage::fromCommand(command.id, command.params, received)) {
                fuzz::require(!message->message.isEmpty(), "an empty administrator message");
                roundTrip(*message);
            }
        }
    }
    readReply<FleetCommandResponse>(body);
    readReply<DevicePolicyResponse>(body);
    readReply<DeviceTelemetryResponse>(body);
    readReply<FleetDeviceStatus>(body);
    readReply<PayloadListResponse>(body);
    readReply<PayloadResponse>(body);
    if (const auto updates = readReply<AppUpdatesResponse>(body)) {
        for (const AvailableUpdate &update : updates->updates) {
            fuzz::require(!update.isNewer(update.version, update.build), "a release newer than itself");
            update.displayVersion();
            update.displayName();
        }
    }
    readReply<RemoteInstalledAppsResponse>(body);
    readReply<FleetMachinesResponse>(body);
    readReply<MachineNotesResponse>(body);
    readReply<AppLogsResponse>(body);
    readReply<TelemetryReport>(body);
    // The fleet's alerts, through the client's reader: every object of the list reads, whatever its values,
    // and writes back the same; only a body that is not JSON is refused.
    try {
        for (const FleetAlert &alert : FleetAPIClient::fleetAlertRecordsOfReply(body)) {
            roundTrip(alert);
        }
    } catch (const JsonSyntaxError &) {
        fuzz::require(QJsonDocument::fromJson(body).isNull(), "a JSON body was refused");
    } catch (const DecodingError &) {
        fuzz::fail("a fleet alert was refused");
    }

    FleetAPIClient::serverMessage(body);
    FleetAPIClient::errorMessage(500, body);
    return 0;
}
