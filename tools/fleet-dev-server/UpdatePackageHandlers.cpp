// Update packages published for download (FleetDevServer::publishPackage), outside "/api/" as a
// download host would serve them: no key, the bytes as they were published.

#include "Routes.h"

namespace vigilex::devserver {

std::optional<Reply> servePackage(const ServerState &server, const FleetDevServer::ReceivedRequest &request)
{
    if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/packages/")))
        return std::nullopt;
    const auto it = server.packages.find(request.path);
    if (it == server.packages.end())
        return error(404, QStringLiteral("No such package"));
    return Reply{200, it->second.bytes, it->second.contentType, {}};
}

} // namespace vigilex::devserver
