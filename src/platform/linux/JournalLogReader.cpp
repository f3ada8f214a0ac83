#include "platform/linux/JournalLogReader.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace vigilex {

namespace {

// How long one wait for output may last before the deadline is looked at again.
constexpr int kWaitSliceMs = 500;
// How long a killed tool is given to go.
constexpr int kReapMs = 2000;

// Keeps at most `limit` bytes of the end of `buffer`, starting after a line break when something was cut
// (so the text starts with a whole line, and never inside a UTF-8 sequence).
void keepTail(QByteArray &buffer, qsizetype limit)
{
    if (buffer.size() <= limit) {
        return;
    }
    qsizetype start = buffer.size() - limit;
    const qsizetype lineBreak = buffer.indexOf('\n', start - 1);
    start = lineBreak < 0 ? buffer.size() : lineBreak + 1;
    buffer.remove(0, start);
}

// Runs `program` with `arguments` until it ends or `deadline` passes, and answers its standard output.
RecentLogsOutput run(const QString &program, const QStringList &arguments, const QDeadlineTimer &deadline)
{
    RecentLogsOutput result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
        result.startError = process.errorString();
        process.kill();
        process.waitForFinished(kReapMs);
        return result;
    }
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            result.timedOut = true;
            process.kill();
            process.waitForFinished(kReapMs);
            break;
        }
        const int slice = static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kWaitSliceMs));
        process.waitForReadyRead(slice);
        result.output += process.readAllStandardOutput();
        keepTail(result.output, JournalLogReader::kOutputTailBytes);
    }
    result.output += process.readAllStandardOutput();
    keepTail(result.output, JournalLogReader::kOutputTailBytes);
    return result;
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
    if (identifier && !executablePart.isEmpty()) {
        RecentLogsOutput listing = run(m_options.program, executableListArguments(), deadline);
        if (listing.startError) {
            return listing;
        }
        executables = matchingExecutables(listing.output, executablePart);
        if (listing.timedOut) {
            // No time left for the log itself.
            return RecentLogsOutput{{}, std::nullopt, true};
        }
    }
    return run(m_options.program, showArguments(identifier, executables), deadline);
}

} // namespace vigilex
