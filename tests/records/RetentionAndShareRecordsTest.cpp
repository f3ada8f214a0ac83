/*
 * Tests cleanup rules and monitored network shares. Decoding a RetentionRule or MonitoredShare
 * fills defaults for missing keys and gives each decoded record a new id. fileFilterMatches picks
 * files by extension for each RetentionFileFilter case. MonitoredShare derives a URL, share name,
 * display name and default port from its free-text address, and refuses share names that could
 * leave their folder. ShareHealth equality and qHash cover all five of its fields, so it can key
 * Qt's hashed containers.
 */
#include "records/RetentionRecords.h"
#include "records/ShareRecords.h"

#include "RecordTestUtil.h"

#include <QSet>
#include <QTimeZone>

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;
using F = RetentionFileFilter;

namespace {

// An empty object decodes to the same values as a default-built rule, except the id, which is new
// on each decode. Copying the id into expected lets the whole-record comparison check everything
// else.
TEST(RetentionRule, EmptyObjectGivesDefaults)
{
    const auto rule = RetentionRule::fromJson(QJsonObject(), KeyStyle::File);
    RetentionRule expected;
    expected.id = rule.id;
    EXPECT_EQ(rule, expected);
    EXPECT_EQ(rule.name, "New Cleanup Rule");
    EXPECT_TRUE(rule.folderPath.isEmpty());
    EXPECT_TRUE(rule.enabled && rule.dryRun && rule.includeSubfolders && rule.useTrash);
    EXPECT_FALSE(rule.removeEmptyFolders);
    EXPECT_EQ(rule.maxAgeHours, 72);
    EXPECT_EQ(rule.fileFilter, F::all);
    EXPECT_EQ(rule.keepNewestCount, 0);
    EXPECT_NE(RetentionRule::fromJson(QJsonObject(), KeyStyle::File).id, rule.id);
    // All 11 fields are written even when they hold their defaults.
    EXPECT_EQ(rule.toJson(KeyStyle::File).size(), 11);
    EXPECT_EQ(rule.toJson(KeyStyle::Wire).keys(),
              (QStringList{"dry_run", "enabled", "file_filter", "folder_path", "id", "include_subfolders",
                           "keep_newest_count", "max_age_hours", "name", "remove_empty_folders", "use_trash"}));

    RetentionRule edited = rule;
    edited.fileFilter = F::media;
    edited.folderPath = "/Users/Shared/Drop";
    edited.maxAgeHours = 168;
    for (KeyStyle style : {KeyStyle::File, KeyStyle::Wire}) {
        vigilex::test::expectRoundTrip(edited, style);
    }
    // An unknown enum text, a number given as text and 0 given for a bool each fail with the key
    // of the bad field.
    expectDecodeFails<RetentionRule>(jsonObject(R"({"fileFilter":"photos"})"), KeyStyle::File, "fileFilter");
    expectDecodeFails<RetentionRule>(jsonObject(R"({"max_age_hours":"72"})"), KeyStyle::Wire, "max_age_hours");
    expectDecodeFails<RetentionRule>(jsonObject(R"({"dryRun":0})"), KeyStyle::File, "dryRun");
}

TEST(RetentionRule, AgeDescription)
{
    // Only positive whole multiples of 24 print as days, so 25 and 36 stay in hours. Zero and
    // negative values, even -24, print as hours, and only 1 takes the singular.
    const std::pair<qint64, const char *> cases[] = {
        {1, "1 hour"},   {23, "23 hours"}, {24, "1 day"},  {25, "25 hours"}, {48, "2 days"},     {72, "3 days"},
        {168, "7 days"}, {36, "36 hours"}, {0, "0 hours"}, {-5, "-5 hours"}, {-24, "-24 hours"},
    };
    RetentionRule rule;
    for (const auto &[hours, text] : cases) {
        rule.maxAgeHours = hours;
        EXPECT_EQ(rule.ageDescription(), text) << hours;
    }
}

TEST(RetentionRule, FileFilters)
{
    EXPECT_EQ(imageExtensions().size(), 18);
    EXPECT_EQ(videoExtensions().size(), 10);
    struct Case
    {
        const char *file;
        bool images;
        bool videos;
    };
    // Matching ignores case and looks at the last extension only. A bare ".jpg" has no extension,
    // a dot in a folder name does not count, and "archive.jpg.zip" is judged as ".zip".
    const Case cases[] = {
        {"IMG_0001.JPG", true, false}, {"clip.M2TS", false, true}, {"notes", false, false},
        {"/a.b/notes", false, false},  {".jpg", false, false},     {"archive.jpg.zip", false, false},
        {"raw.CR3", true, false},      {"v.3gp", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(fileFilterMatches(F::all, c.file)) << c.file;
        EXPECT_EQ(fileFilterMatches(F::images, c.file), c.images) << c.file;
        EXPECT_EQ(fileFilterMatches(F::videos, c.file), c.videos) << c.file;
        // media matches exactly the files that images or videos match.
        EXPECT_EQ(fileFilterMatches(F::media, c.file), c.images || c.videos) << c.file;
    }
    // allCases gives the four filters in this order.
    EXPECT_EQ(allCases<F>(), (std::vector<F>{F::all, F::images, F::videos, F::media}));
}

TEST(MonitoredShare, AddressTable)
{
    struct Case
    {
        const char *address;
        std::optional<QString> url;
        std::optional<QString> shareName;
        const char *displayName;
        int port;
    };
    // Per the table, the address is trimmed first, and an address with no scheme is treated as
    // smb. The URL lower-cases scheme and host, while the display name keeps the host as typed.
    // Port 548 goes with afp, 2049 with nfs and 445 with everything else. With an unknown scheme,
    // no host or blank text there is no URL, and the display name falls back to the raw address.
    const Case cases[] = {
        {" nas01/Photos ", "smb://nas01/Photos", "Photos", "Photos on nas01", 445},
        {"afp://nas02/Shared Files", "afp://nas02/Shared%20Files", "Shared Files", "Shared Files on nas02", 548},
        {"NFS://server/export", "nfs://server/export", "export", "export on server", 2049},
        {"SMB://NAS01/Photos", "smb://nas01/Photos", "Photos", "Photos on NAS01", 445},
        {"Cifs://Filer/Team/", "cifs://filer/Team/", "Team", "Team on Filer", 445},
        {"smb://server", "smb://server", std::nullopt, "smb://server", 445},
        {"smb://server/", "smb://server/", std::nullopt, "smb://server/", 445},
        {"https://example.com/share", std::nullopt, std::nullopt, "https://example.com/share", 445},
        {"smb://", std::nullopt, std::nullopt, "smb://", 445},
        {"", std::nullopt, std::nullopt, "", 445},
        {"   ", std::nullopt, std::nullopt, "   ", 445},
        {"smb://nas/Caf%C3%A9", "smb://nas/Caf%C3%A9", "Caf\u00e9", "Caf\u00e9 on nas", 445},
        {"smb://nas/100%25", "smb://nas/100%25", "100%", "100% on nas", 445},
        // Decoded once only: an escaped escape stays literal and never turns into a path step.
        {"smb://h/..%252F..%252Fx", "smb://h/..%252F..%252Fx", "..%2F..%2Fx", "..%2F..%2Fx on h", 445},
        // Names that could leave their folder are refused.
        {"smb://h/share/..", "smb://h/share/..", std::nullopt, "smb://h/share/..", 445},
        {"smb://h/share/%2E%2E", "smb://h/share/..", std::nullopt, "smb://h/share/%2E%2E", 445},
        {"smb://h/.", "smb://h/.", std::nullopt, "smb://h/.", 445},
        {"smb://h/a%00b", "smb://h/a%00b", std::nullopt, "smb://h/a%00b", 445},
        {"smb://h/x%2F..", "smb://h/x%2F..", std::nullopt, "smb://h/x%2F..", 445},
    };
    for (const Case &c : cases) {
        MonitoredShare share;
        share.address = c.address;
        const auto url = share.url();
        if (c.url) {
            ASSERT_TRUE(url.has_value()) << c.address;
            // FullyEncoded shows the escapes the URL keeps: "%2E%2E" becomes "..", while "%252F"
            // stays escaped.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.url) << c.address;
        } else {
            EXPECT_FALSE(url.has_value()) << c.address;
        }
        EXPECT_EQ(share.shareName(), c.shareName) << c.address;
        EXPECT_EQ(share.displayName(), QString::fromUtf8(c.displayName)) << c.address;
        EXPECT_EQ(share.defaultPort(), c.port) << c.address;
        // Once set, the name replaces the derived display name in every case.
        share.name = "Card Drop";
        EXPECT_EQ(share.displayName(), "Card Drop");
    }
}

TEST(MonitoredShare, SafePathComponents)
{
    // Refused: the empty string, "." and "..", any text containing a slash, and any text
    // containing a NUL. Names that merely start or end with dots are accepted.
    for (const QString &bad : {QString(), QString("."), QString(".."), QString("a/b"), QString("/"),
                               QString(QChar(u'\0')), QString("a") + QChar(u'\0')}) {
        EXPECT_FALSE(isSafePathComponent(bad)) << bad.toStdString();
    }
    for (const char *good : {"Photos", "...", "..a", "a..", ".hidden", "Shared Files"}) {
        EXPECT_TRUE(isSafePathComponent(good)) << good;
    }
}

TEST(MonitoredShare, Coding)
{
    // Defaults follow the same pattern as RetentionRule: texts are empty, enabled and autoRemount
    // are true, and each decode gets a new id.
    const auto share = MonitoredShare::fromJson(QJsonObject(), KeyStyle::File);
    EXPECT_TRUE(share.name.isEmpty() && share.address.isEmpty() && share.username.isEmpty());
    EXPECT_TRUE(share.enabled && share.autoRemount);
    EXPECT_NE(MonitoredShare::fromJson(QJsonObject(), KeyStyle::File).id, share.id);
    MonitoredShare edited = share;
    edited.address = "smb://nas01/Photos";
    edited.autoRemount = false;
    for (KeyStyle style : {KeyStyle::File, KeyStyle::Wire}) {
        vigilex::test::expectRoundTrip(edited, style);
        // Six keys are written in either style.
        EXPECT_EQ(edited.toJson(style).size(), 6);
    }
    EXPECT_TRUE(edited.toJson(KeyStyle::Wire).contains("auto_remount"));
    expectDecodeFails<MonitoredShare>(jsonObject(R"({"enabled":"yes"})"), KeyStyle::File, "enabled");
    expectDecodeFails<MonitoredShare>(jsonObject(R"({"id":"nope"})"), KeyStyle::File, "id");
}

TEST(ShareStatus, FailuresAndHealth)
{
    // Only notMounted, hostUnreachable and stale count as failures; the other five of the eight
    // cases do not.
    for (ShareStatus status : allCases<ShareStatus>()) {
        const bool failure =
            status == ShareStatus::notMounted || status == ShareStatus::hostUnreachable || status == ShareStatus::stale;
        EXPECT_EQ(isFailure(status), failure) << rawValue(status).toStdString();
    }
    EXPECT_EQ(allCases<ShareStatus>().size(), 8u);
    // The raw value is the case name in camel case, not converted to snake case.
    EXPECT_EQ(rawValue(ShareStatus::hostUnreachable), "hostUnreachable");
    const ShareHealth fresh;
    EXPECT_EQ(fresh.status, ShareStatus::unknown);
    EXPECT_EQ(fresh, (ShareHealth{ShareStatus::unknown, "", std::nullopt, std::nullopt, 0}));
}

TEST(ShareHealth, EqualityAndHashTakeAllFiveFields)
{
    const QDateTime checked = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    // Equality compares the instant, not the zone. The hash must therefore also agree for the same
    // time viewed at UTC+1, both unseeded and with seed 7.
    const ShareHealth base{ShareStatus::mounted, "ok", checked, QStringLiteral("/mnt/photos"), 2};
    // The same instant in another zone is the same date.
    const ShareHealth same{ShareStatus::mounted, "ok", checked.toTimeZone(QTimeZone(3600)),
                           QStringLiteral("/mnt/photos"), 2};
    EXPECT_EQ(same, base);
    EXPECT_EQ(qHash(same), qHash(base));
    EXPECT_EQ(qHash(base, 7), qHash(same, 7));

    // Each copy changes exactly one of the five fields, including clearing an optional. Each copy
    // must then differ from base in both equality and hash.
    std::vector<ShareHealth> changed(6, base);
    changed[0].status = ShareStatus::stale;
    changed[1].detail = "slow";
    changed[2].lastChecked = checked.addSecs(1);
    changed[3].lastChecked = std::nullopt;
    changed[4].mountPoint = std::nullopt;
    changed[5].consecutiveFailures = 3;
    for (size_t i = 0; i < changed.size(); ++i) {
        EXPECT_NE(changed[i], base) << i;
        EXPECT_NE(qHash(changed[i]), qHash(base)) << i;
    }
    // Usable as a key of Qt's hashed containers.
    QSet<ShareHealth> set{base, same, changed[5]};
    // base and same collapse into one entry, so the set holds two.
    EXPECT_EQ(set.size(), 2);
}

} // namespace
