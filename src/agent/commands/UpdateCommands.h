#pragma once

#include "agent/commands/CommandResult.h"
#include "records/UpdateRecords.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace vigilex {

// What the command poller asks of the update service: the updates it found, and installing one of them.
// The poller's "update_app" command and its scheduled updates use it; without one they answer "Update
// service not available" (and scheduled updates wait).
class UpdateCommands
{
public:
    virtual ~UpdateCommands() = default;

    // The updates the last check found for the installed applications, in the service's order.
    virtual std::vector<AvailableUpdate> availableUpdates() const = 0;

    // Downloads, installs and relaunches `update` under `policy` (refusing a version other than the
    // policy's pin for that bundle, and the agent's own bundle), and answers with the service's own
    // success or failure text. Never throws. Main thread.
    virtual QCoro::Task<CommandResult> download(AvailableUpdate update, UpdatePolicy policy) = 0;
};

} // namespace vigilex
