/*
 * Tests AppLog's routing of log entries. SetUp installs a sink that records each entry, so tests
 * can check subsystem, category, level and message without touching the system log. TearDown
 * clears the sink and restores the bundle identifier, because both are process-wide and would leak
 * into other tests.
 */
#include "core/AppLog.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vigilex;

namespace {

struct Entry
{
    QString subsystem;
    QString category;
    LogLevel level;
    QString message;
};

class AppLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedIdentifier = AppLog::bundleIdentifier();
        AppLog::setSinkForTesting(
            [this](const QString &subsystem, const QString &category, LogLevel level, const QString &message) {
                entries.push_back({subsystem, category, level, message});
            });
    }
    void TearDown() override
    {
        AppLog::setSinkForTesting({});
        AppLog::setBundleIdentifier(savedIdentifier);
    }

    QString savedIdentifier;
    std::vector<Entry> entries;
};

} // namespace

TEST_F(AppLogTest, EntriesCarrySubsystemCategoryLevelAndTheLiteralMessage)
{
    AppLog::setBundleIdentifier(QStringLiteral("com.example.dev"));
    // The format specifiers are passed through untouched, so the message is never treated as a
    // format string.
    logInfo(QStringLiteral("100% done %s %n %{public}s"), QStringLiteral("update"));
    logError(QStringLiteral("failed"), QStringLiteral("fleet"));
    // The helpers take the message first and the category second; log adds the level explicitly.
    AppLog::log(QStringLiteral("x"), QStringLiteral("alerts"), LogLevel::Info);

    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].subsystem, QStringLiteral("com.example.dev"));
    EXPECT_EQ(entries[0].category, QStringLiteral("update"));
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].message, QStringLiteral("100% done %s %n %{public}s"));
    EXPECT_EQ(entries[1].level, LogLevel::Error);
    EXPECT_EQ(entries[1].category, QStringLiteral("fleet"));
    EXPECT_EQ(entries[2].category, QStringLiteral("alerts"));
}

TEST_F(AppLogTest, WithoutABundleIdentifierTheSubsystemIsTheFixedName)
{
    // An empty identifier makes the subsystem fall back to the fixed name.
    AppLog::setBundleIdentifier(QString());
    EXPECT_EQ(AppLog::subsystem(), QStringLiteral("com.morvane.QuavVigilex"));
    logInfo(QStringLiteral("m"), QStringLiteral("general"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, QStringLiteral("com.morvane.QuavVigilex"));
}

TEST_F(AppLogTest, WithoutASinkTheSystemLogIsWrittenWithoutFailing)
{
    // With the sink cleared, entries go to the system log, so the recorded list stays empty.
    AppLog::setSinkForTesting({});
    // Whether or not a journal runs on this machine, logging returns normally.
    logInfo(QStringLiteral("%s%s%s%n"), QStringLiteral("general"));
    logError(QString(), QString());
    EXPECT_TRUE(entries.empty());
}
