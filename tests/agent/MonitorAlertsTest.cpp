#include "agent/alerts/AlertService.h"
#include "agent/alerts/TelemetryReading.h"
#include "agent/telemetry/SystemMonitor.h"
#include "support/AgentHarness.h"

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// The alert service reads what the system monitor measured: a nearly full disk measured by the monitor
// becomes a disk alert of the alert service's own loop.
TEST(MonitorAlerts, TheAlertLoopReadsTheMonitorsMeasurements)
{
    test::TestFolder home;
    test::TestAgent agent(home.path());
    agent.systemFacts.disk = DiskSpace{100LL << 30, 2LL << 30}; // 98 % used
    agent.systemFacts.thermal = ThermalState::serious;
    agent.systemFacts.battery = BatteryStatus{55, false};
    SystemMonitor monitor(agent.context);
    monitor.refresh();

    const TelemetryReading reading = telemetryReading(monitor);
    EXPECT_EQ(reading.diskTotal, 100LL << 30);
    EXPECT_EQ(reading.diskFree, 2LL << 30);
    EXPECT_EQ(reading.ramTotal, monitor.snapshot().ramTotal);
    EXPECT_EQ(reading.thermalState, TelemetryReading::ThermalState::serious);
    EXPECT_EQ(reading.batteryLevel, 55);
    EXPECT_EQ(reading.isPluggedIn, false);

    AlertService alerts(agent.context);
    alerts.setSystemMonitor(&monitor);
    alerts.start();
    agent.clock.advance(30s);
    bool disk = false;
    for (const VigilexAlert &alert : alerts.activeAlerts()) {
        disk = disk || alert.category == VigilexAlert::Category::disk;
    }
    EXPECT_TRUE(disk);
    alerts.task()->cancel();
}

} // namespace
} // namespace vigilex
