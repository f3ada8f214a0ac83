/*
 * Replaces the program's log sink while the object lives, collecting every line into lines. The
 * destructor installs an empty sink whatever was set before.
 */
#pragma once

#include "core/AppLog.h"

#include <QString>

#include <vector>

namespace vigilex::test {

// Collects the program's log lines for the life of the object.
class LogCapture
{
public:
    struct Line
    {
        QString category;
        LogLevel level;
        QString message;
    };

    LogCapture()
    {
        AppLog::setSinkForTesting(
            [this](const QString &, const QString &category, LogLevel level, const QString &message) {
                lines.push_back({category, level, message});
            });
    }
    ~LogCapture() { AppLog::setSinkForTesting({}); }

    // Counts exact matches of the message; countStartingWith() counts matches of a prefix instead.
    int count(const QString &message) const
    {
        int n = 0;
        for (const Line &line : lines) {
            n += line.message == message ? 1 : 0;
        }
        return n;
    }
    int countStartingWith(const QString &prefix) const
    {
        int n = 0;
        for (const Line &line : lines) {
            n += line.message.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    std::vector<Line> lines;
};

} // namespace vigilex::test
