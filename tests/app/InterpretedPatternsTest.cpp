// Regular expressions are interpreted unless the environment chooses otherwise. Qt reads that choice once per
// process, so each case runs in a process of its own.

#include "app/InterpretedPatterns.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace vigilex;

namespace {

constexpr char setting[] = "QT_ENABLE_REGEXP_JIT";

// Machine code compiled at run time lives in anonymous executable memory (not a file, not the kernel's pages).
bool compiledCodeMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return true;
    }
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 5 && fields[1].contains('x')) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(InterpretedPatterns, AreInterpretedUnlessTheEnvironmentChoosesAndTheEnvironmentIsLeftAsItWas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char *chosen; // QT_ENABLE_REGEXP_JIT before the call; null: not set
        bool compiled;
    };
    for (const Case &check : {Case{nullptr, false}, Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(check.chosen != nullptr ? check.chosen : "not set");
        EXPECT_EXIT(
            {
                if (check.chosen != nullptr) {
                    qputenv(setting, check.chosen);
                } else {
                    qunsetenv(setting);
                }
                interpretRegularExpressions();
                const QRegularExpression build(QStringLiteral("(?:b|build)\\s*([0-9]+)"));
                const bool matched =
                    build.match(QStringLiteral("Build 42 build 17")).captured(1) == QStringLiteral("17");
                const bool kept =
                    check.chosen != nullptr ? qgetenv(setting) == check.chosen : !qEnvironmentVariableIsSet(setting);
                const bool compiled = compiledCodeMapped();
                std::fprintf(stderr, "matched %d, environment kept %d, compiled code %d\n", matched, kept, compiled);
                std::_Exit(matched && kept && compiled == check.compiled ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
