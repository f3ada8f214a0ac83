/*
 * Tests RecordFile<int> through a helper whose records are decimal text. read() reports Missing,
 * Sound or Damaged and touches nothing on disk. write() and readForUpdate() move a damaged file
 * aside to an n.txt.corrupt-* copy and log the kept name before anything replaces it. A folder
 * standing at the record's path is reported Damaged but is never moved, and a write there fails
 * with a log line; LogCapture collects the lines each case counts.
 */
#include "core/RecordFile.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vigilex {
namespace {

// A record that is a whole number written as decimal text; anything else does not decode.
RecordFile<int> numberFile(const QString &path, QString keptText = RecordFile<int>::defaultKeptText)
{
    // QByteArray::toInt fails on empty or non-numeric bytes, which is what makes both "" and
    // "forty-one" decode to nothing.
    return {path, QStringLiteral("test"),
            [](const QByteArray &bytes) -> std::optional<int> {
                bool ok = false;
                const int value = bytes.toInt(&ok);
                return ok ? std::optional<int>(value) : std::nullopt;
            },
            [](const int &value) { return QByteArray::number(value); }, std::move(keptText)};
}

// Kept copies are found by the pattern n.txt.corrupt-*, so every test names its record file n.txt.
QStringList keptCopies(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("n.txt.corrupt-*")}, QDir::Files);
}

TEST(RecordFile, ADamagedFileIsNeverWrittenOverAndOnlyReadingChangesNothing)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> before; // none: no file
        RecordFileBase::State state;
        std::optional<int> value;
        int keptByWrite; // copies kept aside once 7 has been written
    };
    // An empty file is Damaged rather than Missing: only an absent file is Missing, and only
    // Damaged files get a copy kept on the first write.
    const Case cases[] = {
        {"missing", std::nullopt, RecordFileBase::State::Missing, std::nullopt, 0},
        {"sound", QByteArray("41"), RecordFileBase::State::Sound, 41, 0},
        {"damaged", QByteArray("forty-one"), RecordFileBase::State::Damaged, std::nullopt, 1},
        {"empty", QByteArray(""), RecordFileBase::State::Damaged, std::nullopt, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.txt"));
        if (c.before) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.before);
        }
        const RecordFile<int> record = numberFile(path);
        test::LogCapture log;

        const RecordFile<int>::Read read = record.read();
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.value, c.value);
        // valueOr(-1) must agree with read(), giving -1 for every case without a value.
        EXPECT_EQ(record.valueOr(-1), c.value.value_or(-1));
        EXPECT_TRUE(keptCopies(dir).isEmpty()) << "reading changes nothing";
        EXPECT_EQ(QFile::exists(path), c.before.has_value());

        // Writing 7 over a damaged file first sets its bytes aside. The kept copy must hold the
        // old bytes unchanged and be logged exactly once with the default kept text.
        ASSERT_TRUE(record.write(7));
        EXPECT_EQ(record.read().value, 7);
        const QStringList kept = keptCopies(dir);
        ASSERT_EQ(kept.size(), c.keptByWrite);
        if (c.keptByWrite > 0) {
            QFile keptFile(dir.filePath(kept.first()));
            ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(keptFile.readAll(), *c.before);
            EXPECT_EQ(log.count(QStringLiteral("n.txt could not be read; kept as ") + kept.first()), 1);
        }
        // The kept copy's log line is the only line any case produces, so missing and sound files
        // log nothing.
        EXPECT_EQ(log.lines.size(), size_t(c.keptByWrite));

        // A sound file is simply replaced.
        ASSERT_TRUE(record.write(8));
        // A second write, now over a sound file, adds no further kept copy.
        EXPECT_EQ(keptCopies(dir).size(), c.keptByWrite);
    }
}

TEST(RecordFile, AReadForUpdateKeepsADamagedFileAsideAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.txt"));
    // In the custom kept text, %1 takes the file name and %3 the kept copy's path, as the expected
    // log line below confirms.
    const RecordFile<int> record = numberFile(path, QStringLiteral("%1 was unreadable; moved aside to %3"));
    ASSERT_TRUE(record.write(5));
    RecordFile<int>::Read read = record.readForUpdate();
    EXPECT_EQ(read.value, 5);
    // A sound file is read without moving anything, so keptPath stays empty.
    EXPECT_TRUE(read.keptPath.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("five");
    file.close();
    test::LogCapture log;
    // Unlike read(), readForUpdate() moves the damaged file aside at once. The path is then
    // absent, so a later read() reports Missing.
    read = record.readForUpdate();
    EXPECT_EQ(read.state, RecordFileBase::State::Damaged);
    EXPECT_FALSE(read.value);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(keptCopies(dir), QStringList{QFileInfo(read.keptPath).fileName()});
    EXPECT_EQ(log.count(QStringLiteral("n.txt was unreadable; moved aside to ") + read.keptPath), 1);
    EXPECT_EQ(record.read().state, RecordFileBase::State::Missing);
}

TEST(RecordFile, AFolderInTheWayIsLeftWhereItIsAndTheWriteFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.txt"));
    // A non-empty folder at the record's path, which can neither be read as a record nor replaced
    // by one.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    const RecordFile<int> record = numberFile(path);
    test::LogCapture log;
    EXPECT_EQ(record.read().state, RecordFileBase::State::Damaged);
    // The folder counts as Damaged yet is never kept aside: keptPath is empty and no corrupt copy
    // appears.
    EXPECT_TRUE(record.readForUpdate().keptPath.isEmpty());
    EXPECT_FALSE(record.write(3));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    EXPECT_TRUE(keptCopies(dir).isEmpty());
    // Exactly one line is expected; only its start is fixed, because the rest carries the system's
    // error text.
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Could not write n.txt: ")), 1);
}

} // namespace
} // namespace vigilex
