#include "FleetDevServer.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vigilex::devserver {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOnlineWindowSeconds = 1800; // two heartbeat periods
constexpr int kHeartbeatPeriodSeconds = 900;
constexpr qsizetype kMaxSpeedTestBytes = 64 * 1024 * 1024;
constexpr size_t kMaxPayloadBytes = size_t(1) << 30;

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString isoText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QString normalisedPath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return QStringLiteral("/api/") + path;
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Compares without an early exit, so the time taken does not tell how much of a secret matched.
bool sameSecret(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

QString compactJson(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

// A strict decimal integer: optional sign, digits only, 64-bit range.
std::optional<qint64> parseInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A JSON number that is a whole number within the 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != d || d < -9.2e18 || d > 9.2e18 || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// One part of a multipart/form-data body.
struct FormPart
{
    QString name;
    std::optional<QString> filename;
    QByteArray content;
};

// Splits a header value such as `form-data; name="a;b"; filename=x` at the semicolons outside
// quotation marks; answers the first token and the parameters (names lower-cased, quotes removed,
// backslash escapes inside quotes undone).
std::pair<QByteArray, std::map<QByteArray, QByteArray>> headerParameters(const QByteArray &value)
{
    std::vector<QByteArray> tokens(1);
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size()) {
            tokens.back() += value[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            tokens.emplace_back();
            continue;
        }
        if (c != '"')
            tokens.back() += c;
    }
    std::map<QByteArray, QByteArray> parameters;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const qsizetype equals = tokens[i].indexOf('=');
        if (equals > 0)
            parameters[tokens[i].left(equals).trimmed().toLower()] = tokens[i].mid(equals + 1).trimmed();
    }
    return {tokens.front().trimmed().toLower(), parameters};
}

// The parts of a multipart/form-data body with this boundary; none when the body is malformed.
std::optional<std::vector<FormPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = "--" + boundary;
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    // Anything before the first delimiter is a preamble and ignored.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf(nextDelimiter);
    if (pos < 0)
        return std::nullopt;
    pos += body.startsWith(delimiter) ? delimiter.size() : nextDelimiter.size();
    std::vector<FormPart> parts;
    for (;;) {
        if (body.mid(pos, 2) == "--")
            return parts; // the closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        FormPart part;
        bool hasDisposition = false;
        // Header lines up to the empty line.
        for (;;) {
            const qsizetype lineEnd = body.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return std::nullopt;
            const QByteArray line = body.mid(pos, lineEnd - pos);
            pos = lineEnd + 2;
            if (line.isEmpty())
                break;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return std::nullopt;
            if (line.left(colon).trimmed().toLower() != "content-disposition")
                continue;
            const auto [kind, parameters] = headerParameters(line.mid(colon + 1));
            if (kind != "form-data" || !parameters.count("name"))
                return std::nullopt;
            hasDisposition = true;
            part.name = QString::fromUtf8(parameters.at("name"));
            if (parameters.count("filename"))
                part.filename = QString::fromUtf8(parameters.at("filename"));
        }
        if (!hasDisposition)
            return std::nullopt;
        const qsizetype end = body.indexOf(nextDelimiter, pos);
        if (end < 0)
            return std::nullopt;
        part.content = body.mid(pos, end - pos);
        parts.push_back(std::move(part));
        pos = end + nextDelimiter.size();
    }
}

// The boundary named in a multipart/form-data content type.
std::optional<QByteArray> multipartBoundary(const QString &contentType)
{
    const auto [kind, parameters] = headerParameters(contentType.toUtf8());
    if (kind != "multipart/form-data" || !parameters.count("boundary") || parameters.at("boundary").isEmpty())
        return std::nullopt;
    return parameters.at("boundary");
}

struct Reply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QMap<QString, QString> headers;
};

Reply json(int status, const QJsonObject &object)
{
    return Reply{status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

Reply ok(QJsonObject object = {})
{
    if (object.isEmpty())
        object.insert(QStringLiteral("ok"), true);
    return json(200, object);
}

Reply error(int status, const QString &message)
{
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

} // namespace

struct FleetDevServer::Impl
{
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

    // Everything below is guarded by `mutex`.
    mutable std::mutex mutex;
    std::vector<Secret> secrets;
    qint64 nextSecretId = 1;
    std::vector<ReceivedRequest> receivedRequests;
    std::map<std::pair<QString, QString>, std::deque<Scripted>> scripted;
    bool requireAuth = true;
    bool forceRevoked = false;
    bool forceRotated = false;
    int fetchLimitPerMinute = 30;
    std::map<QString, std::deque<Clock::time_point>> fetchTimes;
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
    std::function<void(const QString &)> logger;

    // The HTTP side. Only start() and stop() touch these, under `lifecycle`.
    std::mutex lifecycle;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int boundPort = -1;

    // --- authentication ---

    enum class AuthState { Missing, Valid, Refused };
    struct Auth
    {
        AuthState state = AuthState::Missing;
        QString account;
        qint64 secretId = 0;
        Reply refusal;
    };

    Auth authenticate(const ReceivedRequest &request)
    {
        Auth auth;
        const auto keyIt = request.headers.find(QStringLiteral("x-fleet-key"));
        if (keyIt == request.headers.end())
            return auth;
        auth.state = AuthState::Refused;
        if (forceRevoked || forceRotated) {
            auth.refusal = error(401, QStringLiteral("Fleet secret refused"));
            if (forceRevoked)
                auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Revoked"), QStringLiteral("true"));
            if (forceRotated)
                auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Rotated"), QStringLiteral("true"));
            return auth;
        }
        static const QRegularExpression keyPattern(QStringLiteral("^([0-9a-f]{64})\\.(0|[1-9][0-9]{0,17})\\.(.+)$"));
        const auto match = keyPattern.match(keyIt.value());
        if (!match.hasMatch()) {
            auth.refusal = error(401, QStringLiteral("Malformed fleet key"));
            return auth;
        }
        const qint64 id = match.captured(2).toLongLong();
        const auto secretIt =
            std::find_if(secrets.begin(), secrets.end(), [id](const Secret &s) { return s.id == id; });
        if (secretIt == secrets.end()) {
            auth.refusal = error(401, QStringLiteral("Unknown fleet secret"));
            return auth;
        }
        if (match.captured(1) != sha256Hex(secretIt->account.toUtf8())) {
            auth.refusal = error(401, QStringLiteral("Fleet key does not match the account"));
            return auth;
        }
        if (!sameSecret(match.captured(3), secretIt->secret)) {
            auth.refusal = error(401, QStringLiteral("Fleet secret does not match its id"));
            auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Mismatch"), QStringLiteral("true"));
            return auth;
        }
        if (secretIt->revoked) {
            auth.refusal = error(403, QStringLiteral("Fleet secret revoked"));
            auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Revoked"), QStringLiteral("true"));
            return auth;
        }
        if (secretIt->rotated) {
            auth.refusal = error(401, QStringLiteral("Fleet secret rotated"));
            auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Rotated"), QStringLiteral("true"));
            return auth;
        }
        auth.state = AuthState::Valid;
        auth.account = secretIt->account;
        auth.secretId = id;
        return auth;
    }

    const Secret *activeSecretFor(const QString &account) const
    {
        const Secret *found = nullptr;
        for (const Secret &s : secrets) {
            if (s.revoked || s.rotated)
                continue;
            if (!account.isNull() && s.account != account)
                continue;
            found = &s; // ids increase, so the last one is the newest
        }
        return found;
    }

    Machine &machine(const QString &serial)
    {
        Machine &m = machineMap[serial];
        m.info.serial = serial;
        return m;
    }

    void checkIn(const QString &serial, const QString &peer)
    {
        if (serial.isEmpty())
            return;
        Machine &m = machine(serial);
        m.lastCheckIn = QDateTime::currentDateTimeUtc();
        if (!peer.isEmpty())
            m.peerAddress = peer;
    }

    // --- request handling ---

    struct Context
    {
        const ReceivedRequest &request;
        const httplib::Request &raw;
        const Auth &auth;
        QString deviceSerial; // X-Device-Serial
        // The parts of a multipart/form-data body; none for any other body or a malformed one.
        const std::optional<std::vector<FormPart>> &parts;

        QString param(const char *name) const
        {
            return raw.has_param(name) ? QString::fromStdString(raw.get_param_value(name)) : QString();
        }
        bool hasParam(const char *name) const { return raw.has_param(name); }
        // The query parameter `name` as a whole number from 1 to `max`; `fallback` when it is absent,
        // none when it is present but not such a number.
        std::optional<qint64> positiveParam(const char *name, qint64 fallback,
                                            qint64 max = std::numeric_limits<qint64>::max()) const
        {
            if (!hasParam(name))
                return fallback;
            const auto parsed = parseInteger(param(name));
            if (!parsed || *parsed < 1 || *parsed > max)
                return std::nullopt;
            return parsed;
        }
        std::optional<QJsonObject> bodyObject() const
        {
            QJsonParseError parseError{};
            const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
            if (parseError.error != QJsonParseError::NoError || !doc.isObject())
                return std::nullopt;
            return doc.object();
        }
    };

    using Handler = Reply (Impl::*)(const Context &);
    struct Route
    {
        QString method;
        QString name; // the path below /api/
        bool needsAuth;
        Handler handler;
    };

    static const std::vector<Route> &routes()
    {
        static const std::vector<Route> table = {
            {"POST", "heartbeat", false, &Impl::heartbeat},
            {"POST", "fetch_fleet_secret", false, &Impl::fetchFleetSecret},
            {"GET", "policies", true, &Impl::listPolicies},
            {"POST", "device_alert", true, &Impl::postAlert},
            {"PUT", "device_alert", true, &Impl::acknowledgeAlert},
            {"POST", "push_token", true, &Impl::pushTokenPost},
            {"POST", "device_commands", true, &Impl::pollCommands},
            {"POST", "device_command", true, &Impl::queueCommandPost},
            {"POST", "device_command_result", true, &Impl::commandResult},
            {"POST", "device_logs", true, &Impl::submitLogs},
            {"GET", "device_logs", true, &Impl::fetchLogs},
            {"POST", "device_installed_apps", true, &Impl::reportInstalledApps},
            {"GET", "device_installed_apps", true, &Impl::fetchInstalledApps},
            {"POST", "device_telemetry", true, &Impl::reportTelemetry},
            {"GET", "device_telemetry", true, &Impl::fetchTelemetry},
            {"GET", "device_policy", true, &Impl::devicePolicy},
            {"GET", "app_updates", true, &Impl::appUpdatesGet},
            {"GET", "device_status", true, &Impl::deviceStatus},
            {"GET", "device_notes", true, &Impl::fetchNotes},
            {"POST", "device_notes", true, &Impl::addNote},
            {"DELETE", "device_notes", true, &Impl::deleteNote},
            {"GET", "fleet_alerts", true, &Impl::fleetAlerts},
            {"POST", "policy", true, &Impl::uploadPolicy},
            {"DELETE", "policy", true, &Impl::deletePolicy},
            {"GET", "payloads", true, &Impl::listPayloads},
            {"GET", "payload", true, &Impl::fetchPayload},
            {"POST", "payload", true, &Impl::uploadPayload},
            {"GET", "payload_download", true, &Impl::downloadPayload},
            {"HEAD", "speedtest", true, &Impl::speedTestHead},
            {"GET", "speedtest", true, &Impl::speedTestGet},
            {"POST", "speedtest", true, &Impl::speedTestPost},
            {"GET", "fleet_machines", true, &Impl::fleetMachines},
        };
        return table;
    }

    // Runs under `mutex`. Returns the reply and a short note on the key for the request log.
    Reply dispatch(const ReceivedRequest &request, const httplib::Request &raw, QString &keyNote)
    {
        receivedRequests.push_back(request);

        const auto scriptIt = scripted.find({request.method, request.path});
        if (scriptIt != scripted.end() && !scriptIt->second.empty()) {
            Scripted s = std::move(scriptIt->second.front());
            scriptIt->second.pop_front();
            keyNote = QStringLiteral("scripted");
            Reply reply{s.status, std::move(s.body), "application/json", {}};
            for (auto it = s.headers.cbegin(); it != s.headers.cend(); ++it) {
                if (it.key().compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
                    reply.contentType = it.value().toUtf8();
                else
                    reply.headers.insert(it.key(), it.value());
            }
            return reply;
        }

        if (!request.path.startsWith(QLatin1String("/api/")))
            return error(404, QStringLiteral("Not found"));
        const QString name = request.path.mid(5);
        const Route *route = nullptr;
        QStringList allowed;
        for (const Route &r : routes()) {
            if (r.name != name)
                continue;
            allowed << r.method;
            if (r.method == request.method)
                route = &r;
        }
        if (allowed.isEmpty())
            return error(404, QStringLiteral("Not found"));
        if (!route) {
            Reply reply = error(405, QStringLiteral("Method not allowed"));
            reply.headers.insert(QStringLiteral("Allow"), allowed.join(QStringLiteral(", ")));
            return reply;
        }

        const Auth auth = authenticate(request);
        switch (auth.state) {
        case AuthState::Missing:
            keyNote = QStringLiteral("no key");
            break;
        case AuthState::Refused:
            keyNote = QStringLiteral("key refused");
            break;
        case AuthState::Valid:
            keyNote = QStringLiteral("key#%1").arg(auth.secretId);
            break;
        }
        if (route->needsAuth) {
            if (auth.state == AuthState::Refused)
                return auth.refusal;
            if (auth.state == AuthState::Missing && requireAuth)
                return error(401, QStringLiteral("This device is not paired: no fleet key"));
        }

        const QString deviceSerial = request.headers.value(QStringLiteral("x-device-serial"));
        if (auth.state == AuthState::Valid && !deviceSerial.isEmpty()) {
            Machine &m = machine(deviceSerial);
            if (m.info.account.isEmpty())
                m.info.account = auth.account;
            checkIn(deviceSerial, QString::fromStdString(raw.remote_addr));
        }
        std::optional<std::vector<FormPart>> parts;
        if (const auto boundary = multipartBoundary(request.headers.value(QStringLiteral("content-type"))))
            parts = parseMultipart(request.body, *boundary);
        const Context context{request, raw, auth, deviceSerial, parts};
        return (this->*(route->handler))(context);
    }

    // --- heartbeat and pairing ---

    Reply heartbeat(const Context &c)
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
        if (serial.isEmpty())
            return error(400, QStringLiteral("Heartbeat serial is empty"));

        heartbeatBodies.push_back(*body);
        checkIn(serial, QString::fromStdString(c.raw.remote_addr));
        Machine &m = machine(serial);
        const QString eventcode = body->value(QLatin1String("eventcode")).toString();
        if (!eventcode.isEmpty())
            m.heartbeatEventcode = eventcode;
        const QString app = body->value(QLatin1String("app")).toString();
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

    Reply fetchFleetSecret(const Context &c)
    {
        QString serial = c.deviceSerial;
        if (serial.isEmpty()) {
            if (const auto body = c.bodyObject())
                serial = body->value(QLatin1String("serial")).toString();
        }
        if (serial.isEmpty())
            return error(400, QStringLiteral("Missing device serial"));

        if (fetchLimitPerMinute > 0) {
            auto &times = fetchTimes[serial];
            const auto now = Clock::now();
            while (!times.empty() && now - times.front() > std::chrono::seconds(60))
                times.pop_front();
            if (static_cast<int>(times.size()) >= fetchLimitPerMinute)
                return error(429, QStringLiteral("Too many pairing requests"));
            times.push_back(now);
        }

        const auto machineIt = machineMap.find(serial);
        if (machineIt == machineMap.end())
            return error(404, QStringLiteral("Unknown device serial"));
        const QString account = machineIt->second.info.account;
        // A machine not yet tied to an account gets the newest active secret of any account.
        const Secret *secret = activeSecretFor(account.isEmpty() ? QString() : account);
        if (!secret)
            return error(409, QStringLiteral("The account has no active fleet secret"));
        return ok(QJsonObject{
            {QStringLiteral("fleet_secret_id"), secret->id},
            {QStringLiteral("secret_preview"), secret->secret.left(8)},
            {QStringLiteral("photographer"), secret->account},
        });
    }

    Reply listPolicies(const Context &)
    {
        QJsonArray list;
        for (const QJsonObject &p : policyList)
            list.append(p);
        return ok(QJsonObject{{QStringLiteral("policies"), list}});
    }

    // --- agent reports ---

    Reply postAlert(const Context &c)
    {
        auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Alert body is not a JSON object"));
        QJsonObject alert = *body;
        if (alert.contains(QLatin1String("id")))
            alert.insert(QStringLiteral("client_id"), alert.value(QLatin1String("id")));
        const qint64 id = nextAlertId++;
        alert.insert(QStringLiteral("id"), id);
        if (!alert.value(QLatin1String("serial")).isString())
            alert.insert(QStringLiteral("serial"), c.deviceSerial);
        alert.insert(QStringLiteral("acknowledged"), 0);
        alert.insert(QStringLiteral("created_at"), isoNow());
        alertList.push_back(alert);
        return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
    }

    Reply acknowledgeAlert(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        const auto id = wholeNumber(body->value(QLatin1String("alert_id")));
        if (!id)
            return error(400, QStringLiteral("\"alert_id\" must be an integer"));
        const QJsonValue acknowledged = body->value(QLatin1String("acknowledged"));
        if (!acknowledged.isBool())
            return error(400, QStringLiteral("\"acknowledged\" must be true or false"));
        for (QJsonObject &alert : alertList) {
            if (wholeNumber(alert.value(QLatin1String("id"))) != id)
                continue;
            alert.insert(QStringLiteral("acknowledged"), acknowledged.toBool() ? 1 : 0);
            if (acknowledged.toBool()) {
                alert.insert(QStringLiteral("acknowledged_by"),
                             c.auth.account.isEmpty() ? QStringLiteral("admin") : c.auth.account);
                alert.insert(QStringLiteral("acknowledged_at"), isoNow());
            } else {
                alert.remove(QLatin1String("acknowledged_by"));
                alert.remove(QLatin1String("acknowledged_at"));
            }
            return ok();
        }
        return error(404, QStringLiteral("Alert not found"));
    }

    Reply pushTokenPost(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        const QString serial = body->value(QLatin1String("serial")).toString();
        if (serial.isEmpty() || !body->value(QLatin1String("token")).isString())
            return error(400, QStringLiteral("\"serial\" and \"token\" are required"));
        pushTokens[serial] = *body;
        return ok();
    }

    Reply pollCommands(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body || !body->value(QLatin1String("serial")).isString())
            return error(400, QStringLiteral("\"serial\" is required"));
        const QString serial = body->value(QLatin1String("serial")).toString();
        QJsonArray list;
        // Each command is handed out once, in the order it was queued.
        for (CommandRecord &command : commandList) {
            if (command.serial != serial || command.delivered)
                continue;
            command.delivered = true;
            QJsonObject entry{{QStringLiteral("id"), command.id}, {QStringLiteral("command"), command.command}};
            if (command.params) {
                QJsonObject params;
                for (auto it = command.params->cbegin(); it != command.params->cend(); ++it)
                    params.insert(it.key(), it.value());
                entry.insert(QStringLiteral("params"), params);
            }
            list.append(entry);
        }
        return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("commands"), list}});
    }

    qint64 queue(const QString &serial, const QString &command, std::optional<QMap<QString, QString>> params)
    {
        CommandRecord record;
        record.id = nextCommandId++;
        record.serial = serial;
        record.command = command;
        record.params = std::move(params);
        commandList.push_back(std::move(record));
        return commandList.back().id;
    }

    Reply queueCommandPost(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        const QString serial = body->value(QLatin1String("serial")).toString();
        const QString command = body->value(QLatin1String("command")).toString();
        if (serial.isEmpty() || command.isEmpty())
            return error(400, QStringLiteral("\"serial\" and \"command\" are required"));
        std::optional<QMap<QString, QString>> params;
        const QJsonValue paramsValue = body->value(QLatin1String("params"));
        if (paramsValue.isObject()) {
            params.emplace();
            const QJsonObject object = paramsValue.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!it->isString())
                    return error(400, QStringLiteral("Command parameter \"%1\" must be text").arg(it.key()));
                params->insert(it.key(), it->toString());
            }
        } else if (!paramsValue.isUndefined() && !paramsValue.isNull()) {
            return error(400, QStringLiteral("\"params\" must be an object"));
        }
        const qint64 id = queue(serial, command, std::move(params));
        return ok(QJsonObject{
            {QStringLiteral("queued"), true},
            {QStringLiteral("command_id"), id},
            {QStringLiteral("serial"), serial},
            {QStringLiteral("command"), command},
        });
    }

    Reply commandResult(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        const auto id = wholeNumber(body->value(QLatin1String("command_id")));
        const QJsonValue success = body->value(QLatin1String("success"));
        const QJsonValue result = body->value(QLatin1String("result"));
        if (!id || !success.isBool() || !(result.isUndefined() || result.isString()))
            return error(400, QStringLiteral(
                                  "Needs \"command_id\" (integer), \"success\" (Boolean), optional \"result\" (text)"));
        for (CommandRecord &command : commandList) {
            if (command.id != *id)
                continue;
            command.success = success.toBool();
            command.result = result.isString() ? std::optional<QString>(result.toString()) : std::nullopt;
            return ok();
        }
        return error(404, QStringLiteral("Command not found"));
    }

    Reply submitLogs(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        for (const char *key : {"serial", "bundle_id", "log_text"}) {
            if (!body->value(QLatin1String(key)).isString())
                return error(400, QStringLiteral("\"%1\" (text) is required").arg(QLatin1String(key)));
        }
        logs.push_back(QJsonObject{
            {QStringLiteral("id"), nextLogId++},
            {QStringLiteral("serial"), body->value(QLatin1String("serial"))},
            {QStringLiteral("bundle_id"), body->value(QLatin1String("bundle_id"))},
            {QStringLiteral("log_text"), body->value(QLatin1String("log_text"))},
            {QStringLiteral("created_at"), isoNow()},
        });
        return ok();
    }

    Reply fetchLogs(const Context &c)
    {
        const QString serial = c.param("serial");
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" is required"));
        const std::optional<qint64> limit = c.positiveParam("limit", 50);
        if (!limit)
            return error(400, QStringLiteral("\"limit\" must be a positive integer"));
        const bool byBundle = c.hasParam("bundle_id");
        const QString bundleId = c.param("bundle_id");
        QJsonArray list;
        for (auto it = logs.rbegin(); it != logs.rend() && list.size() < *limit; ++it) {
            if (it->value(QLatin1String("serial")).toString() != serial)
                continue;
            if (byBundle && it->value(QLatin1String("bundle_id")).toString() != bundleId)
                continue;
            list.append(*it);
        }
        return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("logs"), list}});
    }

    Reply reportInstalledApps(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        const QString serial = body->value(QLatin1String("serial")).toString();
        const QJsonValue apps = body->value(QLatin1String("apps"));
        if (serial.isEmpty() || !apps.isArray())
            return error(400, QStringLiteral("\"serial\" (text) and \"apps\" (list) are required"));
        const QString now = isoNow();
        QJsonArray stored;
        for (const QJsonValue &app : apps.toArray()) {
            if (!app.isObject() || !app.toObject().value(QLatin1String("bundle_id")).isString())
                return error(400, QStringLiteral("Every app needs \"bundle_id\" (text)"));
            QJsonObject entry = app.toObject();
            if (!entry.contains(QLatin1String("reported_at")))
                entry.insert(QStringLiteral("reported_at"), now);
            stored.append(entry);
        }
        machine(serial).installedApps = stored;
        return ok();
    }

    Reply fetchInstalledApps(const Context &c)
    {
        const QString serial = c.param("serial");
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" is required"));
        const auto it = machineMap.find(serial);
        const QJsonArray apps = it == machineMap.end() ? QJsonArray() : it->second.installedApps;
        return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("apps"), apps}});
    }

    // Stores a sample in the form the console reads: list fields become JSON text, running apps
    // become their bundle identifiers, interfaces always carry the four keys.
    static QJsonObject storedSample(QJsonObject sample)
    {
        for (const char *key : {"hung_apps", "network_mounts"}) {
            const QJsonValue value = sample.value(QLatin1String(key));
            if (value.isArray())
                sample.insert(QLatin1String(key), compactJson(value));
        }
        const QJsonValue running = sample.value(QLatin1String("running_apps"));
        if (running.isArray()) {
            QJsonArray ids;
            for (const QJsonValue &entry : running.toArray()) {
                if (entry.isString())
                    ids.append(entry);
                else if (entry.isObject() && entry.toObject().value(QLatin1String("bundle_id")).isString())
                    ids.append(entry.toObject().value(QLatin1String("bundle_id")));
            }
            sample.insert(QStringLiteral("running_apps"), compactJson(ids));
        }
        const QJsonValue interfaces = sample.value(QLatin1String("network_interfaces"));
        if (interfaces.isArray()) {
            QJsonArray filled;
            for (const QJsonValue &entry : interfaces.toArray()) {
                QJsonObject object = entry.toObject();
                if (entry.isObject() && !object.contains(QLatin1String("ip_address")))
                    object.insert(QStringLiteral("ip_address"), QString());
                filled.append(entry.isObject() ? QJsonValue(object) : entry);
            }
            sample.insert(QStringLiteral("network_interfaces"), compactJson(filled));
        }
        const QJsonValue plugged = sample.value(QLatin1String("is_plugged_in"));
        if (plugged.isBool())
            sample.insert(QStringLiteral("is_plugged_in"), plugged.toBool() ? 1 : 0);
        sample.insert(QStringLiteral("created_at"), isoNow());
        return sample;
    }

    Reply reportTelemetry(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Telemetry body is not a JSON object"));
        const QString serial = body->value(QLatin1String("serial")).toString();
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" (text) is required"));
        const QJsonObject sample = storedSample(*body);
        telemetrySamples[serial].push_back(TelemetrySample{QDateTime::currentDateTimeUtc(), sample});
        Machine &m = machine(serial);
        const QString localIp = body->value(QLatin1String("local_ip")).toString();
        if (!localIp.isEmpty())
            m.reportedIp = localIp;
        return ok();
    }

    Reply fetchTelemetry(const Context &c)
    {
        const QString serial = c.param("serial");
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" is required"));
        const std::optional<qint64> hours = c.positiveParam("hours", 24, 24 * 366);
        if (!hours)
            return error(400, QStringLiteral("\"hours\" must be a positive integer"));
        const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-*hours * 3600);
        QJsonArray list;
        const auto it = telemetrySamples.find(serial);
        if (it != telemetrySamples.end()) {
            for (const TelemetrySample &sample : it->second) {
                if (sample.at >= since)
                    list.append(sample.sample);
            }
        }
        return ok(QJsonObject{{QStringLiteral("telemetry"), list}});
    }

    Reply devicePolicy(const Context &c)
    {
        const QString serial = c.param("serial");
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" is required"));
        // The newest uploaded policy that names this serial.
        for (auto it = policyList.rbegin(); it != policyList.rend(); ++it) {
            const QJsonArray serials = it->value(QLatin1String("assigned_serials")).toArray();
            if (serials.contains(serial))
                return ok(QJsonObject{{QStringLiteral("policy"), *it}});
        }
        return json(200, QJsonObject{});
    }

    Reply appUpdatesGet(const Context &) { return ok(QJsonObject{{QStringLiteral("updates"), appUpdates}}); }

    Reply deviceStatus(const Context &c)
    {
        const QString serial = c.param("serial");
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" is required"));
        const auto it = machineMap.find(serial);
        if (it == machineMap.end())
            return error(404, QStringLiteral("Unknown device serial"));
        const Machine &m = it->second;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray apps;
        for (const AppStatus &app : m.apps) {
            const qint64 silent = app.lastSeen.secsTo(now);
            QJsonObject entry{
                {QStringLiteral("app"), app.app},
                {QStringLiteral("app_version"), app.version},
                {QStringLiteral("eventcode"), app.eventcode},
                {QStringLiteral("status"),
                 silent <= kOnlineWindowSeconds ? QStringLiteral("online") : QStringLiteral("offline")},
                {QStringLiteral("last_seen"), isoText(app.lastSeen)},
                {QStringLiteral("first_seen"), isoText(app.firstSeen)},
                {QStringLiteral("consecutive_misses"), std::max<qint64>(0, silent / kHeartbeatPeriodSeconds - 1)},
                {QStringLiteral("telemetry"), app.state},
            };
            if (!m.info.locationName.isEmpty())
                entry.insert(QStringLiteral("location_name"), m.info.locationName);
            apps.append(entry);
        }
        return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("apps"), apps}});
    }

    // --- console ---

    Reply fetchNotes(const Context &c)
    {
        const QString serial = c.param("serial");
        if (serial.isEmpty())
            return error(400, QStringLiteral("\"serial\" is required"));
        QJsonArray list;
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
            if (it->value(QLatin1String("serial")).toString() == serial)
                list.append(*it);
        }
        return ok(QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("notes"), list}});
    }

    Reply addNote(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Body is not a JSON object"));
        for (const char *key : {"serial", "author", "note"}) {
            if (!body->value(QLatin1String(key)).isString())
                return error(400, QStringLiteral("\"%1\" (text) is required").arg(QLatin1String(key)));
        }
        const qint64 id = nextNoteId++;
        notes.push_back(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("serial"), body->value(QLatin1String("serial"))},
            {QStringLiteral("author"), body->value(QLatin1String("author"))},
            {QStringLiteral("note"), body->value(QLatin1String("note"))},
            {QStringLiteral("created_at"), isoNow()},
        });
        return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
    }

    Reply deleteNote(const Context &c)
    {
        const auto id = parseInteger(c.param("id"));
        if (!id)
            return error(400, QStringLiteral("\"id\" must be an integer"));
        const auto it = std::find_if(notes.begin(), notes.end(), [&](const QJsonObject &note) {
            return wholeNumber(note.value(QLatin1String("id"))) == id;
        });
        if (it == notes.end())
            return error(404, QStringLiteral("Note not found"));
        notes.erase(it);
        return ok();
    }

    Reply fleetAlerts(const Context &c)
    {
        const std::optional<qint64> limit = c.positiveParam("limit", 100);
        if (!limit)
            return error(400, QStringLiteral("\"limit\" must be a positive integer"));
        // With an account named, alerts known to belong to another account are left out.
        const QString account = c.param("photographer");
        QJsonArray list;
        for (auto it = alertList.rbegin(); it != alertList.rend() && list.size() < *limit; ++it) {
            if (!account.isEmpty()) {
                QString owner = it->value(QLatin1String("photographer")).toString();
                if (owner.isEmpty()) {
                    const auto machineIt = machineMap.find(it->value(QLatin1String("serial")).toString());
                    if (machineIt != machineMap.end())
                        owner = machineIt->second.info.account;
                }
                if (!owner.isEmpty() && owner != account)
                    continue;
            }
            list.append(*it);
        }
        return ok(QJsonObject{{QStringLiteral("alerts"), list}});
    }

    Reply uploadPolicy(const Context &c)
    {
        const auto body = c.bodyObject();
        if (!body)
            return error(400, QStringLiteral("Policy body is not a JSON object"));
        const QUuid id = QUuid::fromString(body->value(QLatin1String("id")).toString());
        if (id.isNull())
            return error(400, QStringLiteral("Policy needs an \"id\" (UUID)"));
        const QJsonValue serials = body->value(QLatin1String("assigned_serials"));
        if (!serials.isUndefined() && !serials.isNull() && !serials.isArray())
            return error(400, QStringLiteral("\"assigned_serials\" must be a list"));
        QJsonObject policy = *body;
        const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
        policy.insert(QStringLiteral("id"), idText);
        std::erase_if(policyList,
                      [&](const QJsonObject &p) { return p.value(QLatin1String("id")).toString() == idText; });
        policyList.push_back(policy);
        return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), idText}});
    }

    Reply deletePolicy(const Context &c)
    {
        const QUuid id = QUuid::fromString(c.param("uuid"));
        if (id.isNull())
            return error(400, QStringLiteral("\"uuid\" must be a UUID"));
        const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
        const auto removed = std::erase_if(
            policyList, [&](const QJsonObject &p) { return p.value(QLatin1String("id")).toString() == idText; });
        if (removed == 0)
            return error(404, QStringLiteral("Policy not found"));
        return ok();
    }

    // --- payloads and speed test ---

    const Payload *payloadById(const QString &text) const
    {
        const auto id = parseInteger(text);
        if (!id)
            return nullptr;
        for (const Payload &p : payloadList) {
            if (wholeNumber(p.record.value(QLatin1String("id"))) == id)
                return &p;
        }
        return nullptr;
    }

    Reply listPayloads(const Context &)
    {
        QJsonArray list;
        for (const Payload &p : payloadList)
            list.append(p.record);
        return ok(QJsonObject{{QStringLiteral("payloads"), list}});
    }

    Reply fetchPayload(const Context &c)
    {
        if (!parseInteger(c.param("id")))
            return error(400, QStringLiteral("\"id\" must be an integer"));
        const Payload *payload = payloadById(c.param("id"));
        if (!payload)
            return error(404, QStringLiteral("Payload not found"));
        return ok(QJsonObject{{QStringLiteral("payload"), payload->record}});
    }

    Reply uploadPayload(const Context &c)
    {
        if (!c.parts)
            return error(400, QStringLiteral("Expected a multipart/form-data body"));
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
        filename = filename.mid(filename.lastIndexOf(QLatin1Char('/')) + 1);
        if (filename.isEmpty())
            filename = QStringLiteral("payload.zip");

        Payload payload;
        payload.archive = file->content;
        const qint64 id = nextPayloadId++;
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
            {QStringLiteral("created_at"), isoNow()},
        };
        if (const auto notesText = text("notes"); notesText && !notesText->isEmpty())
            record.insert(QStringLiteral("notes"), *notesText);
        payload.record = record;
        payloadList.push_back(std::move(payload));
        return ok(QJsonObject{{QStringLiteral("payload"), record}});
    }

    Reply downloadPayload(const Context &c)
    {
        if (!parseInteger(c.param("id")))
            return error(400, QStringLiteral("\"id\" must be an integer"));
        const Payload *payload = payloadById(c.param("id"));
        if (!payload)
            return error(404, QStringLiteral("Payload not found"));
        return Reply{200, payload->archive, "application/zip", {}};
    }

    Reply speedTestHead(const Context &) { return Reply{200, {}, "application/octet-stream", {}}; }

    Reply speedTestGet(const Context &c)
    {
        const auto size = parseInteger(c.param("size"));
        if (!size || *size < 1 || *size > kMaxSpeedTestBytes)
            return error(400, QStringLiteral("\"size\" must be between 1 and %1").arg(kMaxSpeedTestBytes));
        return Reply{200, QByteArray(static_cast<qsizetype>(*size), '\0'), "application/octet-stream", {}};
    }

    Reply speedTestPost(const Context &c)
    {
        return ok(QJsonObject{{QStringLiteral("received"), static_cast<qint64>(c.request.body.size())}});
    }

    MachineInfo rosterInfo(const Machine &m) const
    {
        MachineInfo info = m.info;
        if (info.locationCode.isEmpty())
            info.locationCode = m.heartbeatEventcode;
        if (info.ipAddress.isEmpty())
            info.ipAddress = m.reportedIp.isEmpty() ? m.peerAddress : m.reportedIp;
        return info;
    }

    Reply fleetMachines(const Context &)
    {
        QJsonArray list;
        for (const auto &[serial, m] : machineMap) {
            const MachineInfo info = rosterInfo(m);
            list.append(QJsonObject{
                {QStringLiteral("serial"), serial},
                {QStringLiteral("display_name"), info.displayName.isEmpty() ? serial : info.displayName},
                {QStringLiteral("last_check_in"), isoText(m.lastCheckIn)},
                {QStringLiteral("ip_address"), info.ipAddress},
                {QStringLiteral("location_code"), info.locationCode},
                {QStringLiteral("location_name"), info.locationName},
            });
        }
        return ok(QJsonObject{{QStringLiteral("machines"), list}});
    }

    // --- the HTTP entry point (worker threads) ---

    // `rawBody` is the body as it arrived when rawHandler read it; otherwise httplib read it.
    void handle(const httplib::Request &raw, httplib::Response &res, const std::string *rawBody = nullptr)
    {
        ReceivedRequest request;
        request.method = QString::fromStdString(raw.method);
        request.path = QString::fromStdString(raw.path);
        const auto question = raw.target.find('?');
        if (question != std::string::npos)
            request.query = QString::fromStdString(raw.target.substr(question + 1));
        for (const auto &[name, value] : raw.headers) {
            const QString key = QString::fromStdString(name).toLower();
            const QString text = QString::fromStdString(value);
            const auto it = request.headers.find(key);
            if (it == request.headers.end())
                request.headers.insert(key, text);
            else
                it.value() += QStringLiteral(", ") + text;
        }
        request.body = QByteArray::fromStdString(rawBody ? *rawBody : raw.body);

        Reply reply;
        QString keyNote;
        std::function<void(const QString &)> log;
        {
            std::lock_guard lock(mutex);
            reply = dispatch(request, raw, keyNote);
            log = logger;
        }

        res.status = reply.status;
        for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
            res.set_header(it.key().toStdString(), it.value().toStdString());
        if (!reply.body.isEmpty() || reply.status != 200)
            res.set_content(reply.body.toStdString(), reply.contentType.toStdString());

        if (log) {
            QString line = request.method + QLatin1Char(' ') + request.path;
            if (!request.query.isEmpty())
                line += QLatin1Char('?') + request.query;
            line += QStringLiteral(" -> %1").arg(reply.status);
            if (!keyNote.isEmpty())
                line += QLatin1Char(' ') + keyNote;
            log(line);
        }
    }
};

FleetDevServer::FleetDevServer() : d(std::make_unique<Impl>()) {}

FleetDevServer::~FleetDevServer()
{
    stop();
}

int FleetDevServer::start(int port)
{
    std::lock_guard lifecycle(d->lifecycle);
    if (d->server)
        return d->boundPort;
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    server->set_keep_alive_timeout(2);
    server->set_payload_max_length(kMaxPayloadBytes);
    const auto handler = [impl = d.get()](const httplib::Request &req, httplib::Response &res) {
        impl->handle(req, res);
    };
    const std::string anyPath = ".*";
    // A request body is read here, byte for byte: httplib would parse a multipart body into its
    // parts and keep nothing of the raw bytes, which tests compare. The content type is hidden from
    // the reader while it reads (the request object is httplib's own, not const) and restored.
    const auto rawHandler = [impl = d.get()](const httplib::Request &req, httplib::Response &res,
                                             const httplib::ContentReader &reader) {
        std::string body;
        const auto receive = [&body](const char *data, size_t length) {
            body.append(data, length);
            return true;
        };
        bool read = false;
        auto &headers = const_cast<httplib::Headers &>(req.headers);
        const auto contentType = headers.find("Content-Type");
        if (req.is_multipart_form_data() && contentType != headers.end()) {
            const std::string original = contentType->second;
            contentType->second = "application/octet-stream";
            read = reader(receive);
            contentType->second = original;
        } else {
            read = reader(receive);
        }
        if (!read) {
            if (res.status == -1)
                res.status = 400;
            return;
        }
        impl->handle(req, res, &body);
    };
    // Requests with a body go to rawHandler; those without one to handler.
    server->Get(anyPath, handler);
    server->Post(anyPath, rawHandler);
    server->Post(anyPath, handler);
    server->Put(anyPath, rawHandler);
    server->Put(anyPath, handler);
    server->Patch(anyPath, rawHandler);
    server->Patch(anyPath, handler);
    server->Delete(anyPath, rawHandler);
    server->Delete(anyPath, handler);
    server->Options(anyPath, handler);

    int bound = -1;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (port > 0 && port <= 65535 && server->bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0)
        return -1;
    httplib::Server *raw = server.get();
    d->server = std::move(server);
    d->boundPort = bound;
    // The socket is bound and listening, so connections made from now on wait in the backlog.
    // Wait for the accept loop itself to run: a stop() before that would go unnoticed by it.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    d->thread = std::thread([raw, finished] {
        raw->listen_after_bind();
        finished->store(true);
    });
    while (!raw->is_running() && !finished->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void FleetDevServer::stop()
{
    std::lock_guard lifecycle(d->lifecycle);
    if (!d->server)
        return;
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->boundPort = -1;
}

bool FleetDevServer::isRunning() const
{
    std::lock_guard lifecycle(d->lifecycle);
    return d->server != nullptr;
}

int FleetDevServer::port() const
{
    std::lock_guard lifecycle(d->lifecycle);
    return d->boundPort;
}

QString FleetDevServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port());
}

FleetDevServer::IssuedSecret FleetDevServer::issueSecret(const QString &account)
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    Impl::Secret secret;
    secret.account = account;
    secret.secret = QString::fromLatin1(bytes.toHex());
    secret.issuedAt = QDateTime::currentDateTimeUtc();

    std::lock_guard lock(d->mutex);
    for (Impl::Secret &older : d->secrets) {
        if (older.account == account && !older.revoked)
            older.rotated = true;
    }
    secret.id = d->nextSecretId++;
    d->secrets.push_back(secret);
    return IssuedSecret{secret.id, secret.secret, secret.secret.left(8)};
}

bool FleetDevServer::revokeSecret(qint64 id)
{
    std::lock_guard lock(d->mutex);
    for (Impl::Secret &secret : d->secrets) {
        if (secret.id == id) {
            secret.revoked = true;
            return true;
        }
    }
    return false;
}

QString FleetDevServer::fleetKey(const QString &account, qint64 id, const QString &secret)
{
    return sha256Hex(account.toUtf8()) + QLatin1Char('.') + QString::number(id) + QLatin1Char('.') + secret;
}

void FleetDevServer::setRequireAuth(bool required)
{
    std::lock_guard lock(d->mutex);
    d->requireAuth = required;
}

void FleetDevServer::setSecretHeaders(bool revoked, bool rotated)
{
    std::lock_guard lock(d->mutex);
    d->forceRevoked = revoked;
    d->forceRotated = rotated;
}

void FleetDevServer::setFetchRateLimit(int perMinute)
{
    std::lock_guard lock(d->mutex);
    d->fetchLimitPerMinute = std::max(0, perMinute);
    d->fetchTimes.clear();
}

std::vector<FleetDevServer::ReceivedRequest> FleetDevServer::received() const
{
    std::lock_guard lock(d->mutex);
    return d->receivedRequests;
}

void FleetDevServer::clearReceived()
{
    std::lock_guard lock(d->mutex);
    d->receivedRequests.clear();
}

int FleetDevServer::count(const QString &method, const QString &path) const
{
    const QString wanted = normalisedPath(path);
    std::lock_guard lock(d->mutex);
    return static_cast<int>(
        std::count_if(d->receivedRequests.begin(), d->receivedRequests.end(),
                      [&](const ReceivedRequest &r) { return r.method == method && r.path == wanted; }));
}

void FleetDevServer::scriptResponse(const QString &method, const QString &path, int status, QByteArray body,
                                    QMap<QString, QString> headers)
{
    std::lock_guard lock(d->mutex);
    d->scripted[{method, normalisedPath(path)}].push_back(Impl::Scripted{status, std::move(body), std::move(headers)});
}

void FleetDevServer::clearScriptedResponses()
{
    std::lock_guard lock(d->mutex);
    d->scripted.clear();
}

qint64 FleetDevServer::queueCommand(const QString &serial, const QString &command,
                                    std::optional<QMap<QString, QString>> params)
{
    std::lock_guard lock(d->mutex);
    return d->queue(serial, command, std::move(params));
}

std::vector<FleetDevServer::CommandRecord> FleetDevServer::commands(const QString &serial) const
{
    std::lock_guard lock(d->mutex);
    std::vector<CommandRecord> list;
    for (const CommandRecord &command : d->commandList) {
        if (serial.isEmpty() || command.serial == serial)
            list.push_back(command);
    }
    return list;
}

void FleetDevServer::registerMachine(const MachineInfo &info)
{
    if (info.serial.isEmpty())
        return;
    std::lock_guard lock(d->mutex);
    Impl::Machine &m = d->machine(info.serial);
    for (auto [field, value] :
         {std::pair{&m.info.account, info.account}, std::pair{&m.info.displayName, info.displayName},
          std::pair{&m.info.locationCode, info.locationCode}, std::pair{&m.info.locationName, info.locationName},
          std::pair{&m.info.ipAddress, info.ipAddress}}) {
        if (!value.isEmpty())
            *field = value;
    }
}

std::vector<FleetDevServer::MachineInfo> FleetDevServer::machines() const
{
    std::lock_guard lock(d->mutex);
    std::vector<MachineInfo> list;
    for (const auto &entry : d->machineMap)
        list.push_back(d->rosterInfo(entry.second));
    return list;
}

void FleetDevServer::setAppUpdates(const QJsonArray &updates)
{
    std::lock_guard lock(d->mutex);
    d->appUpdates = updates;
}

QJsonArray FleetDevServer::telemetry(const QString &serial) const
{
    std::lock_guard lock(d->mutex);
    QJsonArray list;
    const auto it = d->telemetrySamples.find(serial);
    if (it != d->telemetrySamples.end()) {
        for (const auto &sample : it->second)
            list.append(sample.sample);
    }
    return list;
}

QJsonArray FleetDevServer::installedApps(const QString &serial) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->machineMap.find(serial);
    return it == d->machineMap.end() ? QJsonArray() : it->second.installedApps;
}

QJsonArray FleetDevServer::alerts() const
{
    std::lock_guard lock(d->mutex);
    QJsonArray list;
    for (auto it = d->alertList.rbegin(); it != d->alertList.rend(); ++it)
        list.append(*it);
    return list;
}

QJsonArray FleetDevServer::policies() const
{
    std::lock_guard lock(d->mutex);
    QJsonArray list;
    for (const QJsonObject &p : d->policyList)
        list.append(p);
    return list;
}

QJsonArray FleetDevServer::payloads() const
{
    std::lock_guard lock(d->mutex);
    QJsonArray list;
    for (const auto &p : d->payloadList)
        list.append(p.record);
    return list;
}

QByteArray FleetDevServer::payloadArchive(qint64 id) const
{
    std::lock_guard lock(d->mutex);
    const auto *payload = d->payloadById(QString::number(id));
    return payload ? payload->archive : QByteArray();
}

std::optional<QJsonObject> FleetDevServer::pushToken(const QString &serial) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->pushTokens.find(serial);
    if (it == d->pushTokens.end())
        return std::nullopt;
    return it->second;
}

std::vector<QJsonObject> FleetDevServer::heartbeats(const QString &serial) const
{
    std::lock_guard lock(d->mutex);
    std::vector<QJsonObject> list;
    for (const QJsonObject &body : d->heartbeatBodies) {
        if (serial.isEmpty() || body.value(QLatin1String("serial")).toString() == serial)
            list.push_back(body);
    }
    return list;
}

void FleetDevServer::setLogger(std::function<void(const QString &)> logger)
{
    std::lock_guard lock(d->mutex);
    d->logger = std::move(logger);
}

} // namespace vigilex::devserver
