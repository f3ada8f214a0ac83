#pragma once

#include <QString>

namespace vigilex {

class KeepAliveAgent;

// The program's entry points to its keep-alive agent. They log what the agent reports (category
// "keepalive"): "KeepAlive agent installed at <path>" after a write, "KeepAlive agent install failed:
// <why>" on a failure; an unusable path or an agent already in place logs nothing.

// True when the agent is in place with the current contents. No agent (none on this platform): false.
bool installKeepAliveAgent(KeepAliveAgent *agent, const QString &executablePath);
// Takes the agent away; never fails.
void removeKeepAliveAgent(KeepAliveAgent *agent);

} // namespace vigilex
