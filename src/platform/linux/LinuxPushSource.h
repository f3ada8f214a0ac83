#pragma once

#include "platform/PushSource.h"

namespace vigilex {

// This platform has no push service: registration never delivers a token, and commands arrive through
// the regular poll.
class LinuxPushSource final : public PushSource
{
    Q_OBJECT
public:
    using PushSource::PushSource;
    void registerForRemoteNotifications() override {}
};

} // namespace vigilex
