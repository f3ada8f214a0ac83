/*
 * Adapts the update service to the command poller's update commands: the list passes straight
 * through, and a download's UpdateResult becomes a CommandResult with the same flag and text.
 */
#include "agent/updates/UpdateServiceCommands.h"

#include "agent/updates/UpdateService.h"

namespace vigilex {

std::vector<AvailableUpdate> UpdateServiceCommands::availableUpdates() const
{
    return m_service.availableUpdates();
}

QCoro::Task<CommandResult> UpdateServiceCommands::download(AvailableUpdate update, UpdatePolicy policy)
{
    QCoro::Task<UpdateResult> task = m_service.download(std::move(update), std::move(policy));
    const UpdateResult result = co_await std::move(task);
    co_return CommandResult{result.success, result.message};
}

} // namespace vigilex
