#pragma once

#include <QString>

namespace vigilex {

// The answer of a remote-command handler: a success flag and a one-line English text, reported to the
// fleet server as the command's result. Handlers never throw; every failure is a false flag with a text.
struct CommandResult
{
    bool success = false;
    QString message;

    bool operator==(const CommandResult &) const = default;
};

} // namespace vigilex
