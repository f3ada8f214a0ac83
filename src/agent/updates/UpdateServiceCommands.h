#pragma once

#include "agent/commands/UpdateCommands.h"

namespace vigilex {

class UpdateService;

// The update service as the command poller's update commands: the available updates of its last check, and a
// download-and-install answering with the service's own text.
class UpdateServiceCommands final : public UpdateCommands
{
public:
    explicit UpdateServiceCommands(UpdateService &service) : m_service(service) {}

    std::vector<AvailableUpdate> availableUpdates() const override;
    QCoro::Task<CommandResult> download(AvailableUpdate update, UpdatePolicy policy) override;

private:
    UpdateService &m_service;
};

} // namespace vigilex
