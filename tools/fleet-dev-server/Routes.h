#pragma once

// The endpoints of the development fleet server: what a handler is given, the route tables of
// each area, and the dispatch of one request.
//
// Each area keeps its handlers and its table in a file of its own (PairingHandlers.cpp,
// AgentHandlers.cpp, ConsoleHandlers.cpp, PayloadHandlers.cpp). A new area adds a file with its
// table function, declares it below and lists it in routes().

#include "Authentication.h"
#include "DevServerSupport.h"
#include "Multipart.h"
#include "ServerState.h"

#include <QJsonObject>
#include <QString>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vigilex::devserver {

// Query parameters, decoded, as the HTTP library gives them.
using QueryParams = std::multimap<std::string, std::string>;

struct RequestContext
{
    const FleetDevServer::ReceivedRequest &request;
    const QueryParams &params;
    QString peerAddress; // the client's address
    const Auth &auth;
    QString deviceSerial; // X-Device-Serial
    // The parts of a multipart/form-data body; none for any other body or a malformed one.
    const std::optional<std::vector<FormPart>> &parts;

    // The first value of the query parameter; empty when absent.
    QString param(const char *name) const;
    bool hasParam(const char *name) const;
    // The query parameter `name` as a whole number from 1 to `max`; `fallback` when it is absent,
    // none when it is present but not such a number.
    std::optional<qint64> positiveParam(const char *name, qint64 fallback,
                                        qint64 max = std::numeric_limits<qint64>::max()) const;
    // The body as a JSON object; none when it is not one.
    std::optional<QJsonObject> bodyObject() const;
};

// Runs under the state's mutex.
using Handler = Reply (*)(ServerState &server, const RequestContext &c);

struct Route
{
    QString method;
    QString name; // the path below /api/
    bool needsAuth;
    Handler handler;
};

std::vector<Route> pairingRoutes(); // heartbeat, pairing, the policies probe
std::vector<Route> agentRoutes();   // what the agent reports and polls
std::vector<Route> consoleRoutes(); // notes, fleet alerts, policies, the machine roster
std::vector<Route> payloadRoutes(); // payloads and the speed test

// The reply to a GET of a published update package (UpdatePackageHandlers.cpp); none for any other
// request.
std::optional<Reply> servePackage(const ServerState &server, const FleetDevServer::ReceivedRequest &request);

// Every route of every area.
const std::vector<Route> &routes();

// Runs under the state's mutex: records the request and answers it (a scripted reply first,
// then the route's handler). The reply carries how long it must wait before it is sent (the
// scripted reply's delay, else the endpoint's), which the caller waits outside the mutex. Sets `keyNote` to a short
// note on the key for the request log.
Reply dispatch(ServerState &server, const FleetDevServer::ReceivedRequest &request, const QueryParams &params,
               const QString &peerAddress, QString &keyNote);

} // namespace vigilex::devserver
