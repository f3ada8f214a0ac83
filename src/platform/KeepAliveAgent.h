#pragma once

#include <QString>

namespace vigilex {

// What putting the keep-alive agent in place came to.
struct KeepAliveInstall
{
    enum class Outcome {
        // Already in place with the current contents: nothing was written.
        Unchanged,
        // Written (or enabled again): `path` is the agent's file.
        Written,
        // The executable path cannot stand in the agent (empty, relative, control characters).
        Refused,
        // Something could not be written: `error` says what.
        Failed,
    };

    Outcome outcome = Outcome::Refused;
    QString path;
    QString error;

    // The agent is in place with the current contents.
    bool installed() const { return outcome == Outcome::Unchanged || outcome == Outcome::Written; }
};

// The keep-alive agent: a per-user service of the system that starts the application with the
// graphical session and starts it again whenever it ends other than by a clean exit. Installing only
// writes it; nothing is started at once. Reports, never logs: the caller logs.
class KeepAliveAgent
{
public:
    virtual ~KeepAliveAgent() = default;

    // Puts the agent in place for `executablePath`, writing only what differs.
    virtual KeepAliveInstall install(const QString &executablePath) = 0;
    // Takes the agent away and stops it, unless this very process runs as it. Never fails; blocks for at
    // most a few seconds.
    virtual void remove() = 0;
};

} // namespace vigilex
