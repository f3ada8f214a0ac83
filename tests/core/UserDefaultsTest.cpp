/*
 * Tests UserDefaults, a key/value store kept in a JSON file under the per-test home folder that
 * test::HomeTest provides. Each test opens stores on that path, changes them through set and
 * remove, and then checks two things: what the typed getters return, and what reached disk, read
 * back through a second store or the raw file. The cases cover typed values surviving a reload,
 * registered defaults that stay in memory, deferred writes with Write::later, the changed signal,
 * an unreadable file moved aside with one logged error, a failed write, and integer conversion.
 */
#include "core/UserDefaults.h"
#include "core/AppPaths.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vigilex;

// Empty fixture; each test takes its file paths from the inherited home member, so every test
// starts on its own folder.
class UserDefaultsTest : public test::HomeTest
{
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReload)
{
    const QString path = home.file(QStringLiteral("d.json"));
    {
        // This store is destroyed at the end of the inner scope, before the second store below
        // opens the same path, so every read after it comes from the file and not from this
        // object's memory.
        UserDefaults d(path);
        d.set(QStringLiteral("b"), true);
        // One shifted left by 60 needs more than 32 bits, so the check after reload needs
        // integerValue to hand back the full 64-bit value.
        d.set(QStringLiteral("i"), qint64(1) << 60);
        d.set(QStringLiteral("x"), 2.5);
        d.set(QStringLiteral("s"), QStringLiteral("text"));
        // The explicit length 6 keeps the leading zero byte, which a plain char-pointer
        // constructor would take as the end of the text.
        d.set(QStringLiteral("data"), QByteArray("\x00\x01json", 6));
        d.set(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        d.set(QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), 1}});
    }
    UserDefaults d(path);
    EXPECT_TRUE(d.boolValue(QStringLiteral("b")));
    EXPECT_EQ(d.integerValue(QStringLiteral("i")), qint64(1) << 60);
    EXPECT_DOUBLE_EQ(d.doubleValue(QStringLiteral("x")), 2.5);
    EXPECT_EQ(d.stringValue(QStringLiteral("s")), QStringLiteral("text"));
    EXPECT_EQ(d.dataValue(QStringLiteral("data")), QByteArray("\x00\x01json", 6));
    // The getters do not convert between kinds: stored text is not returned as data, and stored
    // data is not returned as text; both give an empty optional.
    EXPECT_FALSE(d.dataValue(QStringLiteral("s")).has_value());
    EXPECT_FALSE(d.stringValue(QStringLiteral("data")).has_value());
    EXPECT_EQ(d.stringArray(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // dictionaryValue returns an optional, dereferenced here with ->, so this line relies on the
    // map having survived the reload.
    EXPECT_EQ(d.dictionaryValue(QStringLiteral("map"))->value(QStringLiteral("k")).toLongLong(), 1);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreSeenButNeverWritten)
{
    const QString path = home.file(QStringLiteral("d.json"));
    UserDefaults d(path);
    // Registered defaults are fallbacks for the getters only: contains ignores them, and the file
    // read below shows a save leaves them out.
    d.registerDefaults({{QStringLiteral("fleetReportingEnabled"), true}});
    EXPECT_TRUE(d.boolValue(QStringLiteral("fleetReportingEnabled")));
    EXPECT_FALSE(d.contains(QStringLiteral("fleetReportingEnabled")));
    // A durable write of an unrelated key saves the file, so the raw read that follows shows
    // exactly what a save includes.
    d.set(QStringLiteral("other"), 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("fleetReportingEnabled"));
    d.set(QStringLiteral("fleetReportingEnabled"), false);
    EXPECT_FALSE(d.boolValue(QStringLiteral("fleetReportingEnabled")));
    d.remove(QStringLiteral("fleetReportingEnabled"));
    // Removing the stored value uncovers the registered default again, so the read returns true
    // even though false was set just before.
    EXPECT_TRUE(d.boolValue(QStringLiteral("fleetReportingEnabled")));
}

// A value written later is read at once, and reaches the file at the next durable write, at flush() and when
// the store ends; the file holds nothing of it before.
TEST_F(UserDefaultsTest, AValueKeptForLaterIsReadAtOnceAndReachesTheFileAtTheNextWriteAFlushOrTheEnd)
{
    const QString path = home.file(QStringLiteral("d.json"));
    // Each check opens a fresh store on the path, so the result shows the file alone; a key
    // missing from the file reads as 0.0.
    const auto inFile = [&path](const QString &key) { return UserDefaults(path).doubleValue(key); };
    const QString key = QStringLiteral("lastSync");
    UserDefaults d(path);
    QSignalSpy changes(&d, &UserDefaults::changed);

    EXPECT_TRUE(d.set(key, 1.0, UserDefaults::Write::later));
    EXPECT_DOUBLE_EQ(d.doubleValue(key), 1.0);
    // The change signal fires when the value is kept in memory, not when it later reaches the
    // file.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(d.hasUnwrittenValues());
    EXPECT_DOUBLE_EQ(inFile(key), 0.0) << "nothing written yet";

    d.set(QStringLiteral("other"), true);
    EXPECT_DOUBLE_EQ(inFile(key), 1.0) << "the next durable write takes it along";
    EXPECT_FALSE(d.hasUnwrittenValues());

    d.set(key, 2.0, UserDefaults::Write::later);
    EXPECT_DOUBLE_EQ(inFile(key), 1.0);
    EXPECT_TRUE(d.flush());
    EXPECT_DOUBLE_EQ(inFile(key), 2.0);
    // With nothing pending, flush still reports success instead of failing.
    EXPECT_TRUE(d.flush()) << "nothing left to write";

    {
        UserDefaults ending(path);
        ending.set(key, 3.0, UserDefaults::Write::later);
        // Two deferred writes to one key keep only the last value, and the destructor of ending
        // writes 4.0 without any flush call.
        ending.set(key, 4.0, UserDefaults::Write::later);
    }
    EXPECT_DOUBLE_EQ(inFile(key), 4.0) << "the store's end writes what it kept";
}

TEST_F(UserDefaultsTest, ChangeSignalFiresOncePerRealChange)
{
    UserDefaults d(home.file(QStringLiteral("d.json")));
    QSignalSpy spy(&d, &UserDefaults::changed);
    d.set(QStringLiteral("k"), 1);
    d.set(QStringLiteral("k"), 1);
    d.set(QStringLiteral("k"), 2);
    d.remove(QStringLiteral("k"));
    d.remove(QStringLiteral("k"));
    // Five calls but three real changes: setting an equal value and removing a missing key emit
    // nothing, and each emission carries the key as its first argument.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("k"));
}

TEST_F(UserDefaultsTest, UndecodableFileIsMovedAsideNotOverwritten)
{
    const QString path = home.writeFile(QStringLiteral("cfg/d.json"), "{not json");
    test::LogCapture log;
    UserDefaults d(path);
    EXPECT_TRUE(d.keys().isEmpty());
    // The moved file's name starts with d.json.corrupt- and ends in a suffix the test does not
    // fix, so it is found by pattern; the store opens with no keys.
    const QStringList aside = QDir(home.file(QStringLiteral("cfg"))).entryList({QStringLiteral("d.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    // The journal tells where the file went.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines.front().message, QStringLiteral("Settings file %1 could not be read; moved aside to %2")
                                             .arg(path, home.file(QStringLiteral("cfg/") + aside.first())));
    EXPECT_EQ(log.lines.front().level, LogLevel::Error);
    EXPECT_EQ(log.lines.front().category, QStringLiteral("settings"));
    QFile f(home.file(QStringLiteral("cfg/") + aside.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{not json"));
}

TEST_F(UserDefaultsTest, FailedWriteIsReported)
{
    // A file where the folder should be: nothing can be written below it.
    home.writeFile(QStringLiteral("blocker"), "x");
    UserDefaults d(home.file(QStringLiteral("blocker/d.json")));
    test::LogCapture log;
    // set returns false when the file cannot be written, lastWriteError keeps a description, and
    // exactly one log line starts with the path and the failure text.
    EXPECT_FALSE(d.set(QStringLiteral("k"), 1));
    EXPECT_FALSE(d.lastWriteError().isEmpty());
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Settings file ") + home.file(QStringLiteral("blocker/d.json")) +
                                    QStringLiteral(" could not be written: ")),
              1);
}

TEST_F(UserDefaultsTest, OutOfRangeNumbersReadAsZero)
{
    UserDefaults d(home.file(QStringLiteral("d.json")));
    d.set(QStringLiteral("huge"), 1e300);
    d.set(QStringLiteral("text"), QStringLiteral("12"));
    // 1e300 cannot fit in a qint64, so integerValue gives 0 rather than a clamped value; the text
    // "12" is parsed as 12, and an absent key gives 0.
    EXPECT_EQ(d.integerValue(QStringLiteral("huge")), 0);
    EXPECT_EQ(d.integerValue(QStringLiteral("text")), 12);
    EXPECT_EQ(d.integerValue(QStringLiteral("absent")), 0);
}
