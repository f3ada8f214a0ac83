#pragma once

#include "platform/RecentLogs.h"

#include <QStringList>

#include <chrono>

namespace vigilex {

// The recent system log through journalctl.
//
// All entries: journalctl --since=-5min --no-pager --quiet -o short-iso
// One application: the same with the journal matches "SYSLOG_IDENTIFIER=<identifier>" (the field the
// program's own log writes its subsystem to) or, after "+", "_EXE=<path>" for every executable path the
// journal knows ("journalctl --no-pager --quiet --field=_EXE") that contains the executable part. The
// identifier arrives checked (letters, digits, ".", "_", "-"); the paths come from the journal itself;
// each is one argument of its own.
//
// Without read access to the system journal (a user outside the "systemd-journal" group) journalctl shows
// the user's own journal, which is then what is collected.
//
// Standard error goes to /dev/null, so a tool that writes much there never blocks. Both runs share one
// time limit (20 seconds unless told otherwise); a tool still running then is killed and what it wrote so
// far is kept. Of a long output only the last kOutputTailBytes bytes are kept, cut at a line start.
class JournalLogReader final : public RecentLogReader
{
public:
    static constexpr qsizetype kOutputTailBytes = 1024 * 1024;

    struct Options
    {
        QString program = QStringLiteral("/usr/bin/journalctl");
        std::chrono::milliseconds timeLimit = std::chrono::seconds(20);
    };

    JournalLogReader();
    explicit JournalLogReader(Options options);

    RecentLogsOutput readRecentLogs(const std::optional<QString> &identifier, const QString &executablePart) override;

    // The arguments of the log run: for all entries without an identifier, else the matches for it and
    // for each of `executables`.
    static QStringList showArguments(const std::optional<QString> &identifier, const QStringList &executables);
    // The arguments that list the executable paths of the journal.
    static QStringList executableListArguments();
    // The lines of `listing` (one path a line) that contain `part`, in order, each once; none for an
    // empty part.
    static QStringList matchingExecutables(const QByteArray &listing, const QString &part);

private:
    Options m_options;
};

} // namespace vigilex
