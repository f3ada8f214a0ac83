#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vigilex {

// What a read of the system log gave: the tool's standard output (possibly cut, see below), or why the
// tool could not be started.
struct RecentLogsOutput
{
    QByteArray output;
    // Set when the tool could not be started; `output` is then empty.
    std::optional<QString> startError;
    // The tool ran past its time limit and was stopped; `output` holds what it wrote until then.
    bool timedOut = false;
};

// The last five minutes of the system log, as text in a compact form, oldest line first.
//
// Blocking: it waits for the log tool. Call it off the main thread; it is safe on any thread. The tool
// runs with an argument list (nothing is ever passed through a shell), with its standard error discarded
// and within a time limit.
class RecentLogReader
{
public:
    virtual ~RecentLogReader() = default;

    // Every entry of the last five minutes, or, with `identifier`, only the entries logged under that
    // identifier or written by a program whose executable path contains `executablePart` (an empty part
    // matches no executable). `identifier` must be a checked bundle identifier.
    virtual RecentLogsOutput readRecentLogs(const std::optional<QString> &identifier,
                                            const QString &executablePart) = 0;
};

} // namespace vigilex
