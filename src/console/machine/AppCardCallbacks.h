#pragma once

#include "console/machine/MachineCommandsModel.h"
#include "fleet/FleetRecords.h"

#include <functional>

namespace vigilex::machinepage {

// What the app cards ask of the page: the questions and sheets are the page's.
struct AppCardCallbacks
{
    std::function<void(const QString &bundleId)> confirmRestartApp;
    std::function<void(const AvailableUpdate &update)> scheduleUpdate;
    std::function<void(const RestartScheduleTarget &target)> scheduleRestart;
};

} // namespace vigilex::machinepage
