/*
 * Joins the per-area route tables and runs one request through them. dispatch records the request,
 * then answer tries, in order, a reply scripted for this method and path, a published update
 * package, and the /api/ route table. Only a route match goes on to authentication, tying the
 * device serial to the key's account, multipart parsing and finally the handler. RequestContext's
 * helpers give handlers the query parameters and the JSON body. The caller holds the state's mutex
 * throughout and waits out the reply's delay afterwards.
 */
#include "Routes.h"

#include <QJsonDocument>
#include <QStringList>

#include <utility>

namespace vigilex::devserver {

QString RequestContext::param(const char *name) const
{
    // With a repeated parameter such as ?id=3&id=4, the first stored value for the name is
    // returned.
    const auto range = params.equal_range(name);
    return range.first == range.second ? QString() : QString::fromStdString(range.first->second);
}

bool RequestContext::hasParam(const char *name) const
{
    return params.count(name) > 0;
}

std::optional<qint64> RequestContext::positiveParam(const char *name, qint64 fallback, qint64 max) const
{
    // Absent gives the fallback; present but zero, negative, above max or not a number gives none,
    // so limit=0 is refused rather than defaulted.
    if (!hasParam(name))
        return fallback;
    const auto parsed = parseInteger(param(name));
    if (!parsed || *parsed < 1 || *parsed > max)
        return std::nullopt;
    return parsed;
}

std::optional<QJsonObject> RequestContext::bodyObject() const
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

const std::vector<Route> &routes()
{
    // Built once, on first use, in area order; routes that share a name but differ in method are
    // all kept.
    static const std::vector<Route> table = [] {
        std::vector<Route> all;
        for (auto area : {pairingRoutes, agentRoutes, consoleRoutes, payloadRoutes}) {
            for (Route &route : area())
                all.push_back(std::move(route));
        }
        return all;
    }();
    return table;
}

namespace {

Reply answer(ServerState &server, const FleetDevServer::ReceivedRequest &request, const QueryParams &params,
             const QString &peerAddress, QString &keyNote)
{

    // Scripted replies come before anything else, so they replace even 404s, 405s and key
    // refusals; each one is used once, in queue order.
    const auto scriptIt = server.scripted.find({request.method, request.path});
    if (scriptIt != server.scripted.end() && !scriptIt->second.empty()) {
        ServerState::Scripted s = std::move(scriptIt->second.front());
        scriptIt->second.pop_front();
        keyNote = QStringLiteral("scripted");
        Reply reply{s.status, std::move(s.body), "application/json", {}, s.delay, s.cutAfter};
        for (auto it = s.headers.cbegin(); it != s.headers.cend(); ++it) {
            // A content-type entry in the script, in any letter case, sets the reply's content
            // type instead of becoming an extra header.
            if (it.key().compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
                reply.contentType = it.value().toUtf8();
            else
                reply.headers.insert(it.key(), it.value());
        }
        return reply;
    }

    // Published packages live outside /api/, so they are tried before the prefix check and need no
    // key.
    if (auto package = servePackage(server, request))
        return *package;
    if (!request.path.startsWith(QLatin1String("/api/")))
        return error(404, QStringLiteral("Not found"));
    // mid(5) strips "/api/": "/api/device_status" gives "device_status", which is matched against
    // Route::name.
    const QString name = request.path.mid(5);
    const Route *route = nullptr;
    QStringList allowed;
    // Collects every method registered under the name, so a wrong method gets 405 with an Allow
    // header listing them, while an unknown name gets 404.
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

    // Authentication runs for every matched route, open ones included, so a valid key still ties
    // the serial to its account below.
    const Auth auth = authenticate(server, request);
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
    // A refused key blocks a protected route even when requireAuth is off; a missing key blocks it
    // only while requireAuth is on.
    if (route->needsAuth) {
        if (auth.state == AuthState::Refused)
            return auth.refusal;
        if (auth.state == AuthState::Missing && server.requireAuth)
            return error(401, QStringLiteral("This device is not paired: no fleet key"));
    }

    const QString deviceSerial = request.headers.value(QStringLiteral("x-device-serial"));
    if (auth.state == AuthState::Valid && !deviceSerial.isEmpty()) {
        ServerState::Machine &m = server.machine(deviceSerial);
        // A machine takes the key's account only while it has none, so a later key of another
        // account does not move it.
        if (m.info.account.isEmpty())
            m.info.account = auth.account;
        server.checkIn(deviceSerial, peerAddress);
    }
    std::optional<std::vector<FormPart>> parts;
    // Parts are parsed for any route whose content type is multipart/form-data; a malformed body
    // leaves parts empty.
    if (const auto boundary = multipartBoundary(request.headers.value(QStringLiteral("content-type"))))
        parts = parseMultipart(request.body, *boundary);
    const RequestContext context{request, params, peerAddress, auth, deviceSerial, parts};
    return route->handler(server, context);
}

} // namespace

Reply dispatch(ServerState &server, const FleetDevServer::ReceivedRequest &request, const QueryParams &params,
               const QString &peerAddress, QString &keyNote)
{
    server.receivedRequests.push_back(request);
    Reply reply = answer(server, request, params, peerAddress, keyNote);
    // A zero delay counts as none, so a reply scripted with no delay still waits the endpoint's
    // delay.
    if (reply.delay.count() == 0) {
        const auto delay = server.replyDelays.find({request.method, request.path});
        if (delay != server.replyDelays.end())
            reply.delay = delay->second;
    }
    return reply;
}

} // namespace vigilex::devserver
