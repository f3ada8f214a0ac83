// The pure rules of payloads: target paths, checksums and backup names.
#include "agent/payloads/PayloadArchiver.h"
#include "agent/payloads/PayloadBackups.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vigilex;

TEST(PayloadTargetRules, TextRulesInOrder)
{
    const QString outside = QStringLiteral("Payloads can only target folders inside /Users/Shared.");
    const QString backups = QStringLiteral("Target path may not be inside the Vigilex backups folder.");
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
        EXPECT_EQ(PayloadArchiver::validatePayloadTarget(path), expected) << path.toStdString();
    }
    EXPECT_EQ(PayloadArchiver::standardizedPath(QStringLiteral("/Users/Shared/./Kiosk//Config/")),
              QStringLiteral("/Users/Shared/Kiosk/Config"));
}

TEST(PayloadChecksum, IgnoresCaseAndShowsTwelveCharacters)
{
    const QString actual = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    EXPECT_TRUE(PayloadArchiver::checksumsMatch(actual.toUpper(), actual));
    EXPECT_FALSE(PayloadArchiver::checksumsMatch(actual.left(63), actual));
    EXPECT_EQ(PayloadArchiver::checksumMismatchText(QStringLiteral("ABCDEF0123456789ffff"), actual),
              QStringLiteral("Checksum mismatch — expected ABCDEF012345…, got 9f86d081884c…"));
    EXPECT_EQ(PayloadArchiver::checksumMismatchText(QStringLiteral("abc"), actual),
              QStringLiteral("Checksum mismatch — expected abc…, got 9f86d081884c…"));
}

namespace {

QDateTime at(int hour, int minute, int second, int day = 2)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

TEST(PayloadBackupNames, KeyedByTheWholeTargetWithATimestamp)
{
    EXPECT_EQ(PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/Kiosk/Config"), at(9, 30, 5)),
              QStringLiteral("Users%2FShared%2FKiosk%2FConfig-20260302-093005"));
    EXPECT_EQ(PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/100%/a"), at(23, 59, 59)),
              QStringLiteral("Users%2FShared%2F100%25%2Fa-20260302-235959"));
}

TEST(PayloadBackupNames, FoldersSharingANameOrAPrefixKeepTheirOwnBackups)
{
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
    names << QStringLiteral("unrelated") << QStringLiteral("Users%2FShared%2FA%2FConfig-2026");

    EXPECT_EQ(PayloadBackups::backupsToPrune(a, names, 3),
              (QStringList{PayloadBackups::backupFolderName(a, at(9, 0, 0)),
                           PayloadBackups::backupFolderName(a, at(9, 0, 1))}));
    EXPECT_EQ(PayloadBackups::newestBackup(b, names), PayloadBackups::backupFolderName(b, at(10, 0, 4)));
    EXPECT_EQ(PayloadBackups::newestBackup(kiosk, names), PayloadBackups::backupFolderName(kiosk, at(11, 0, 4)));
    EXPECT_EQ(PayloadBackups::backupsOf(kioskB, names).size(), 5);
    EXPECT_TRUE(PayloadBackups::backupsToPrune(kiosk, names, 5).isEmpty());
    EXPECT_FALSE(PayloadBackups::newestBackup(QStringLiteral("/Users/Shared/C/Config"), names));
}

TEST(PayloadBackupNames, EarlierFormIsReadWhenUnambiguousAndNeverPruned)
{
    const QString config = QStringLiteral("/Users/Shared/Kiosk/Config");
    const QStringList earlier{QStringLiteral("Config-20260101-120000"), QStringLiteral("Config-20260102-120000")};
    const QString current = PayloadBackups::backupFolderName(config, at(9, 0, 0));

    // Only this folder's backups in sight: the earlier names are its own, ordered by time with the current one.
    EXPECT_EQ(PayloadBackups::backupsOf(config, earlier + QStringList{current}),
              (QStringList{earlier[0], earlier[1], current}));
    EXPECT_EQ(PayloadBackups::newestBackup(config, earlier), earlier[1]);
    EXPECT_TRUE(PayloadBackups::backupsToPrune(config, earlier + QStringList{current}, 0) == QStringList{current});

    // Another folder called Config has backups too: whose the earlier names are cannot be told.
    const QString other = PayloadBackups::backupFolderName(QStringLiteral("/Users/Shared/Other/Config"), at(9, 0, 0));
    EXPECT_FALSE(PayloadBackups::newestBackup(config, earlier + QStringList{other}));
    EXPECT_EQ(PayloadBackups::newestBackup(config, earlier + QStringList{other, current}), current);
    // A folder of another name never reads them.
    EXPECT_FALSE(PayloadBackups::newestBackup(QStringLiteral("/Users/Shared/Settings"), earlier));
}
