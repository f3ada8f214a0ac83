#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace vigilex {

// One run of a tool: its argument list (never a shell), what it gets on standard input, and how long it
// may take.
struct ChildRun
{
    // A name without "/" is looked up on PATH.
    QString program;
    QStringList arguments;
    // Written to standard input, which is then closed; none: standard input is the null device.
    std::optional<QByteArray> input;
    // From the start; a tool still running then is killed and reaped.
    std::chrono::milliseconds timeLimit{30000};
    // Empty: the caller's working folder.
    QString workingDirectory;
    // Standard output kept (else discarded).
    bool keepOutput = false;
    // Standard error: discarded, kept apart, or merged into the output (which is then kept).
    enum class Errors { Discard, Keep, Merge };
    Errors errors = Errors::Discard;
    // More than 0: of a long output only the last this many bytes are kept, cut at a line start.
    qsizetype outputTail = 0;
};

struct ChildResult
{
    enum class End {
        NotStarted, // the program could not be started (startError says why)
        Exited,     // it ended by itself (exitCode)
        Crashed,    // a signal ended it
        TimedOut,   // it ran past its time limit and was killed
    };
    End end = End::NotStarted;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    QString startError;

    bool succeeded() const { return end == End::Exited && exitCode == 0; }
};

// Runs the tool to its end (or its time limit) and answers how it ended. Blocks the calling thread: call it
// off the main thread, or use runChildAsync.
ChildResult runChild(const ChildRun &run);

// runChild on a worker thread; the main thread stays free meanwhile.
QCoro::Task<ChildResult> runChildAsync(ChildRun run);

// The program a run starts: a name without "/" as found on PATH (unchanged when it is not found).
QString resolveProgram(const QString &program);

// Keeps at most `limit` bytes of the end of `buffer`, starting after a line break when something was cut
// (so the text starts with a whole line, and never inside a UTF-8 sequence).
void keepOutputTail(QByteArray &buffer, qsizetype limit);

} // namespace vigilex
