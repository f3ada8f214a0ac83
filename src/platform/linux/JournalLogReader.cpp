/*
 * Reads the last five minutes of the journal by running journalctl as a child process, with one
 * deadline shared by all runs. For one application with an executable part, a first run lists the
 * journal's _EXE values, matchingExecutables keeps those containing the part, and a second run
 * shows entries matching the identifier or any of those paths; otherwise one run is made. A first
 * run that could not start ends the read with its error, and one that timed out leaves no time for
 * the second.
 */
#include "platform/linux/JournalLogReader.h"

#include "platform/linux/ChildProcess.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace vigilex {

namespace {

// Runs `program` with `arguments` until it ends or `deadline` passes, and answers its standard output.
RecentLogsOutput run(const QString &program, const QStringList &arguments, const QDeadlineTimer &deadline)
{
    ChildRun child;
    child.program = program;
    child.arguments = arguments;
    // At least 1 ms, so an expired deadline, whose remaining time is 0, still gives runChild a
    // positive limit.
    child.timeLimit = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1));
    child.keepOutput = true;
    child.outputTail = JournalLogReader::kOutputTailBytes;
    ChildResult result = runChild(child);
    if (result.end == ChildResult::End::NotStarted) {
        // Output stays empty and timedOut false; the start error is the only answer.
        return RecentLogsOutput{{}, result.startError, false};
    }
    // A timed-out run still answers what it wrote so far; a crash or a non-zero exit is passed on
    // like a success.
    return RecentLogsOutput{std::move(result.output), std::nullopt, result.end == ChildResult::End::TimedOut};
}

} // namespace

JournalLogReader::JournalLogReader() : JournalLogReader(Options{}) {}

JournalLogReader::JournalLogReader(Options options) : m_options(std::move(options)) {}

QStringList JournalLogReader::showArguments(const std::optional<QString> &identifier, const QStringList &executables)
{
    QStringList arguments{QStringLiteral("--since=-5min"), QStringLiteral("--no-pager"), QStringLiteral("--quiet"),
                          QStringLiteral("-o"), QStringLiteral("short-iso")};
    if (!identifier) {
        return arguments;
    }
    // Example: identifier "agent" and paths /usr/bin/a and /opt/b give SYSLOG_IDENTIFIER=agent +
    // _EXE=/usr/bin/a _EXE=/opt/b, i.e. entries of the identifier or of either path.
    arguments << QStringLiteral("SYSLOG_IDENTIFIER=") + *identifier;
    if (!executables.isEmpty()) {
        // Matches after "+" form a second alternative; matches of one field within it are alternatives too.
        arguments << QStringLiteral("+");
        for (const QString &path : executables) {
            arguments << QStringLiteral("_EXE=") + path;
        }
    }
    return arguments;
}

QStringList JournalLogReader::executableListArguments()
{
    return {QStringLiteral("--no-pager"), QStringLiteral("--quiet"), QStringLiteral("--field=_EXE")};
}

QStringList JournalLogReader::matchingExecutables(const QByteArray &listing, const QString &part)
{
    QStringList paths;
    if (part.isEmpty()) {
        return paths;
    }
    for (const QByteArray &line : listing.split('\n')) {
        const QString path = QString::fromUtf8(line);
        // Empty lines, such as the one after a final newline, are skipped; a repeated path keeps
        // its first place.
        if (!path.isEmpty() && path.contains(part, Qt::CaseSensitive) && !paths.contains(path)) {
            paths << path;
        }
    }
    return paths;
}

RecentLogsOutput JournalLogReader::readRecentLogs(const std::optional<QString> &identifier,
                                                  const QString &executablePart)
{
    const QDeadlineTimer deadline(m_options.timeLimit);
    QStringList executables;
    // The listing is only needed when matching by identifier with an executable part; without an
    // identifier showArguments ignores the executables.
    if (identifier && !executablePart.isEmpty()) {
        RecentLogsOutput listing = run(m_options.program, executableListArguments(), deadline);
        if (listing.startError) {
            return listing;
        }
        executables = matchingExecutables(listing.output, executablePart);
        // The shared deadline is spent, so no show run is made and the answer carries no output.
        if (listing.timedOut) {
            // No time left for the log itself.
            return RecentLogsOutput{{}, std::nullopt, true};
        }
    }
    return run(m_options.program, showArguments(identifier, executables), deadline);
}

} // namespace vigilex
