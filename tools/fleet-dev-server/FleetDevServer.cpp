/*
 * Runs the development fleet server over cpp-httplib on 127.0.0.1. start() binds a port and runs
 * the accept loop on its own thread; each request, on a worker of httplib's pool, becomes a
 * ReceivedRequest and goes to dispatch() under the state's mutex. The public setters and readers
 * take that same mutex and act on the ServerState the Impl inherits, so tests can script replies,
 * queue commands and read back what arrived while requests are being served. A started demo fleet
 * may get a ticker thread that carries out due commands. stop() ends the accept loop, shuts the
 * reading side of accepted connections and joins the thread.
 */
#include "FleetDevServer.h"

#include "Authentication.h"
#include "DevServerSupport.h"
#include "Routes.h"
#include "ServerState.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace vigilex::devserver {

// The state, and the HTTP side around it.
struct FleetDevServer::Impl : ServerState
{
    // Only start() and stop() touch these, under `lifecycle`.
    std::mutex lifecycle;
    // A non-null server is what isRunning() reports, and what makes a second start() return the
    // port already bound.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int boundPort = -1;
    // Read only by start(), to size the thread pool and set keep-alive, so a change takes effect
    // at the next start.
    std::chrono::seconds idleTimeout{2};

    // The demo fleet's ticker; `stopTicker` under `mutex`.
    std::thread ticker;
    std::condition_variable tickerWake;
    bool stopTicker = false;

    // The mutex is released while waiting; wait_for returns true once stopTicker is set, which
    // ends the loop, and false after each period, which runs the due commands (not all of them)
    // while holding the mutex, so requests wait meanwhile.
    void runTicker(std::chrono::milliseconds period)
    {
        std::unique_lock lock(mutex);
        while (!tickerWake.wait_for(lock, period, [this] { return stopTicker; }))
            demo->runCommands(*this, QDateTime::currentDateTimeUtc(), false);
    }

    // The flag is set under the mutex so that the wait's predicate sees it; when no ticker was
    // started, the thread isn't joinable and only the flag changes.
    void endTicker()
    {
        {
            std::lock_guard lock(mutex);
            stopTicker = true;
        }
        tickerWake.notify_all();
        if (ticker.joinable())
            ticker.join();
    }

    // --- the HTTP entry point (worker threads) ---

    // `rawBody` is the body as it arrived when rawHandler read it; otherwise httplib read it.
    void handle(const httplib::Request &raw, httplib::Response &res, const std::string *rawBody = nullptr)
    {
        ReceivedRequest request;
        request.method = QString::fromStdString(raw.method);
        request.path = QString::fromStdString(raw.path);
        // The query is taken from the raw target, not httplib's parsed params, so that the
        // recorded and logged query keeps the text as sent.
        const auto question = raw.target.find('?');
        if (question != std::string::npos)
            request.query = QString::fromStdString(raw.target.substr(question + 1));
        // Header names are lowercased, and repeated ones are joined with ", ": two X-Tag headers
        // "a" and "b" become one "x-tag" of "a, b".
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
        // The logger is copied under the mutex and called after it is released, so logging never
        // holds up other requests and setLogger may replace it meanwhile.
        std::function<void(const QString &)> log;
        {
            std::lock_guard lock(mutex);
            reply = dispatch(*this, request, raw.params, QString::fromStdString(raw.remote_addr), keyNote);
            log = logger;
        }

        // Waited here, outside the mutex, so that other requests are answered meanwhile.
        if (reply.delay.count() > 0)
            std::this_thread::sleep_for(reply.delay);

        res.status = reply.status;
        for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
            res.set_header(it.key().toStdString(), it.value().toStdString());
        // Body 100 bytes with cutAfter 40: Content-Length says 100, the provider writes bytes 0 to
        // 39, returns false and the connection closes; a later call with offset at or past 40
        // writes nothing.
        if (reply.cutAfter) {
            // The whole length is announced; the provider writes the first bytes and gives up, which closes
            // the connection.
            res.set_content_provider(
                static_cast<size_t>(reply.body.size()), reply.contentType.toStdString(),
                [body = reply.body, sent = *reply.cutAfter](size_t offset, size_t, httplib::DataSink &sink) {
                    if (static_cast<qsizetype>(offset) < sent)
                        sink.write(body.constData() + offset, static_cast<size_t>(sent) - offset);
                    return false;
                });
        } else if (!reply.body.isEmpty() || reply.status != 200) {
            res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
        }

        // The line reads e.g. "GET /api/devices?limit=5 -> 200", followed by the key note when
        // dispatch set one.
        if (log) {
            QString line = request.method + QLatin1Char(' ') + request.path;
            if (!request.query.isEmpty())
                line += QLatin1Char('?') + request.query;
            line += QStringLiteral(" -> %1").arg(reply.status);
            if (!keyNote.isEmpty())
                line += QLatin1Char(' ') + keyNote;
            // A queued command is named with its parameters, so that a test reading the log sees what was asked.
            if (reply.status == 200 && request.method == QLatin1String("POST") &&
                request.path == QLatin1String("/api/device_command")) {
                // A body that isn't a JSON object yields an empty object here, so the command and
                // params print as empty values.
                const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                line += QStringLiteral(" command %1 params %2")
                            .arg(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("command"),
                                                                              body.value(QLatin1String("command"))}})
                                                       .toJson(QJsonDocument::Compact)),
                                 QString::fromUtf8(QJsonDocument(body.value(QLatin1String("params")).toObject())
                                                       .toJson(QJsonDocument::Compact)));
            }
            log(line);
        }
    }
};

FleetDevServer::FleetDevServer() : d(std::make_unique<Impl>()) {}

// The ticker is ended first: it holds the mutex while running commands, and stop() then tears down
// the HTTP side under `lifecycle`.
FleetDevServer::~FleetDevServer()
{
    d->endTicker();
    stop();
}

int FleetDevServer::start(int port)
{
    std::lock_guard lifecycle(d->lifecycle);
    // A second start returns the port already bound, whatever port was asked for.
    if (d->server)
        return d->boundPort;
    auto server = std::make_unique<httplib::Server>();
    // Every idle connection holds one of the pool's threads for as long as it idles.
    const bool longIdle = d->idleTimeout > std::chrono::seconds(2);
    server->new_task_queue = [longIdle] { return new httplib::ThreadPool(longIdle ? 64 : 16); };
    server->set_keep_alive_timeout(d->idleTimeout.count());
    if (longIdle)
        server->set_keep_alive_max_count(1000);
    server->set_payload_max_length(kMaxPayloadBytes);
    // A week of a machine's telemetry is several megabytes: a client whose main thread is busy drawing may
    // read it slowly, and the library's default of 5 s would cut the reply short.
    server->set_write_timeout(60, 0);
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
        // Only the value is swapped, never the key, so the iterator stays valid across the read.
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
        // Status -1 means nothing has set one yet, so the client gets 400; handle() isn't called,
        // so the request is neither recorded nor logged.
        if (!read) {
            if (res.status == -1)
                res.status = 400;
            return;
        }
        impl->handle(req, res, &body);
    };
    // Requests with a body go to rawHandler; those without one to handler.
    server->Get(anyPath, handler);
    // Get and Options have only the plain handler, so any body they carry is read by httplib.
    server->Post(anyPath, rawHandler);
    server->Post(anyPath, handler);
    server->Put(anyPath, rawHandler);
    server->Put(anyPath, handler);
    server->Patch(anyPath, rawHandler);
    server->Patch(anyPath, handler);
    server->Delete(anyPath, rawHandler);
    server->Delete(anyPath, handler);
    server->Options(anyPath, handler);

    // Port 0 lets the system pick a free one; a port out of 1 to 65535 or a failed bind returns -1
    // and leaves the server unset, so a later start() can try again.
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
    // The flag lets the wait below end when listen_after_bind returns without ever running the
    // loop.
    d->thread = std::thread([raw, finished] {
        raw->listen_after_bind();
        finished->store(true);
    });
    // Without `finished`, a listen that fails at once would leave this loop spinning forever; in
    // that case the bound port is still returned.
    while (!raw->is_running() && !finished->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void FleetDevServer::setIdleConnectionTimeout(std::chrono::seconds timeout)
{
    std::lock_guard lifecycle(d->lifecycle);
    // Anything under one second, zero or negative included, becomes one second.
    d->idleTimeout = std::max(timeout, std::chrono::seconds(1));
}

namespace {

// Ends the reading side of every connection this process accepted on `port` (on 127.0.0.1): a worker that
// waits for a client's next request sees the end at once and closes the connection, instead of holding the
// stop for the rest of its idle time; a reply being written still goes out. Run once the listening socket is
// closed, so no connection comes after.
void endReadingOfAcceptedConnections(int port)
{
    // Linux only: the process's open descriptors are listed under /proc; without it the function
    // returns and stop() waits out idle connections.
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent *entry = readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries such as "." and "..", and the descriptor of the listing itself, are skipped.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds))
            continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Only IPv4 sockets whose local port is the server's pass; files, pipes and other sockets
        // fail getsockname or the checks.
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &length) != 0 || length != sizeof local ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        // The listening socket is closed: a socket on the server's port with a peer is one it accepted.
        sockaddr_in peer{};
        length = sizeof peer;
        // getpeername succeeds only on a connected socket, so only accepted connections are shut.
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) == 0)
            shutdown(int(fd), SHUT_RD);
    }
    closedir(fds);
}

} // namespace

void FleetDevServer::stop()
{
    std::lock_guard lifecycle(d->lifecycle);
    if (!d->server)
        return;
    // Closing the listening socket comes before the scan, so that only accepted connections remain
    // on the port; the join then waits for listen_after_bind to return.
    d->server->stop();
    endReadingOfAcceptedConnections(d->boundPort);
    if (d->thread.joinable())
        d->thread.join();
    // Reset only after the join, so the accept thread never touches a destroyed server.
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
    // 32 random bytes are filled as 8 words of 32 bits and written as 64 hex characters; the
    // returned prefix is the first 8 of them.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    Impl::Secret secret;
    secret.account = account;
    secret.secret = QString::fromLatin1(bytes.toHex());
    secret.issuedAt = QDateTime::currentDateTimeUtc();

    std::lock_guard lock(d->mutex);
    // Earlier secrets of the same account are marked rotated, not revoked, so they keep working;
    // secrets already revoked are left as they are.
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
        // The first secret with the id is revoked; revoking it again still returns true.
        if (secret.id == id) {
            secret.revoked = true;
            return true;
        }
    }
    return false;
}

QString FleetDevServer::fleetKey(const QString &account, qint64 id, const QString &secret)
{
    return fleetKeyFor(account, id, secret);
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
    // A negative limit becomes 0, and the fetch times are dropped so the new limit counts only
    // fetches from now on.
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
    // The path is normalised so that "devices" and "/api/devices" count alike; the method must
    // match exactly, case included.
    const QString wanted = normalisedPath(path);
    std::lock_guard lock(d->mutex);
    return static_cast<int>(
        std::count_if(d->receivedRequests.begin(), d->receivedRequests.end(),
                      [&](const ReceivedRequest &r) { return r.method == method && r.path == wanted; }));
}

void FleetDevServer::scriptResponse(const QString &method, const QString &path, int status, QByteArray body,
                                    QMap<QString, QString> headers, std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->mutex);
    // Replies for one method and path queue in the order scripted; a negative delay becomes 0.
    d->scripted[{method, normalisedPath(path)}].push_back(
        Impl::Scripted{status, std::move(body), std::move(headers), std::max(delay, std::chrono::milliseconds(0))});
}

void FleetDevServer::scriptCutShortResponse(const QString &method, const QString &path, int status, QByteArray body,
                                            qsizetype sent, QMap<QString, QString> headers)
{
    // The cut is kept within the body: sent 500 with a 100-byte body gives 100, sent -5 gives 0.
    const qsizetype cutAfter = std::clamp<qsizetype>(sent, 0, body.size());
    std::lock_guard lock(d->mutex);
    d->scripted[{method, normalisedPath(path)}].push_back(
        Impl::Scripted{status, std::move(body), std::move(headers), {}, cutAfter});
}

void FleetDevServer::setReplyDelay(const QString &method, const QString &path, std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->mutex);
    // A zero or negative delay removes any delay set earlier for that method and path.
    if (delay.count() > 0)
        d->replyDelays[{method, normalisedPath(path)}] = delay;
    else
        d->replyDelays.erase({method, normalisedPath(path)});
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
    // An empty serial returns every command, in the order of the command list.
    for (const CommandRecord &command : d->commandList) {
        if (serial.isEmpty() || command.serial == serial)
            list.push_back(command);
    }
    return list;
}

void FleetDevServer::registerMachine(const MachineInfo &info)
{
    // A machine without a serial is ignored; an empty field leaves the value already held, so a
    // later call can change only one field.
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

QString FleetDevServer::publishPackage(const QString &fileName, const QByteArray &bytes, const QString &contentType)
{
    const QString path = QStringLiteral("/packages/") + fileName;
    {
        std::lock_guard lock(d->mutex);
        // Publishing the same file name again replaces the earlier package.
        d->packages[path] = ServerState::Package{bytes, contentType.toUtf8()};
    }
    // The URL uses the current port, so publishing before start() gives port -1 in it.
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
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
    // Alerts are returned in the reverse of the list's order, the last one added first.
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

FleetDevServer::DemoSummary FleetDevServer::startDemo(const DemoOptions &options)
{
    std::unique_lock lock(d->mutex);
    // A second call keeps the first fleet, its options ignored, and only returns its summary.
    if (!d->demo) {
        d->demo = std::make_unique<DemoFleet>(options.machines, options.seed, options.commandDelay,
                                              QDateTime::currentDateTimeUtc(), options.locations);
        d->demo->populate(*d);
        // Without a positive tick no ticker runs, and queued demo commands are carried out only
        // through stepDemo().
        if (options.tick.count() > 0) {
            // The ticker's thread blocks on the mutex held here until this call returns, so
            // populate() has finished before it first runs.
            d->stopTicker = false;
            d->ticker = std::thread([impl = d.get(), period = options.tick] { impl->runTicker(period); });
        }
    }
    return DemoSummary{d->demo->serials(), d->demo->locationCount(), d->demo->silentSerial(),
                       d->demo->wifiChangeSerial()};
}

int FleetDevServer::stepDemo()
{
    std::lock_guard lock(d->mutex);
    // Carries out every queued demo command at once, delay or not; without a demo fleet it returns
    // 0.
    return d->demo ? d->demo->runCommands(*d, QDateTime::currentDateTimeUtc(), true) : 0;
}

void FleetDevServer::setLogger(std::function<void(const QString &)> logger)
{
    std::lock_guard lock(d->mutex);
    // Requests already past dispatch keep the logger they copied, so a line in progress may still
    // go to the old one.
    d->logger = std::move(logger);
}

} // namespace vigilex::devserver
