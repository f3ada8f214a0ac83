#pragma once

#include "fleet/APIError.h"
#include "fleet/FleetRecords.h"
#include "fleet/FleetTransport.h"
#include "platform/Clock.h"
#include "records/JsonKit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vigilex {

class FleetSecretManager;
class UserDefaults;

// The one client of the fleet server's REST interface (JSON under a base URL whose path is "/api").
//
// Only status 200 is success; every failure reaches the caller as APIError (payload transfers also pass
// TransferFailure on unchanged). Requests of a paired machine (an account under FleetSettingsStore::photographerKey and
// a fleet secret stored for it) carry "X-Fleet-Key" and "X-Device-Serial"; others carry neither. The
// client keeps no cookies, caches or per-request state and retries nothing. It lives on the main thread.
//
// Transport: one QNetworkAccessManager; JSON requests give up after 15 s without progress or 60 s in
// all, payload transfers after 60 s without progress or an hour in all. Only https is spoken, except to
// loopback hosts; any other base URL fails every request as "Invalid URL" before anything is sent.
class FleetAPIClient : public QObject
{
    Q_OBJECT
public:
    using QueryItems = QList<QPair<QString, QString>>;

    struct Options
    {
        // The fleet server's origin followed by "/api" (trailing slashes are dropped).
        QString baseURL;
        // This machine's serial number.
        std::function<QString()> serial;
        // A 0700 folder of the program's own for payload bodies and downloads (created on use).
        QString privateTempFolder;
        QString bundleId = QStringLiteral("com.morvane.QuavVigilex");
        QString appVersion = QStringLiteral("1.0");
    };

    struct SpeedTestResult
    {
        double downloadMbps = 0; // 0 when the download leg failed
        double uploadMbps = 0;   // 0 when the upload leg failed
        double latencyMs = 0;
    };

    enum class SecretReaction { Revoked, ReentryNeeded, None };

    // A client for the options' server. The account name is read from `defaults`, the fleet secret from
    // `secrets`, and the total request limits are timed on `clock`; all three must outlive the client.
    FleetAPIClient(Options options, UserDefaults &defaults, Clock &clock, FleetSecretManager &secrets,
                   QObject *parent = nullptr);
    ~FleetAPIClient() override;

    QString baseURL() const { return m_baseURL; }
    QString bundleId() const { return m_bundleId; }
    QString appVersion() const { return m_appVersion; }

    // --- the request road ---

    // base URL + "/" + path, with the query items in order (values percent-encoded). Throws invalidURL
    // when no URL can be formed or the URL is not allowed (see above).
    QUrl makeURL(const QString &path, const QueryItems &query = {}) const;
    // A JSON request: Content-Type "application/json" when a body is given or the method is not GET,
    // the authentication headers, the body as compact JSON. Throws invalidURL.
    FleetRequest makeRequest(const QString &path, const QByteArray &method, const QueryItems &query = {},
                             const std::optional<QJsonObject> &body = std::nullopt) const;
    // Sets "X-Fleet-Key" and "X-Device-Serial" when this machine is paired; otherwise adds nothing.
    void applyAuthHeaders(FleetRequest &request) const;
    // Sends a request and answers the body when the status is `expectedStatus`; throws APIError otherwise
    // (running the secret-header reaction on 401 and 403).
    QCoro::Task<QByteArray> send(FleetRequest request, int expectedStatus = 200);
    // An authenticated GET without a content type.
    QCoro::Task<QByteArray> getData(QString path, QueryItems query = {});
    // Reacts to the server's secret headers on a 401 or 403: deletes the stored secret and sets one flag.
    SecretReaction handleSecretHeaders(const HttpExchange &response);
    // The server's own message in an error body: "error", "message" or "detail", the first non-empty text.
    static std::optional<QString> serverMessage(const QByteArray &body);
    // The error text for a failed status.
    static QString errorMessage(int status, const QByteArray &body);
    // "<label> decode failed: " and the first 300 characters of the body, or "(binary)".
    static QString decodeFailureText(const QString &label, const QByteArray &body);
    // Reads a record reply; any failure becomes serverError with decodeFailureText.
    template<typename T> static T decode(const QByteArray &body, KeyStyle style, const QString &label);
    // True when an account is set and a secret is stored for it.
    bool isPaired() const;
    // The account under FleetSettingsStore::photographerKey, when it is text.
    std::optional<QString> account() const;

    // --- what the agent reports and fetches for itself ---

    QCoro::Task<> postAlert(QJsonObject alert);
    QCoro::Task<> registerPushToken(QString serial, QString token, bool isAgent, std::optional<QString> photographer,
                                    std::optional<QString> eventcode, QString alertScope);
    QCoro::Task<FleetPendingCommands> pollCommands(QString serial);
    QCoro::Task<> submitLogs(QString serial, QString bundleId, QString logText);
    QCoro::Task<> reportInstalledApps(QString serial, QJsonArray apps);
    QCoro::Task<> reportTelemetry(QJsonObject telemetry);
    QCoro::Task<> reportCommandResult(qint64 commandId, bool success, std::optional<QString> result);
    // The policy assigned to `serial`, or none.
    QCoro::Task<std::optional<DevicePolicy>> fetchDevicePolicy(QString serial);
    // The available updates: getData("app_updates") read by decodeAppUpdates with the wire keys and
    // the label "App updates".
    QCoro::Task<AppUpdatesResponse> fetchAppUpdates();
    static AppUpdatesResponse decodeAppUpdates(const QByteArray &body, KeyStyle style, const QString &label);
    QCoro::Task<std::vector<RemoteInstalledApp>> fetchInstalledApps(QString serial);

    // --- what the console asks about other machines ---

    QCoro::Task<FleetDeviceStatus> fetchDeviceStatus(QString serial);
    // The machine roster: GET "fleet_machines" read as FleetMachinesResponse (wire keys); a reply that
    // cannot be read throws serverError with the label "Fleet machines".
    QCoro::Task<std::vector<RosterMachine>> fetchFleetMachines();
    QCoro::Task<std::vector<DeviceTelemetrySnapshot>> fetchTelemetry(QString serial, int hours);
    QCoro::Task<std::vector<MachineNote>> fetchNotes(QString serial);
    QCoro::Task<std::vector<AppLogEntry>> fetchAppLogs(QString serial, int limit,
                                                       std::optional<QString> bundleId = std::nullopt);
    // The fleet's alert objects, unchanged. A body that is not JSON throws JsonSyntaxError; JSON of
    // another shape gives an empty list.
    QCoro::Task<QList<QJsonObject>> fetchFleetAlerts(int limit);
    // The same list read as records, in the server's order, leaving out empty objects. Every key of an alert
    // reads leniently (FleetAlert), so no alert is refused; fails as fetchFleetAlerts does. The reply is read
    // on a worker thread.
    QCoro::Task<std::vector<FleetAlert>> fetchFleetAlertRecords(int limit);
    // How both read the reply (any thread): the objects, and the records leaving out empty objects.
    static QList<QJsonObject> fleetAlertObjectsOfReply(const QByteArray &reply);
    static std::vector<FleetAlert> fleetAlertRecordsOfReply(const QByteArray &reply);
    QCoro::Task<FleetCommandResponse> sendCommand(QString serial, QString command,
                                                  std::optional<QMap<QString, QString>> params = std::nullopt);
    QCoro::Task<> acknowledgeAlert(qint64 alertId);
    QCoro::Task<> addNote(QString serial, QString author, QString note);
    QCoro::Task<> deleteNote(qint64 noteId);
    // POST "policy" with the policy in wire keys.
    QCoro::Task<> uploadPolicy(DevicePolicy policy);
    // DELETE "policy" with the query "uuid".
    QCoro::Task<> deletePolicy(QUuid policyId);

    // --- payloads and the speed test ---

    QCoro::Task<std::vector<RemotePayload>> fetchPayloads();
    QCoro::Task<RemotePayload> fetchPayload(qint64 id);
    // Streams a multipart body (text parts, then the archive) from a private temporary file that is
    // removed whatever happens. File and transport failures are thrown as TransferFailure.
    QCoro::Task<RemotePayload> uploadPayload(QString name, std::optional<QString> notes, QString targetPath,
                                             QStringList relaunchBundleIds, QString archivePath);
    // Downloads a payload's archive into the private temporary folder and answers its path; the caller
    // owns the file. Nothing is left behind on failure.
    QCoro::Task<QString> downloadPayload(qint64 id);
    // Latency, download and upload against "speedtest"; none when unpaired or the latency probe fails.
    QCoro::Task<std::optional<SpeedTestResult>> runSpeedTest();

    // Fixed values of the transfers.
    static constexpr qint64 kArchiveChunkBytes = 4'194'304;
    static constexpr int kSpeedTestBytes = 524'288;

private:
    QueryItems fleetAlertQuery(int limit) const;
    // A request built by hand: the URL (throws invalidURL), the method and the authentication headers; no
    // content type and no body.
    FleetRequest handMadeRequest(const QString &path, const QByteArray &method, const QueryItems &query = {}) const;
    UserDefaults &defaults() const { return m_defaults; }
    FleetSecretManager &secrets() const { return m_secrets; }
    QString serialNumber() const;
    // The private folder, created when missing; throws TransferFailure when it cannot be.
    QString privateFolderOrThrow() const;
    QCoro::Task<> postReport(QString path, QJsonObject body);

    QString m_baseURL;
    QString m_bundleId;
    QString m_appVersion;
    UserDefaults &m_defaults;
    Clock &m_clock;
    FleetSecretManager &m_secrets;
    std::function<QString()> m_serial;
    QString m_privateTempFolder;
    FleetTransport *m_session;
    FleetTransport *m_transferSession;
};

template<typename T> T FleetAPIClient::decode(const QByteArray &body, KeyStyle style, const QString &label)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        try {
            return T::fromJson(document.object(), style);
        } catch (const std::exception &) {
            // The decoder's own error is dropped: the caller sees the label and the start of the body.
        }
    }
    throw APIError::serverError(decodeFailureText(label, body));
}

} // namespace vigilex
