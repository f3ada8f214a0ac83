/*
 * Runs a helper program to completion on the calling thread under a time limit and gathers what it
 * prints. runChild sets up a QProcess from a ChildRun: the program is looked up on PATH by
 * resolveProgram, input is optional, and standard error is discarded, kept apart or merged. It
 * then waits in slices of at most half a second so that the deadline is checked often, kills the
 * program once the deadline passes, and trims kept output with keepOutputTail. runChildAsync runs
 * the same blocking call on workPool so that a coroutine can await it without blocking the main
 * thread.
 */
#include "platform/linux/ChildProcess.h"
#include "platform/WorkPool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace vigilex {

namespace {

// How long one wait for output may last before the time limit is looked at again.
constexpr int kWaitSliceMs = 500;
// How long a killed tool is given to go.
constexpr int kReapMs = 2000;
// The least time a start is given.
constexpr int kStartMs = 5000;

int remainingMs(const QDeadlineTimer &deadline)
{
    // Gives a wait slice between 1 and 500 ms: 1200 ms left gives 500 and 80 gives 80. The lower
    // bound keeps the wait positive once the time is up.
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kWaitSliceMs));
}

} // namespace

QString resolveProgram(const QString &program)
{
    // A name containing a slash is already a path. A name that is not found on PATH is kept as
    // given, so the start fails and reports the error.
    if (program.contains(QLatin1Char('/'))) {
        return program;
    }
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

void keepOutputTail(QByteArray &buffer, qsizetype limit)
{
    if (limit <= 0 || buffer.size() <= limit) {
        return;
    }
    qsizetype start = buffer.size() - limit;
    // Searching from start-1 keeps the full tail when the cut falls just after a line break. For
    // "aa\nbbb\ncc" (9 bytes) with limit 4, start is 5 and the break is at 6, so only "cc" stays.
    // With no later break the buffer is emptied, so a partial line is never kept.
    const qsizetype lineBreak = buffer.indexOf('\n', start - 1);
    start = lineBreak < 0 ? buffer.size() : lineBreak + 1;
    buffer.remove(0, start);
}

ChildResult runChild(const ChildRun &run)
{
    ChildResult result;
    const QDeadlineTimer deadline(run.timeLimit);
    QProcess process;
    process.setProgram(resolveProgram(run.program));
    process.setArguments(run.arguments);
    if (!run.workingDirectory.isEmpty()) {
        process.setWorkingDirectory(run.workingDirectory);
    }
    // With no input, a program that reads standard input gets end of file instead of waiting.
    if (!run.input) {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    // Merged errors arrive on standard output, so it must be read even when keepOutput was not
    // asked for.
    const bool keepOutput = run.keepOutput || run.errors == ChildRun::Errors::Merge;
    if (!keepOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    switch (run.errors) {
    case ChildRun::Errors::Discard:
        process.setStandardErrorFile(QProcess::nullDevice());
        break;
    case ChildRun::Errors::Keep:
        process.setProcessChannelMode(QProcess::SeparateChannels);
        break;
    case ChildRun::Errors::Merge:
        process.setProcessChannelMode(QProcess::MergedChannels);
        break;
    }
    process.start(run.input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    // Starting is given at least kStartMs even under a shorter limit, so that a slow start on a busy machine is
    // not mistaken for a program that cannot start; the limit itself is enforced below.
    if (!process.waitForStarted(static_cast<int>(std::max<qint64>(deadline.remainingTime(), kStartMs)))) {
        result.startError = process.errorString();
        // After a failed start the process is killed and given kReapMs to be reaped before the
        // result goes back.
        process.kill();
        process.waitForFinished(kReapMs);
        return result;
    }
    if (run.input) {
        process.write(*run.input);
        process.closeWriteChannel();
    }
    // Reading after every wake stops the pipes from filling and stalling the program. Trimming
    // each time keeps the kept output within outputTail.
    const auto collect = [&] {
        if (keepOutput) {
            result.output += process.readAllStandardOutput();
            keepOutputTail(result.output, run.outputTail);
        }
        if (run.errors == ChildRun::Errors::Keep) {
            result.errors += process.readAllStandardError();
        }
    };
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            result.end = ChildResult::End::TimedOut;
            process.kill();
            process.waitForFinished(kReapMs);
            break;
        }
        if (keepOutput) {
            process.waitForReadyRead(remainingMs(deadline));
        } else {
            process.waitForFinished(remainingMs(deadline));
        }
        collect();
    }
    // Picks up whatever arrived between the last wait and the exit.
    collect();
    // A timed-out run keeps End::TimedOut and no exit code, because the status after the kill does
    // not come from the program itself.
    if (result.end != ChildResult::End::TimedOut) {
        result.end =
            process.exitStatus() == QProcess::NormalExit ? ChildResult::End::Exited : ChildResult::End::Crashed;
        result.exitCode = process.exitCode();
    }
    return result;
}

QCoro::Task<ChildResult> runChildAsync(ChildRun run)
{
    // The lambda takes ownership of run, so the job keeps its own ChildRun while the coroutine is
    // suspended.
    QFuture<ChildResult> future = QtConcurrent::run(&workPool(), [run = std::move(run)] { return runChild(run); });
    co_return co_await future;
}

} // namespace vigilex
