#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vigilex {

// The outcome of a restart request: a success flag and a message.
struct RestartResult
{
    bool success = false;
    QString message;
    bool operator==(const RestartResult &) const = default;
};

// Restarts the whole machine and then ends the application.
//
// Outcomes: the restart could not be asked for -> (false, "Failed to create restart script"); the system
// refused -> (false, "Restart failed (<number>): <message>"); accepted -> (true, "Restart initiated"), with
// the application's termination queued so the caller can report the result first.
class MachineRestarter
{
public:
    virtual ~MachineRestarter() = default;
    virtual QCoro::Task<RestartResult> restart() = 0;
    // Asked before a restart is announced: the failure text when the system says now that it would refuse a
    // restart; none when it may go ahead or cannot tell.
    virtual QCoro::Task<std::optional<QString>> refusal() { co_return std::nullopt; }
};

} // namespace vigilex
