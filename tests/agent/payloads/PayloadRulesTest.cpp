// The pure rules of payloads: target paths, checksums and backup names.
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadBackups.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vigilex;

TEST(PayloadTargetRules, TextRulesInOrder)
{
    const QString outside = QStringLiteral("Payloads can only target folders inside /Users/Shared.");
    const QString backups = QStringLiteral("Target path may not be inside the Vigilex backups folder.");
    // Each case pairs an input with the message it must get, or nullopt when the target is
    // accepted. Only the first failing rule's text is expected, which is how the order shows.
    // "Kiosk..old" is refused although no component is "..", so '..' is looked for in the raw
    // text. "/Users/Shared/./" standardizes to the area itself and counts as outside.
    // "/Users/SharedX" shows the area must match as a whole folder. ".vigilex-backupsX" is refused
    // like the backups folder itself.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QString(), QStringLiteral("No target path given.")},
        {QStringLiteral("Users/Shared/Kiosk"), QStringLiteral("Target path must be a full path.")},
        {QStringLiteral(" /Users/Shared/Kiosk"), QStringLiteral("Target path must be a full path.")},
        {QStringLiteral("/Users/Shared/Kiosk..old"), QStringLiteral("Target path may not contain '..'.")},
        {QStringLiteral("/Users/Shared/../etc"), QStringLiteral("Target path may not contain '..'.")},
        {QStringLiteral("/Users/Shared"), outside},
        {QStringLiteral("/Users/Shared/"), outside},
        {QStringLiteral("/Users/Shared/./"), outside},
        {QStringLiteral("/Users/SharedX/Kiosk"), outside},
        {QStringLiteral("/etc/kiosk"), outside},
        {QStringLiteral("/Users/Shared/.vigilex-backups/Kiosk"), backups},
        {QStringLiteral("/Users/Shared/.vigilex-backups"), backups},
        {QStringLiteral("/Users/Shared/.vigilex-backupsX"), backups},
        {QStringLiteral("/Users/Shared/./Kiosk"), std::nullopt},
        {QStringLiteral("/Users/Shared//Kiosk/Config/"), std::nullopt},
        {QStringLiteral("/Users/Shared/Kiosk"), std::nullopt},
    };
    for (const auto &[path, expected] : cases) {
        // Streaming the path names the failing case in the test output.
        EXPECT_EQ(PayloadArchiver::validatePayloadTarget(path), expected) << path.toStdString();
    }
    // Standardizing drops "." components, collapses "//" and removes the trailing slash.
    EXPECT_EQ(PayloadArchiver::standardizedPath(QStringLiteral("/Users/Shared/./Kiosk//Config/")),
              QStringLiteral("/Users/Shared/Kiosk/Config"));
}

TEST(PayloadChecksum, IgnoresCaseAndShowsTwelveCharacters)
{
    // A 64-character lowercase hex digest.
    const QString actual = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    // An upper-case copy still matches, so the comparison ignores letter case.
    EXPECT_TRUE(PayloadArchiver::checksumsMatch(actual.toUpper(), actual));
    // A 63-character prefix does not match, so the whole digest must agree.
    EXPECT_FALSE(PayloadArchiver::checksumsMatch(actual.left(63), actual));
    // Each side is cut to its first twelve characters and keeps its own case, then gets an
    // ellipsis.
    EXPECT_EQ(PayloadArchiver::checksumMismatchText(QStringLiteral("ABCDEF0123456789ffff"), actual),
              QStringLiteral("Checksum mismatch — expected ABCDEF012345…, got 9f86d081884c…"));
    // A value shorter than twelve characters is shown whole but still gets the ellipsis.
    EXPECT_EQ(PayloadArchiver::checksumMismatchText(QStringLiteral("abc"), actual),
              QStringLiteral("Checksum mismatch — expected abc…, got 9f86d081884c…"));
}

namespace {

// Times are UTC on a fixed day, so the timestamps in backup names do not depend on the machine's
// time zone.
QDateTime at(int hour, int minute, int second, int day = 2)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

TEST(PayloadBackupNames, KeyedByTheWholeTargetWithATimestamp)
{
    // The key is the target without its leading slash, with each '/' written as %2F. The time
    // follows as -YYYYMMDD-HHMMSS, so 9:30:05 ends the name in "-093005".
    EXPECT_EQ(PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/Kiosk/Config"), at(9, 30, 5)),
              QStringLiteral("Users%2FShared%2FKiosk%2FConfig-20260302-093005"));
    // A literal '%' becomes %25, so a folder really named "%2F" cannot be read as an escaped
    // slash.
    EXPECT_EQ(PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/100%/a"), at(23, 59, 59)),
              QStringLiteral("Users%2FShared%2F100%25%2Fa-20260302-235959"));
}

TEST(PayloadBackupNames, ADeepTargetGetsANameAFolderCanHaveAndKeepsItsOwnBackups)
{
    // Two targets deeper than a file name can spell out, alike but for one early folder, with non-ASCII
    // names at the end.
    const QString deepA = QStringLiteral("/Users/Shared/") + QString(QStringLiteral("level/")).repeated(40) +
                          QStringLiteral("a/Caf\u00e9 %2F \u00e9t\u00e9");
    // deepB differs from deepA in one folder only, so the two names can collide only if shortening
    // loses that folder.
    QString deepB = deepA;
    deepB.replace(QStringLiteral("/a/"), QStringLiteral("/b/"));
    QTemporaryDir folder;
    QStringList names;
    for (const QString &target : {deepA, deepB}) {
        for (int second = 0; second < 2; ++second) {
            const QString name = PayloadBackups::backupFolderName(target, at(9, 0, second));
            // A folder name may take at most 255 bytes. The non-ASCII letters take two UTF-8 bytes
            // each, so the limit is checked on bytes, not characters.
            EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
            // A shortened key keeps the escaped area prefix and then '#', which marks the
            // shortened form.
            EXPECT_TRUE(name.startsWith(QStringLiteral("Users%2FShared%2F#"))) << name.toStdString();
            // Making the folder for real shows the file system accepts the name.
            EXPECT_TRUE(QDir(folder.path()).mkdir(name)) << name.toStdString();
            names << name;
        }
    }
    // The two targets' first backups differ, so shortening still tells the targets apart.
    EXPECT_NE(names[0], names[2]);
    // Each target finds only its own two names, oldest first.
    EXPECT_EQ(PayloadBackups::backupsOf(deepA, names), names.mid(0, 2));
    EXPECT_EQ(PayloadBackups::backupsOf(deepB, names), names.mid(2, 2));
    // Keeping one of deepA's two backups prunes the older one only.
    EXPECT_EQ(PayloadBackups::backupsToPrune(deepA, names, 1), QStringList{names[0]});
    // A name just within the limit keeps today's form.
    const QString fits = QStringLiteral("/Users/Shared/") + QString(239 - 17, QLatin1Char('x'));
    EXPECT_EQ(PayloadBackups::backupKey(fits), QStringLiteral("Users%2FShared%2F") + QString(222, QLatin1Char('x')));
}

TEST(PayloadBackupNames, FoldersSharingANameOrAPrefixKeepTheirOwnBackups)
{
    // A and B share the last folder name Config, and "Kiosk" is a text prefix of "Kiosk-B".
    const QString a = QStringLiteral("/Users/Shared/A/Config");
    const QString b = QStringLiteral("/Users/Shared/B/Config");
    const QString kiosk = QStringLiteral("/Users/Shared/Kiosk");
    const QString kioskB = QStringLiteral("/Users/Shared/Kiosk-B");
    QStringList names;
    for (int second = 0; second < 5; ++second) {
        names << PayloadBackups::backupFolderName(a, at(9, 0, second))
              << PayloadBackups::backupFolderName(b, at(10, 0, second))
              << PayloadBackups::backupFolderName(kiosk, at(11, 0, second))
              << PayloadBackups::backupFolderName(kioskB, at(12, 0, second));
    }
    // A name without a full timestamp is not counted as a backup of A, and neither is "unrelated".
    names << QStringLiteral("unrelated") << QStringLiteral("Users%2FShared%2FA%2FConfig-2026");

    // Keeping 3 of A's 5 backups prunes the two oldest, seconds 0 and 1. B's backups, also named
    // Config, are left alone.
    EXPECT_EQ(PayloadBackups::backupsToPrune(a, names, 3),
              (QStringList{PayloadBackups::backupFolderName(a, at(9, 0, 0)),
                           PayloadBackups::backupFolderName(a, at(9, 0, 1))}));
    EXPECT_EQ(PayloadBackups::newestBackup(b, names), PayloadBackups::backupFolderName(b, at(10, 0, 4)));
    EXPECT_EQ(PayloadBackups::newestBackup(kiosk, names), PayloadBackups::backupFolderName(kiosk, at(11, 0, 4)));
    // Kiosk-B's five are found under its own target.
    EXPECT_EQ(PayloadBackups::backupsOf(kioskB, names).size(), 5);
    // Kiosk has exactly five backups, so keeping five prunes nothing; Kiosk-B's names are not
    // counted as Kiosk's.
    EXPECT_TRUE(PayloadBackups::backupsToPrune(kiosk, names, 5).isEmpty());
    // An empty optional when the target has no backups.
    EXPECT_FALSE(PayloadBackups::newestBackup(QStringLiteral("/Users/Shared/C/Config"), names));
}

TEST(PayloadBackupNames, EarlierFormIsReadWhenUnambiguousAndNeverPruned)
{
    const QString config = QStringLiteral("/Users/Shared/Kiosk/Config");
    // Names in the earlier form carry only the last folder name, so they cannot tell which Config
    // folder they belong to.
    const QStringList earlier{QStringLiteral("Config-20260101-120000"), QStringLiteral("Config-20260102-120000")};
    const QString current = PayloadBackups::backupFolderName(config, at(9, 0, 0));

    // Only this folder's backups in sight: the earlier names are its own, ordered by time with the current one.
    EXPECT_EQ(PayloadBackups::backupsOf(config, earlier + QStringList{current}),
              (QStringList{earlier[0], earlier[1], current}));
    EXPECT_EQ(PayloadBackups::newestBackup(config, earlier), earlier[1]);
    // Keeping zero still prunes only the current-form name; earlier-form names are never returned.
    EXPECT_TRUE(PayloadBackups::backupsToPrune(config, earlier + QStringList{current}, 0) == QStringList{current});

    // Another folder called Config has backups too: whose the earlier names are cannot be told.
    const QString other = PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/Other/Config"), at(9, 0, 0));
    // A current-form backup of another Config makes the earlier names ambiguous, so none is
    // reported.
    EXPECT_FALSE(PayloadBackups::newestBackup(config, earlier + QStringList{other}));
    // The target's own current-form name is still found despite the ambiguity.
    EXPECT_EQ(PayloadBackups::newestBackup(config, earlier + QStringList{other, current}), current);
    // A folder of another name never reads them.
    EXPECT_FALSE(PayloadBackups::newestBackup(QStringLiteral("/Users/Shared/Settings"), earlier));
}
