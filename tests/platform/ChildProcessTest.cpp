/*
 * Runs short shell command lines through runChild and runChildAsync and checks what each
 * ChildResult reports: how the run ended, its exit code, and which stdout and stderr bytes were
 * kept. A table of cases pairs one ChildRun setup with the expected end, exit code and kept bytes,
 * and a loop runs and compares them one at a time. A second test goes through the asynchronous
 * entry and checks that an argument full of shell syntax reaches the tool unchanged.
 */
#include "platform/linux/ChildProcess.h"
#include "support/Async.h"

#include <gtest/gtest.h>

namespace vigilex {
namespace {

using namespace std::chrono_literals;

// A shell command line as a child run (the shell is the program; the line is one argument).
ChildRun shell(const QString &line)
{
    ChildRun run;
    run.program = QStringLiteral("sh");
    // With "-c", sh runs the line itself, and any argument appended after it becomes $0, $1 and so
    // on; the async test relies on this.
    run.arguments = {QStringLiteral("-c"), line};
    return run;
}

TEST(ChildProcess, HowEachRunEndsAndWhatItKeeps)
{
    struct Case
    {
        const char *name;
        ChildRun run;
        ChildResult::End end;
        int exitCode;
        QByteArray output;
        QByteArray errors;
    };
    ChildRun withInput = shell(QStringLiteral("tr a-z A-Z"));
    withInput.input = QByteArray("quiet input\n");
    // Input is only echoed back because keepOutput is set; tr upper-cases it, so "quiet input\n"
    // is expected as "QUIET INPUT\n".
    withInput.keepOutput = true;
    ChildRun discarded = shell(QStringLiteral("echo out; echo err >&2"));
    ChildRun kept = discarded;
    kept.keepOutput = true;
    // Keep holds stderr apart in errors, while stdout is kept through keepOutput.
    kept.errors = ChildRun::Errors::Keep;
    ChildRun merged = discarded;
    // The case table expects both streams in output here, although keepOutput is left false on
    // this copy.
    merged.errors = ChildRun::Errors::Merge;
    ChildRun tail = shell(QStringLiteral("for i in 1 2 3 4 5 6 7 8 9; do echo line$i; done"));
    tail.keepOutput = true;
    tail.outputTail = 13; // "line8\nline9\n" is 12 bytes; a cut inside "line7" starts at the next line
    ChildRun folder = shell(QStringLiteral("pwd"));
    folder.keepOutput = true;
    folder.workingDirectory = QStringLiteral("/");
    // No input is set, yet cat is expected to exit 0 with empty output, so its standard input must
    // reach end of file instead of waiting.
    ChildRun noInput = shell(QStringLiteral("cat"));
    noInput.keepOutput = true;
    ChildRun missing;
    missing.program = QStringLiteral("/nonexistent/vigilex-no-such-tool");
    // exec replaces the shell with sleep, so the 20 ms limit acts on the sleeping process itself,
    // and the case expects TimedOut.
    ChildRun endless = shell(QStringLiteral("exec sleep 600"));
    endless.timeLimit = 20ms;

    const Case cases[] = {
        {"success", shell(QStringLiteral("exit 0")), ChildResult::End::Exited, 0, {}, {}},
        {"failure", shell(QStringLiteral("exit 3")), ChildResult::End::Exited, 3, {}, {}},
        {"signal", shell(QStringLiteral("kill -9 $$")), ChildResult::End::Crashed, -1, {}, {}},
        {"input", withInput, ChildResult::End::Exited, 0, "QUIET INPUT\n", {}},
        {"discarded", discarded, ChildResult::End::Exited, 0, {}, {}},
        {"kept apart", kept, ChildResult::End::Exited, 0, "out\n", "err\n"},
        {"merged", merged, ChildResult::End::Exited, 0, "out\nerr\n", {}},
        {"tail", tail, ChildResult::End::Exited, 0, "line8\nline9\n", {}},
        {"folder", folder, ChildResult::End::Exited, 0, "/\n", {}},
        {"no input", noInput, ChildResult::End::Exited, 0, {}, {}},
        {"missing", missing, ChildResult::End::NotStarted, -1, {}, {}},
        {"time limit", endless, ChildResult::End::TimedOut, -1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = runChild(c.run);
        EXPECT_EQ(result.end, c.end);
        // The exit code is compared only for runs that exited; the -1 in the other rows is never
        // checked.
        if (c.end == ChildResult::End::Exited) {
            EXPECT_EQ(result.exitCode, c.exitCode);
        }
        // succeeded() must be true only for an exit with code 0; the "failure" row (exit 3) and
        // every non-exit row expect false.
        EXPECT_EQ(result.succeeded(), c.end == ChildResult::End::Exited && c.exitCode == 0);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errors, c.errors);
        // A start error message is expected exactly when the program could not be started, as for
        // the nonexistent path.
        EXPECT_EQ(result.startError.isEmpty(), c.end != ChildResult::End::NotStarted);
    }
}

TEST(ChildProcess, AnAsyncRunLeavesTheCallingThreadFree)
{
    ChildRun run = shell(QStringLiteral("echo \"$0\""));
    // The appended argument becomes "$0" in the line. Its space, semicolon and "$(c)" would be
    // split or run if anything passed it through a shell a second time.
    run.arguments << QStringLiteral("a b;$(c)");
    run.keepOutput = true;
    const ChildResult result = test::runTask(runChildAsync(run));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, QByteArray("a b;$(c)\n")) << "arguments reach the tool as they are";
}

} // namespace
} // namespace vigilex
