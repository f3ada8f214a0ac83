/*
 * Decides whether the X-Fleet-Key on a request names an issued secret that is still usable, and
 * builds such a key for an account. authenticate splits the key into a hash of the account, a
 * secret id and the secret itself. It then checks each part against the stored secrets in turn and
 * keeps a ready refusal Reply from the first check that fails. fleetKeyFor joins the same three
 * parts in the same order, so any key it returns with a non-empty secret matches the pattern
 * authenticate expects.
 */
#include "Authentication.h"

#include <QRegularExpression>

#include <algorithm>

namespace vigilex::devserver {

namespace {

// Compares without an early exit, so the time taken does not tell how much of a secret matched.
bool sameSecret(const QString &a, const QString &b)
{
    // Both sides are compared as UTF-8 bytes. Different lengths are refused at once; equal lengths
    // are XOR-ed byte by byte.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

} // namespace

Auth authenticate(const ServerState &state, const FleetDevServer::ReceivedRequest &request)
{
    Auth auth;
    const auto keyIt = request.headers.find(QStringLiteral("x-fleet-key"));
    // With no header the state stays Missing, which is not a refusal. Every outcome below starts
    // as Refused until all checks pass.
    if (keyIt == request.headers.end())
        return auth;
    auth.state = AuthState::Refused;
    // The server-wide force flags refuse every key before it is even parsed, and they can set both
    // headers at once.
    if (state.forceRevoked || state.forceRotated) {
        auth.refusal = error(401, QStringLiteral("Fleet secret refused"));
        if (state.forceRevoked)
            auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Revoked"), QStringLiteral("true"));
        if (state.forceRotated)
            auth.refusal.headers.insert(QStringLiteral("X-Fleet-Secret-Rotated"), QStringLiteral("true"));
        return auth;
    }
    // Groups: 64 lowercase hex digits, an id with no leading zero and at most 18 digits (so
    // toLongLong cannot overflow), then a non-empty secret that may itself contain dots.
    static const QRegularExpression keyPattern(QStringLiteral("^([0-9a-f]{64})\\.(0|[1-9][0-9]{0,17})\\.(.+)$"));
    const auto match = keyPattern.match(keyIt.value());
    if (!match.hasMatch()) {
        auth.refusal = error(401, QStringLiteral("Malformed fleet key"));
        return auth;
    }
    const qint64 id = match.captured(2).toLongLong();
    const auto secretIt = std::find_if(state.secrets.begin(), state.secrets.end(),
                                       [id](const ServerState::Secret &s) { return s.id == id; });
    if (secretIt == state.secrets.end()) {
        auth.refusal = error(401, QStringLiteral("Unknown fleet secret"));
        return auth;
    }
    if (match.captured(1) != sha256Hex(secretIt->account.toUtf8())) {
        auth.refusal = error(401, QStringLiteral("Fleet key does not match the account"));
        return auth;
    }
    // The secret is checked before the revoked and rotated flags, so a wrong secret for a revoked
    // id gets the 401 mismatch reply, not 403.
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

// For account "a", id 7 and secret "s" this yields sha256Hex("a") + ".7.s".
QString fleetKeyFor(const QString &account, qint64 id, const QString &secret)
{
    return sha256Hex(account.toUtf8()) + QLatin1Char('.') + QString::number(id) + QLatin1Char('.') + secret;
}

} // namespace vigilex::devserver
