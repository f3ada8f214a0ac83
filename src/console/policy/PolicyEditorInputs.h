#pragma once

#include "records/DevicePolicy.h"
#include "records/RosterMachine.h"

#include <functional>
#include <vector>

namespace vigilex {

// What the policy manager hands the editor of its selected policy. The editor keeps the policy it was given
// as its working copy, changes it in place, and after every change calls `onSave` with the whole changed
// policy; the manager puts it into its list (by id) and writes the list. The manager builds a new editor
// whenever another policy is selected or the selected one is replaced from outside (a reload, a restore),
// hands it the roster's machines again whenever they change, and disables it while policies are locked.
struct PolicyEditorInputs
{
    DevicePolicy policy;
    // The fleet's machines offered for assignment, in the roster's order.
    std::vector<RosterMachine> knownMachines;
    std::function<void(const DevicePolicy &)> onSave;
};

} // namespace vigilex
