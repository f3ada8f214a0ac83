#pragma once

// Checking the "X-Fleet-Key" a request carries against the issued fleet secrets.

#include "DevServerSupport.h"
#include "ServerState.h"

namespace vigilex::devserver {

enum class AuthState { Missing, Valid, Refused };

struct Auth
{
    AuthState state = AuthState::Missing;
    QString account;
    qint64 secretId = 0;
    Reply refusal; // the answer for a refused key
};

// Runs under the state's mutex.
Auth authenticate(const ServerState &state, const FleetDevServer::ReceivedRequest &request);

// The X-Fleet-Key value for this account, id and secret.
QString fleetKeyFor(const QString &account, qint64 id, const QString &secret);

} // namespace vigilex::devserver
