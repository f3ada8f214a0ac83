#pragma once

// A development and test fleet server: real HTTP on 127.0.0.1, everything kept in memory.
//
// It answers every endpoint the agent and the console call under "/api", the pairing requests
// ("fetch_fleet_secret" and the "policies" probe), the heartbeat POST "/api/heartbeat" and the
// machine roster "fleet_machines". It issues fleet secrets and checks "X-Fleet-Key" against them:
//
//     X-Fleet-Key = hex(SHA-256(account as UTF-8, untouched)) "." id (decimal) "." secret
//
// Tests start it in-process (start() returns the bound port), point the client at baseUrl(),
// and read back what arrived through received(). scriptResponse() overrides the next matching
// request. Every public member is thread-safe: the HTTP worker threads and the test thread share
// one mutex.
//
// Paths given to scriptResponse() and count() are compared with the request path as received,
// without the query (for example "/api/device_status"). A path without a leading "/" is taken
// relative to "/api/" ("device_status" means "/api/device_status").
//
// Not for production: no TLS, no persistence, every account sees every machine.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vigilex::devserver {

class FleetDevServer
{
public:
    struct IssuedSecret
    {
        qint64 id = 0;
        QString secret;  // 64 lower-case hexadecimal digits
        QString preview; // its first 8 characters
    };

    struct ReceivedRequest
    {
        QString method;                 // "GET", "POST", "PUT", "DELETE", "HEAD"
        QString path;                   // as received, without the query: "/api/device_commands"
        QString query;                  // raw query text as received, without "?"; empty when none
        QMap<QString, QString> headers; // lower-case names; repeated headers joined with ", "
        QByteArray body;                // exactly as it arrived, multipart bodies included
    };

    struct CommandRecord
    {
        qint64 id = 0;
        QString serial;
        QString command;
        std::optional<QMap<QString, QString>> params;
        bool delivered = false;      // handed out by a poll of "device_commands"
        std::optional<bool> success; // from "device_command_result"
        std::optional<QString> result;
    };

    struct MachineInfo
    {
        QString serial;
        QString account;      // photographer account the machine belongs to; may be empty
        QString displayName;  // empty: the roster gives no name
        QString locationCode; // empty: taken from the heartbeat's "eventcode"
        QString locationName;
        QString ipAddress; // empty: taken from telemetry or the peer address
    };

    FleetDevServer();
    ~FleetDevServer(); // stops the server
    FleetDevServer(const FleetDevServer &) = delete;
    FleetDevServer &operator=(const FleetDevServer &) = delete;

    // Listens on 127.0.0.1 (port 0: a free port) in a thread of its own; returns the bound port,
    // or -1 when binding failed. Calling start() on a running server returns its port.
    int start(int port = 0);
    // How long a connection may idle between requests before the server closes it (before start()).
    // The program keeps connections as production servers do, and serves many requests on each.
    void setIdleConnectionTimeout(std::chrono::seconds timeout);
    // Closes the listening socket and the connections idling between requests (a reply being written still
    // goes out), and returns once the server's threads have ended.
    void stop();
    bool isRunning() const;
    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/api"

    // --- fleet secrets ---
    // Issues a new secret for the account (ids increase from 1). An older active secret of the
    // same account counts as rotated from then on.
    IssuedSecret issueSecret(const QString &account);
    // Marks the secret revoked; false when no secret has that id.
    bool revokeSecret(qint64 id);
    // The X-Fleet-Key value a paired client sends for this account, id and secret.
    static QString fleetKey(const QString &account, qint64 id, const QString &secret);

    // When requireAuth is on (the default) every endpoint but the heartbeat and
    // "fetch_fleet_secret" answers 401 to a request without "X-Fleet-Key".
    void setRequireAuth(bool required);
    // When either flag is set, every request that carries an "X-Fleet-Key" is refused with 401 and
    // the given headers ("X-Fleet-Secret-Revoked" / "X-Fleet-Secret-Rotated" set to "true"),
    // whatever the key. Both false (the default) returns to normal checking.
    void setSecretHeaders(bool revoked, bool rotated);
    // "fetch_fleet_secret" answers 429 when one serial asks more often than this within 60 s
    // (default 30; 0 turns the limit off).
    void setFetchRateLimit(int perMinute);

    // --- what arrived ---
    std::vector<ReceivedRequest> received() const;
    void clearReceived();
    int count(const QString &method, const QString &path) const;

    // The next request with this method and path gets this reply instead of the normal handling
    // (first in, first out per method and path). Default content type: application/json. With a
    // delay, the reply is sent that long after the request arrived; other requests are answered
    // meanwhile (each request has a thread of its own).
    void scriptResponse(const QString &method, const QString &path, int status, QByteArray body,
                        QMap<QString, QString> headers = {}, std::chrono::milliseconds delay = {});
    // The same, for an answer cut short: its Content-Length announces all of `body`, its first `sent` bytes go
    // out, and the connection closes there.
    void scriptCutShortResponse(const QString &method, const QString &path, int status, QByteArray body, qsizetype sent,
                                QMap<QString, QString> headers = {});
    void clearScriptedResponses();
    // Every reply to this method and path waits `delay` before it is sent (a scripted reply's own
    // delay takes its place); zero removes the delay. Other requests are answered meanwhile.
    void setReplyDelay(const QString &method, const QString &path, std::chrono::milliseconds delay);

    // --- fleet state ---
    // Queues a command as the console's "device_command" does; returns its id.
    qint64 queueCommand(const QString &serial, const QString &command,
                        std::optional<QMap<QString, QString>> params = std::nullopt);
    std::vector<CommandRecord> commands(const QString &serial = {}) const; // empty: all serials

    // Adds or updates a machine of the roster; empty fields of an existing entry are kept.
    void registerMachine(const MachineInfo &machine);
    std::vector<MachineInfo> machines() const;

    void setAppUpdates(const QJsonArray &updates); // the "updates" list of "app_updates"
    // Serves `bytes` to GET "/packages/<fileName>" (no key needed; the name compared with the decoded
    // request path) until replaced, with the given content type. Returns the package's URL as a
    // release names it, the file name unescaped: "http://127.0.0.1:<port>/packages/<fileName>".
    QString publishPackage(const QString &fileName, const QByteArray &bytes,
                           const QString &contentType = QStringLiteral("application/zip"));

    QJsonArray telemetry(const QString &serial) const;     // stored samples, oldest first
    QJsonArray installedApps(const QString &serial) const; // last report
    QJsonArray alerts() const;                             // stored alerts, newest first
    QJsonArray policies() const;                           // stored policies (wire form)
    QJsonArray payloads() const;                           // stored payload records
    QByteArray payloadArchive(qint64 id) const;            // empty when unknown
    std::optional<QJsonObject> pushToken(const QString &serial) const;
    std::vector<QJsonObject> heartbeats(const QString &serial = {}) const; // bodies as received

    // --- the demo fleet ---
    struct DemoOptions
    {
        int machines = 0;  // how many simulated machines
        quint64 seed = 1;  // the same seed gives the same fleet, names, figures and histories
        int locations = 0; // how many locations they are spread over; 0: one per 40 machines, at least 3
        std::chrono::milliseconds tick{1000};         // how often queued commands are looked at; 0: never by itself
        std::chrono::milliseconds commandDelay{2000}; // how long a queued command waits before it is carried out
    };
    struct DemoSummary
    {
        std::vector<QString> serials; // in order of creation
        int locations = 0;
        QString silentSerial;     // the machine that has not been heard from for hours
        QString wifiChangeSerial; // the machine whose Wi-Fi network changed a few hours ago
    };
    // Adds simulated machines that check in, report telemetry with a week of history, report their
    // installed and running apps, and carry out the commands queued for them (one silent machine
    // excepted); a small thread looks at the queued commands every `tick`. Only the first call
    // creates the fleet; later ones return its summary.
    DemoSummary startDemo(const DemoOptions &options);
    // Carries out at once every command queued for a demo machine, whatever its delay; returns
    // how many were carried out. The ticker does the same for commands whose delay has passed.
    int stepDemo();

    // Receives one line per request ("POST /api/device_commands -> 200 key#3"); never secrets.
    void setLogger(std::function<void(const QString &)> logger);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vigilex::devserver
