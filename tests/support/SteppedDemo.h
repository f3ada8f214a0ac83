#pragma once

#include "tools/fleet-dev-server/FleetDevServer.h"

#include <chrono>

namespace vigilex::test {

// A demo fleet of two machines whose commands are carried out only when a test steps the fleet.
inline devserver::FleetDevServer::DemoSummary startSteppedDemo(devserver::FleetDevServer &server)
{
    devserver::FleetDevServer::DemoOptions options;
    options.machines = 2;
    options.seed = 7;
    options.tick = std::chrono::milliseconds(0);
    return server.startDemo(options);
}

// The machine of a demo fleet that reports (not the one unheard from for hours).
inline QString reportingMachine(const devserver::FleetDevServer::DemoSummary &demo)
{
    return demo.serials.front() == demo.silentSerial ? demo.serials.back() : demo.serials.front();
}

} // namespace vigilex::test
