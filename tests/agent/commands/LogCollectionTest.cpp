// "collect_logs" with journalctl stand-ins: scripts that record their arguments and print what a test
// needs (the test machine has no journal of its own to read).

#include "CommandTestSupport.h"

#include <QFileInfo>

namespace vigilex {
namespace {

using namespace std::chrono_literals;
using Params = QMap<QString, QString>;

// Adds a journal script that records each run's arguments and prints canned output, plus a reader
// for that record.
class LogCollectionTest : public test::CommandTest
{
protected:
    // A journalctl that appends each run's arguments (one a line, then "--") to a file of its own, answers
    // the executable listing with `listing` and a log run with `log`.
    void useRecordingJournal(const QByteArray &listing, const QByteArray &log)
    {
        argsFile = home.file(QStringLiteral("journal-args"));
        // Each argument goes on its own line, followed by "--". Any run whose arguments include
        // --field=_EXE prints the listing; every other run prints the log. Both are placed inside
        // a printf format, so the "\\n" written in a test's C++ source becomes a newline.
        const QByteArray script = "printf '%s\\n' \"$@\" -- >> '" + argsFile.toUtf8() + "'\n" +
                                  "case \"$*\" in *--field=_EXE*) printf '" + listing + "'; exit 0;; esac\n" +
                                  "printf '" + log + "'\n";
        // This script becomes the log reader's program, with the default 20-second limit.
        useJournalScript(test::writeScript(home.file(QStringLiteral("journalctl-recording")), script));
    }

    // The recorded runs, each its argument list.
    QList<QStringList> runs() const
    {
        QFile file(argsFile);
        QList<QStringList> found;
        // No file means the script never ran, so there are no runs.
        if (!file.open(QIODevice::ReadOnly)) {
            return found;
        }
        QStringList current;
        // Each "--" closes one run; empty lines are skipped.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line == "--") {
                found << current;
                current.clear();
            } else if (!line.isEmpty()) {
                current << QString::fromUtf8(line);
            }
        }
        return found;
    }

    // bundle_id is sent only when given: std::nullopt collects the whole log, while an empty
    // string is sent as an empty bundle_id and refused.
    CommandResult collect(const std::optional<QString> &bundleId)
    {
        Params params;
        if (bundleId) {
            params.insert(QStringLiteral("bundle_id"), *bundleId);
        }
        // Dispatched directly as command 1, with no poll pass.
        return dispatch(QStringLiteral("collect_logs"), params);
    }

    QString argsFile;
};

TEST_F(LogCollectionTest, AnAppsLogsAreItsIdentifiersAndThoseOfExecutablesNamedLikeIt)
{
    // The listing includes a repeated path, bash, a lower-case "viewer" and ViewerHelper. Only the
    // "Viewer" paths with a capital V are matched, and the repeated one appears once.
    useRecordingJournal("/opt/Viewer.app/Contents/MacOS/Viewer\\n/usr/bin/bash\\n/opt/viewer-lower\\n"
                        "/usr/libexec/ViewerHelper\\n/opt/Viewer.app/Contents/MacOS/Viewer\\n",
                        "2026-03-02T09:00:01+0000 kiosk Viewer[9]: opened\\n");

    const QString text = QStringLiteral("2026-03-02T09:00:01+0000 kiosk Viewer[9]: opened\n");
    EXPECT_EQ(collect(QStringLiteral("com.example.Viewer")),
              (CommandResult{true, QStringLiteral("Collected %1 bytes of logs").arg(text.size())}));
    // First the executable listing, then one log query. It matches the identifier, then "+"
    // (journalctl's OR), then each matched executable.
    EXPECT_EQ(runs(), (QList<QStringList>{
                          {QStringLiteral("--no-pager"), QStringLiteral("--quiet"), QStringLiteral("--field=_EXE")},
                          {QStringLiteral("--since=-5min"), QStringLiteral("--no-pager"), QStringLiteral("--quiet"),
                           QStringLiteral("-o"), QStringLiteral("short-iso"),
                           QStringLiteral("SYSLOG_IDENTIFIER=com.example.Viewer"), QStringLiteral("+"),
                           QStringLiteral("_EXE=/opt/Viewer.app/Contents/MacOS/Viewer"),
                           QStringLiteral("_EXE=/usr/libexec/ViewerHelper")},
                      }));
    const auto uploads = bodies(QStringLiteral("device_logs"));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].value(QStringLiteral("bundle_id")).toString(), QStringLiteral("com.example.Viewer"));
    EXPECT_EQ(uploads[0].value(QStringLiteral("log_text")).toString(), text);
}

// Without a bundle_id there is no listing run and no match terms, and the upload is filed under
// "system".
TEST_F(LogCollectionTest, WithoutAnIdentifierTheWholeLogIsCollectedUnderSystem)
{
    // The log "line\n" is 5 bytes.
    useRecordingJournal("", "line\\n");
    EXPECT_EQ(collect(std::nullopt), (CommandResult{true, QStringLiteral("Collected 5 bytes of logs")}));
    EXPECT_EQ(runs(),
              (QList<QStringList>{{QStringLiteral("--since=-5min"), QStringLiteral("--no-pager"),
                                   QStringLiteral("--quiet"), QStringLiteral("-o"), QStringLiteral("short-iso")}}));
    ASSERT_EQ(bodies(QStringLiteral("device_logs")).size(), 1u);
    EXPECT_EQ(bodies(QStringLiteral("device_logs"))[0].value(QStringLiteral("bundle_id")).toString(),
              QStringLiteral("system"));

    // An identifier ending in "." has no executable part: only the identifier is matched.
    collect(QStringLiteral("com.example."));
    // With nothing after the last ".", only SYSLOG_IDENTIFIER is passed.
    EXPECT_EQ(runs().last(), (QStringList{QStringLiteral("--since=-5min"), QStringLiteral("--no-pager"),
                                          QStringLiteral("--quiet"), QStringLiteral("-o"), QStringLiteral("short-iso"),
                                          QStringLiteral("SYSLOG_IDENTIFIER=com.example.")}));
}

TEST_F(LogCollectionTest, AnIdentifierOutsideItsCharactersIsRefusedBeforeAnythingRuns)
{
    useRecordingJournal("", "line\\n");
    // Rejected identifiers: one with a space, a slash, a quote, an empty one, one with a trailing
    // newline, one with a non-ASCII letter and one that looks like an option.
    for (const QString &id :
         {QStringLiteral("com.example Viewer"), QStringLiteral("com/example"), QStringLiteral("com.example'Viewer"),
          QStringLiteral(""), QStringLiteral("com.example.Viewer\n"), QStringLiteral("caf\u00e9"),
          QStringLiteral("--since=-1y")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(collect(id), (CommandResult{false, QStringLiteral("Invalid bundle_id")}));
    }
    // Refused before journalctl runs, and nothing is uploaded.
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_TRUE(bodies(QStringLiteral("device_logs")).empty());
}

TEST_F(LogCollectionTest, QuietOutputIsNoLogsAndNothingIsUploaded)
{
    // Empty output answers "No logs found" and uploads nothing.
    useRecordingJournal("", "");
    EXPECT_EQ(collect(QStringLiteral("com.example.Quiet")), (CommandResult{true, QStringLiteral("No logs found")}));
    EXPECT_TRUE(bodies(QStringLiteral("device_logs")).empty());
}

// logText keeps at most the last 50,000 UTF-16 units and answers an empty string for bytes that
// are not valid UTF-8.
TEST(LogTextTest, TheNewestFiftyThousandCharactersOfValidUtf8AreKept)
{
    struct Case
    {
        const char *name;
        QByteArray output;
        QString text;
    };
    const QString exact(50'000, QLatin1Char('a'));
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\xB7"); // one character, two UTF-16 units
    // "A cut through a pair": one pair (2 units) plus 49,999 units makes 50,001 units. Keeping the
    // last 50,000 starts on the pair's second half, which is dropped, leaving 49,999 units.
    const Case cases[] = {
        {"exactly 50,000", exact.toUtf8(), exact},
        {"one more: the first is dropped", ("b" + exact).toUtf8(), exact},
        {"much more", QByteArray(70'000, 'x') + exact.toUtf8(), exact},
        {"a cut through a pair drops its half", (pair + QString(49'999, QLatin1Char('a'))).toUtf8(),
         QString(49'999, QLatin1Char('a'))},
        {"not UTF-8", QByteArray("ok\xff\xfe lines\n"), QString()},
        {"empty", QByteArray(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandPoller::logText(c.output), c.text);
    }
}

TEST_F(LogCollectionTest, LongOutputIsUploadedAsItsNewestFiftyThousandCharacters)
{
    // 60,000 characters in lines of 10: the upload is the last 5,000 lines.
    useJournalScript(test::writeScript(home.file(QStringLiteral("journalctl-long")),
                                       "i=0\nwhile [ $i -lt 6000 ]; do printf '%09d\\n' $i; i=$((i+1)); done\n"));
    // The output is all ASCII, so 50,000 characters are also 50,000 bytes.
    EXPECT_EQ(collect(std::nullopt), (CommandResult{true, QStringLiteral("Collected 50000 bytes of logs")}));
    const QString text = bodies(QStringLiteral("device_logs"))[0].value(QStringLiteral("log_text")).toString();
    EXPECT_EQ(text.size(), 50'000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("000001000\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("000005999\n")));
}

TEST_F(LogCollectionTest, AToolFloodingStandardErrorDoesNotHoldTheCollection)
{
    // Far more than a pipe holds, before anything on standard output.
    useJournalScript(test::writeScript(home.file(QStringLiteral("journalctl-noisy")),
                                       "head -c 8000000 /dev/zero | tr '\\000' 'e' >&2\necho done\n"));
    // Only standard output is kept: "done\n" is 5 bytes.
    EXPECT_EQ(collect(std::nullopt), (CommandResult{true, QStringLiteral("Collected 5 bytes of logs")}));
    EXPECT_EQ(bodies(QStringLiteral("device_logs"))[0].value(QStringLiteral("log_text")).toString(),
              QStringLiteral("done\n"));
}

TEST_F(LogCollectionTest, AToolPastItsTimeLimitIsStoppedAndWhatItWroteIsUsed)
{
    // exec replaces the shell with sleep, so stopping the process at the 1-second limit stops the
    // sleep.
    useJournalScript(test::writeScript(home.file(QStringLiteral("journalctl-stuck")), "echo partial\nexec sleep 60\n"),
                     1s);
    // "partial\n", written before the limit, is 8 bytes and is uploaded.
    EXPECT_EQ(collect(std::nullopt), (CommandResult{true, QStringLiteral("Collected 8 bytes of logs")}));
    EXPECT_EQ(bodies(QStringLiteral("device_logs"))[0].value(QStringLiteral("log_text")).toString(),
              QStringLiteral("partial\n"));
    EXPECT_EQ(log.count(QStringLiteral("Log collection stopped at its time limit; the output until then is used")), 1);
}

TEST_F(LogCollectionTest, AToolThatCannotStartIsReportedInPlaceOfTheLog)
{
    // No program exists at this path.
    useJournalScript(home.file(QStringLiteral("no-such-journalctl")));
    const CommandResult result = collect(QStringLiteral("com.example.Viewer"));
    EXPECT_TRUE(result.success);
    const QString text = bodies(QStringLiteral("device_logs"))[0].value(QStringLiteral("log_text")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to collect logs: "))) << text.toStdString();
    // The message counts the UTF-8 bytes of the error text that was uploaded in place of the log.
    EXPECT_EQ(result.message, QStringLiteral("Collected %1 bytes of logs").arg(text.toUtf8().size()));
}

TEST_F(LogCollectionTest, AnUnreachableServerStillAnswersSuccessAndLogsTheFailure)
{
    useRecordingJournal("", "line\\n");
    // Stopped after setup, so the upload fails while journalctl still runs.
    server.stop();
    EXPECT_EQ(collect(std::nullopt), (CommandResult{true, QStringLiteral("Collected 5 bytes of logs")}));
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Log submission failed: ")), 1);
}

} // namespace
} // namespace vigilex
