/*
 * Checks how JournalLogReader builds its journalctl arguments and handles the tool's output.
 * showArguments always starts from the same base arguments and adds an identifier match. Listed
 * executables are joined to that match only when an identifier is given. matchingExecutables
 * filters a field listing down to distinct paths containing a given part. readRecentLogs is run
 * against the real tool when present, against a missing path, and against a script that prints 2
 * MiB, to check start errors and that only a tail cut at a line start is kept.
 */
#include "platform/linux/JournalLogReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// Shared by every log run: the last five minutes, no pager, no informational lines, and ISO
// timestamps.
const QStringList kBase{QStringLiteral("--since=-5min"), QStringLiteral("--no-pager"), QStringLiteral("--quiet"),
                        QStringLiteral("-o"), QStringLiteral("short-iso")};

TEST(JournalLogReaderTest, TheLogRunMatchesTheIdentifierOrTheListedExecutables)
{
    struct Case
    {
        const char *name;
        std::optional<QString> identifier;
        QStringList executables;
        QStringList extra;
    };
    const Case cases[] = {
        {"everything", std::nullopt, {}, {}},
        {"everything, executables ignored", std::nullopt, {QStringLiteral("/opt/x")}, {}},
        {"an identifier",
         QStringLiteral("com.example.Viewer"),
         {},
         {QStringLiteral("SYSLOG_IDENTIFIER=com.example.Viewer")}},
        {"an identifier and executables",
         QStringLiteral("com.example.Viewer"),
         {QStringLiteral("/opt/Viewer"), QStringLiteral("/usr/bin/Viewer Tool")},
         {QStringLiteral("SYSLOG_IDENTIFIER=com.example.Viewer"), QStringLiteral("+"),
          QStringLiteral("_EXE=/opt/Viewer"), QStringLiteral("_EXE=/usr/bin/Viewer Tool")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JournalLogReader::showArguments(c.identifier, c.executables), kBase + c.extra);
    }
    EXPECT_EQ(JournalLogReader::executableListArguments(),
              (QStringList{QStringLiteral("--no-pager"), QStringLiteral("--quiet"), QStringLiteral("--field=_EXE")}));
}

TEST(JournalLogReaderTest, ExecutablesAreTheListedPathsContainingThePartOnce)
{
    // The listing includes a duplicate path, an empty line and the lower-case "/usr/bin/viewer".
    // The expected result keeps the duplicate once and drops the lower-case path.
    const QByteArray listing = "/opt/Viewer.app/Contents/MacOS/Viewer\n/usr/bin/viewer\n\n/usr/libexec/ViewerHelper\n"
                               "/opt/Viewer.app/Contents/MacOS/Viewer\n/usr/bin/bash";
    EXPECT_EQ(JournalLogReader::matchingExecutables(listing, QStringLiteral("Viewer")),
              (QStringList{QStringLiteral("/opt/Viewer.app/Contents/MacOS/Viewer"),
                           QStringLiteral("/usr/libexec/ViewerHelper")}));
    // An empty part matches nothing instead of matching every path.
    EXPECT_TRUE(JournalLogReader::matchingExecutables(listing, QString()).isEmpty());
    EXPECT_TRUE(JournalLogReader::matchingExecutables(QByteArray(), QStringLiteral("Viewer")).isEmpty());
}

TEST(JournalLogReaderTest, TheRealToolRunsAndAMissingOneIsAStartError)
{
    // Runs only on systems that have the real tool; a name that matches nothing should still start
    // and finish in time.
    if (QFileInfo(QStringLiteral("/usr/bin/journalctl")).isExecutable()) {
        const RecentLogsOutput output =
            JournalLogReader().readRecentLogs(QStringLiteral("com.example.NoSuchApp"), QStringLiteral("NoSuchApp"));
        EXPECT_FALSE(output.startError);
        EXPECT_FALSE(output.timedOut);
    }
    QTemporaryDir folder;
    const RecentLogsOutput missing =
        JournalLogReader({folder.filePath(QStringLiteral("journalctl")), 5s}).readRecentLogs(std::nullopt, {});
    ASSERT_TRUE(missing.startError);
    EXPECT_FALSE(missing.startError->isEmpty());
    EXPECT_TRUE(missing.output.isEmpty());
}

TEST(JournalLogReaderTest, OfALongOutputTheLastMebibyteIsKeptFromALineStart)
{
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("journalctl"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2 MiB of 64-byte lines, numbered.
    file.write("#!/bin/sh\nawk 'BEGIN { for (i = 0; i < 32768; i++) printf \"%063d\\n\", i }'\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const RecentLogsOutput output = JournalLogReader({script, 20s}).readRecentLogs(std::nullopt, {});
    EXPECT_LE(output.output.size(), JournalLogReader::kOutputTailBytes);
    // 32768 lines of 64 bytes make 2,097,152 bytes. A size divisible by 64 shows that the kept
    // tail begins at a line start.
    EXPECT_EQ(output.output.size() % 64, 0);
    // The last line, 32767 padded to 63 digits plus a newline, must be the end of what is kept.
    EXPECT_TRUE(output.output.endsWith(QByteArray::number(32767).rightJustified(63, '0') + '\n'));
    EXPECT_EQ(output.output.size(), JournalLogReader::kOutputTailBytes); // 16384 whole lines
}

} // namespace
} // namespace vigilex
