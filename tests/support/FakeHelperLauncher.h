#pragma once

// A helper launcher that starts nothing: it keeps what it was asked to start and answers as told.

#include "platform/HelperLauncher.h"

#include <functional>
#include <vector>

namespace vigilex::test {

class FakeHelperLauncher final : public HelperLauncher
{
public:
    struct Start
    {
        QString name;
        QStringList command;
    };

    QCoro::Task<HelperStart> startDetached(QString name, QStringList command) override
    {
        starts.push_back({name, command});
        if (!result.started) {
            co_return result;
        }
        if (onStart) {
            onStart(starts.back());
        }
        co_return result;
    }

    QStringList relaunchCommand(const QString &executablePath) const override
    {
        return {QStringLiteral("relaunch"), executablePath};
    }

    // What startDetached() answers.
    HelperStart result{true, {}};
    // Runs for each successful start (say, to write the script's ready file).
    std::function<void(const Start &)> onStart;
    std::vector<Start> starts;
};

} // namespace vigilex::test
