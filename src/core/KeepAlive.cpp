/*
 * Thin wrappers around a possibly absent KeepAliveAgent: installing turns the agent's reported
 * outcome into a log line and a Boolean, and removing just forwards when an agent exists.
 */
#include "core/KeepAlive.h"

#include "core/AppLog.h"
#include "platform/KeepAliveAgent.h"

namespace vigilex {

namespace {
const QString kCategory = QStringLiteral("keepalive");
} // namespace

bool installKeepAliveAgent(KeepAliveAgent *agent, const QString &executablePath)
{
    // A null agent means the platform has none; nothing is logged.
    if (!agent) {
        return false;
    }
    const KeepAliveInstall result = agent->install(executablePath);
    switch (result.outcome) {
    case KeepAliveInstall::Outcome::Written:
        logInfo(QStringLiteral("KeepAlive agent installed at ") + result.path, kCategory);
        break;
    case KeepAliveInstall::Outcome::Failed:
        logError(QStringLiteral("KeepAlive agent install failed: ") + result.error, kCategory);
        break;
    // Unchanged and Refused fall through silently; installed() alone decides the return.
    case KeepAliveInstall::Outcome::Unchanged:
    case KeepAliveInstall::Outcome::Refused:
        break;
    }
    return result.installed();
}

void removeKeepAliveAgent(KeepAliveAgent *agent)
{
    if (agent) {
        agent->remove();
    }
}

} // namespace vigilex
