// Finding and parsing credentials files, and the merge of a scan into the manager's sets.

#include "credentials/CredentialTestKit.h"

#include <QDir>
#include <QJsonDocument>

#include <sys/stat.h>

using namespace morvane;
using namespace morvane::test;

namespace {

// The .txt name recurs because the .txt file outranks an .xml of the same key, and because the
// path also serves as a file rather than a folder.
const char *kTxt = "credentials_A.txt";

} // namespace

TEST(CredentialTextTest, SetKeyOfAFileName)
{
    // Worked cases: the prefix is matched without regard to case and any underscores after it are
    // dropped ("Credentials__Main.TXT" gives "Main"). Trailing underscores are cut ("A_" gives
    // "A"). An empty remainder falls back to the base name ("credentials_"). Only .xml and .txt
    // lose their extension, so ".json" stays in the key.
    const std::pair<const char *, const char *> table[] = {
        {"credentials.xml", "credentials"}, {"credentials_Summer_2026.xml", "Summer_2026"},
        {"Credentials__Main.TXT", "Main"},  {"credentials_.txt", "credentials_"},
        {"credentialsEast_B.xml", "B"},     {"credentials_x.json", "x.json"},
        {"credentials_A_.xml", "A"},
    };
    for (const auto &[name, key] : table) {
        EXPECT_EQ(CredentialManager::setKey(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;
    }
}

TEST(CredentialTextTest, TagValueFindsTheFirstElementLazilyAndTrims)
{
    // Element "a" appears twice, so the value must come from the first one and end at the nearest
    // closing tag.
    const QString text =
        QStringLiteral("<a>  one\n </a><a>two</a><b attr=\"1\">x</b><c>&amp;</c><d>  \n</d><e>1\n2</e>");
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("a"), text), QStringLiteral("one"));
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("b"), text), std::nullopt); // attributes are not supported
    // Entities are returned as written, not decoded.
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("c"), text), QStringLiteral("&amp;"));
    // A value that trims to nothing counts as absent.
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("d"), text), std::nullopt);
    // Inner newlines survive; only the ends are trimmed.
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("e"), text), QStringLiteral("1\n2"));
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("A"), text), std::nullopt);   // case-sensitive
    EXPECT_EQ(CredentialManager::tagValue(QStringLiteral("a.*"), text), std::nullopt); // tag taken literally
}

TEST(CredentialTextTest, LocationRules)
{
    // By these cases, hyphens are ignored anywhere and the rest must be exactly eight letters or
    // digits. Non-ASCII letters count, while spaces and underscores fail.
    const std::pair<const char *, bool> valid[] = {
        {"AB-CD-1234", true},   {"ABCD1234", true}, {"ABCD123", false}, {"ABCD 1234", false}, {"AB_CD1234", false},
        {"--ABCD1234--", true}, {"ÄBCD1234", true}, {"", false},        {"ABCD12345", false},
    };
    for (const auto &[text, expected] : valid) {
        EXPECT_EQ(CredentialManager::isValidLocation(QString::fromUtf8(text)), expected) << text;
    }
    // Normalization trims the surrounding whitespace and keeps the inner hyphens.
    EXPECT_EQ(CredentialManager::normalizedLocation(QStringLiteral("  AB-CD-1234 \n")), QStringLiteral("AB-CD-1234"));
    // Normalization and validity are separate checks here: this underscored form comes back
    // unchanged even though isValidLocation rejects it above.
    EXPECT_EQ(CredentialManager::normalizedLocation(QStringLiteral("AB_CD1234")), QStringLiteral("AB_CD1234"));
    EXPECT_EQ(CredentialManager::normalizedLocation(QStringLiteral("ABC-123")), std::nullopt);
}

TEST(CredentialTextTest, CharactersCountAsTheUserSeesThem)
{
    // Counts follow what the user sees, not UTF-16 units. The emoji is two units but counts as
    // one, and each run of combining marks joins the letter before it.
    const std::pair<const char *, qsizetype> counts[] = {
        {"", 0},
        {"ABCD1234", 8},
        {"ABCD 123", 8},
        {"e\u0301BCD1234", 8},       // a combining mark counts with the letter before it
        {"e\u0301\u0327BCD1234", 8}, // so do several
        {"\U0001F600", 1},           // one code point outside the BMP
    };
    for (const auto &[text, count] : counts) {
        EXPECT_EQ(CredentialManager::characterCount(QString::fromUtf8(text)), count) << text;
    }
    // The parser and Save take such a code.
    const QString accented = QString::fromUtf8("e\u0301BCD-1234");
    EXPECT_TRUE(CredentialManager::isValidLocation(accented));
    EXPECT_EQ(CredentialManager::normalizedLocation(accented), accented);
    // The same accented form with only three digits counts seven characters and fails.
    EXPECT_FALSE(CredentialManager::isValidLocation(QString::fromUtf8("e\u0301BCD-123")));
}

TEST(CredentialTextTest, XmlEscapeReplacesAmpersandFirst)
{
    // Escaping "&" first keeps an existing "&lt;" from passing through: it becomes "&amp;lt;", and
    // the other replacements cannot be escaped twice.
    EXPECT_EQ(CredentialManager::xmlEscape(QStringLiteral("a&b<c>d\"e'f&lt;")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;lt;"));
}

TEST(CredentialFoldersTest, RealHomeDirectoryLeavesTheContainer)
{
    // The container suffix is removed only under /Users. The /home path in the third case keeps
    // its Library/Containers part.
    EXPECT_EQ(CredentialManager::realHomeDirectory(QStringLiteral("/Users/venue/Library/Containers/some.app/Data")),
              QStringLiteral("/Users/venue"));
    EXPECT_EQ(CredentialManager::realHomeDirectory(QStringLiteral("/Users/venue")), QStringLiteral("/Users/venue"));
    EXPECT_EQ(CredentialManager::realHomeDirectory(QStringLiteral("/home/x/Library/Containers/a")),
              QStringLiteral("/home/x/Library/Containers/a"));
}

TEST_F(CredentialTest, DefaultFoldersFollowTheXdgUserDirsAndTheSharedFolderOverrides)
{
    // With no user-dirs file, the folders sit directly in the temporary home. Only the shared
    // folder carries true.
    EXPECT_EQ(CredentialManager::defaultDesktopURL().toLocalFile(), home.file(QStringLiteral("Desktop")));
    QList<CredentialScanLocation> expected = {
        {QUrl::fromLocalFile(home.file(QStringLiteral("Documents"))), false},
        {QUrl::fromLocalFile(home.file(QStringLiteral("Documents/Credentials"))), false},
        {QUrl::fromLocalFile(home.file(QStringLiteral("Users/Shared/Morvane"))), true},
    };
    EXPECT_EQ(CredentialManager::defaultScanLocations(), expected);

    // "$HOME" expands to the temporary home and an absolute path is taken as written. The comment
    // line and the music entry have no effect on the result.
    write(QStringLiteral(".config/user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
                                                    "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    // The environment variable replaces the shared folder and keeps its true flag.
    home.setEnv("VIGILEX_MORVANE_SHARED_DIR", home.file(QStringLiteral("venue-share")));
    EXPECT_EQ(CredentialManager::defaultDesktopURL().toLocalFile(), home.file(QStringLiteral("Schreibtisch")));
    expected = {
        {QUrl::fromLocalFile(QStringLiteral("/srv/docs")), false},
        {QUrl::fromLocalFile(QStringLiteral("/srv/docs/Credentials")), false},
        {QUrl::fromLocalFile(home.file(QStringLiteral("venue-share"))), true},
    };
    EXPECT_EQ(CredentialManager::defaultScanLocations(), expected);
    // A manager built after these settings starts with the same locations as its additional scan
    // locations.
    EXPECT_EQ(makeManager()->additionalScanLocations(), expected);
}

TEST_F(CredentialTest, CredentialFilesListsMatchingNamesInPathOrder)
{
    // Expected result: only names that start with the prefix, in any case, and end in .xml or
    // .txt. A hidden file, a folder, a dangling link and a file in a subfolder are all left out,
    // but a link to a real file is kept.
    for (const char *name : {"credentials_B.xml", "credentials_A.xml", kTxt, "CREDENTIALS_C.TXT", ".credentials_h.xml",
                             "credentials_x.json", "notes.txt", "my_credentials.xml"}) {
        write(QStringLiteral("Desktop/") + QString::fromUtf8(name), "x");
    }
    QDir().mkpath(desktop(QStringLiteral("credentials_dir.xml")));
    QFile::link(desktop(QStringLiteral("credentials_B.xml")), desktop(QStringLiteral("credentials_link.xml")));
    QFile::link(desktop(QStringLiteral("missing")), desktop(QStringLiteral("credentials_dangling.xml")));
    write(QStringLiteral("Desktop/sub/credentials_deep.xml"), "x");

    const auto files = CredentialManager::credentialFiles(QUrl::fromLocalFile(desktop()), false);
    ASSERT_TRUE(files.has_value());
    QStringList names;
    for (const QUrl &url : *files) {
        names.append(url.fileName());
    }
    // Order is by path: upper-case "CREDENTIALS_C" sorts before lower case, and "A.txt" comes
    // before "A.xml" because 't' sorts before 'x'.
    EXPECT_EQ(names, QStringList({"CREDENTIALS_C.TXT", "credentials_A.txt", "credentials_A.xml", "credentials_B.xml",
                                  "credentials_link.xml"}));

    // A missing folder and a plain file both give nullopt rather than an empty list, whether or
    // not the listing is recursive.
    EXPECT_EQ(CredentialManager::credentialFiles(QUrl::fromLocalFile(home.file(QStringLiteral("nowhere"))), false),
              std::nullopt);
    EXPECT_EQ(CredentialManager::credentialFiles(QUrl::fromLocalFile(desktop(kTxt)), false), std::nullopt);
    EXPECT_EQ(CredentialManager::credentialFiles(QUrl::fromLocalFile(home.file(QStringLiteral("nowhere"))), true),
              std::nullopt);
}

TEST_F(CredentialTest, RecursiveListingSkipsHiddenFoldersPackagesAndLinkedFolders)
{
    // A recursive listing reaches nested folders but skips hidden folders, .app packages and
    // folders reached through a link.
    write(QStringLiteral("Users/Shared/Morvane/credentials_top.xml"), "x");
    write(QStringLiteral("Users/Shared/Morvane/east/store/credentials_east.txt"), "x");
    write(QStringLiteral("Users/Shared/Morvane/.hidden/credentials_hidden.xml"), "x");
    write(QStringLiteral("Users/Shared/Morvane/Tool.app/Contents/credentials_bundle.xml"), "x");
    write(QStringLiteral("elsewhere/credentials_linked.xml"), "x");
    QFile::link(home.file(QStringLiteral("elsewhere")), shared(QStringLiteral("link")));

    const auto files = CredentialManager::credentialFiles(QUrl::fromLocalFile(shared()), true);
    ASSERT_TRUE(files.has_value());
    QStringList paths;
    for (const QUrl &url : *files) {
        paths.append(url.toLocalFile());
    }
    // Path order puts "credentials_top.xml" before "east/..." because 'c' sorts before 'e'.
    EXPECT_EQ(paths, QStringList({shared(QStringLiteral("credentials_top.xml")),
                                  shared(QStringLiteral("east/store/credentials_east.txt"))}));
}

TEST_F(CredentialTest, ParseAcceptsAndRejectsFiles)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        bool accepted;
    };
    // One bad location in any pipeline rejects the whole file, even when another pipeline is
    // complete or the bad location has no account beside it.
    const Case cases[] = {
        {"complete kx5", simpleCredentials(), true},
        {"only kx5-2 complete", credentialsText({{"kx5_2_account", "dd"}, {"kx5_2_location", "ABCD1234"}}), true},
        {"bad kx5-3 location rejects the file",
         credentialsText({{"kx5_account", "a"}, {"kx5_location", "ABCD1234"}, {"kx5_3_location", "AB12"}}), false},
        {"bad location without its account rejects too",
         credentialsText({{"kx5_account", "a"}, {"kx5_location", "ABCD1234"}, {"kx5_2_location", "AB 12345"}}), false},
        {"blank account and location", credentialsText({{"kx5_account", "  "}, {"kx5_location", " \n "}}), false},
        {"account without location", credentialsText({{"kx5_account", "a"}}), false},
        {"no marker", "<creds><kx5_account>a</kx5_account><kx5_location>ABCD1234</kx5_location></creds>", false},
        {"marker anywhere, not well-formed",
         "junk <credentials> <kx5_account>a</kx5_account><kx5_location>ABCD1234</kx5_location>", true},
        {"attribute hides an element",
         credentialsText({{"kx5_account", "a"}}) + "<kx5_location id=\"1\">ABCD1234</kx5_location>", false},
        {"not UTF-8", "<credentials><kx5_account>a\xff</kx5_account><kx5_location>ABCD1234</kx5_location>", false},
        {"too large to be a credentials file", simpleCredentials() + QByteArray(2 * 1024 * 1024, ' '), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same path, so each parse sees only that case's text.
        const QString path = write(QStringLiteral("parse/credentials_P.xml"), c.text);
        const auto set = CredentialManager::parseCredentialsFile(QUrl::fromLocalFile(path), QStringLiteral("P"));
        EXPECT_EQ(set.has_value(), c.accepted);
    }

    // Store number " 0042 " is trimmed to "0042" and the entity in the date stays undecoded. Only
    // the kx5_2 pair is filled, yet the last field of the expected set is still "kx5".
    const QString path =
        write(QStringLiteral("parse/credentials_Q.txt"), credentialsText({{"store_number", " 0042 "},
                                                                          {"date", "spring &amp; summer"},
                                                                          {"kx5_2_account", "dd"},
                                                                          {"kx5_2_location", "AB-CD-1234"}}));
    const auto set = CredentialManager::parseCredentialsFile(QUrl::fromLocalFile(path), QStringLiteral("Q"));
    ASSERT_TRUE(set.has_value());
    const CredentialSet expected{
        QStringLiteral("Q"),  QStringLiteral("0042"), QStringLiteral("spring &amp; summer"), std::nullopt, std::nullopt,
        std::nullopt,         QStringLiteral("dd"),   QStringLiteral("AB-CD-1234"),          std::nullopt, std::nullopt,
        QStringLiteral("kx5")};
    EXPECT_EQ(*set, expected);
}

TEST_F(CredentialTest, DesktopBeatsDocumentsAndTxtBeatsXml)
{
    // Two files share the key "credentials": the Desktop one wins and the Documents one is logged
    // as a duplicate. Within Documents, key "A" goes to the .txt file because it comes first in
    // path order.
    write(QStringLiteral("Desktop/credentials.xml"), simpleCredentials("desk"));
    const QString documentsFile = write(QStringLiteral("Documents/credentials.xml"), simpleCredentials("docs"));
    write(QStringLiteral("Documents/credentials_A.xml"), simpleCredentials("from-xml"));
    write(QStringLiteral("Documents/credentials_A.txt"), simpleCredentials("from-txt"));
    auto manager = makeManager();

    EXPECT_EQ(manager->scan(false), 2);
    EXPECT_EQ(setNames(*manager), QStringList({"credentials", "A"}));
    EXPECT_EQ(manager->currentSets()[0].kx5Account, QStringLiteral("desk"));
    EXPECT_EQ(manager->currentSets()[1].kx5Account, QStringLiteral("from-txt"));
    // A freshly imported set records the clock's current time as its read time.
    EXPECT_EQ(manager->currentSets()[0].lastReadAt, clock.now());
    EXPECT_TRUE(logs.contains(QStringLiteral("info: CREDENTIALS scan: skipped duplicate set 'credentials' at ") +
                              documentsFile));
    EXPECT_TRUE(logs.contains(QStringLiteral("info: CREDENTIALS imported set: A")));
    EXPECT_TRUE(logs.contains(QStringLiteral("info: CREDENTIALS updated: 2 scanned + 0 preserved = 2 set(s)")));
    const std::vector<AuditRecord> expectedAudits = {
        {"credentialSetAdded", "Imported 'credentials' from " + desktop(QStringLiteral("credentials.xml"))},
        {"credentialSetAdded", "Imported 'A' from " + documents(kTxt)},
    };
    EXPECT_EQ(audits, expectedAudits);
    EXPECT_EQ(CredentialManager::storedCredentialSets(*storage), manager->currentSets());
}

TEST_F(CredentialTest, NamedPipeWithACredentialsNameIsNotRead)
{
    write(QStringLiteral("Desktop/credentials_B.xml"), simpleCredentials());
    // The pipe matches the file-name pattern, so the scan has to pass over it instead of opening
    // it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(desktop(QStringLiteral("credentials_A.xml"))).constData(), 0600), 0);
    auto manager = makeManager();
    EXPECT_EQ(manager->scan(false), 1); // returns instead of blocking on the pipe
    EXPECT_EQ(setNames(*manager), QStringList({"B"}));
}

TEST_F(CredentialTest, RejectedOrPassedOverFileLeavesItsKeyToALaterFile)
{
    // The Desktop file is rejected for its bad kx5_3 location, so key "X" stays free and the
    // Documents file takes it.
    write(QStringLiteral("Desktop/credentials_X.xml"),
          credentialsText({{"kx5_account", "a"}, {"kx5_location", "ABCD1234"}, {"kx5_3_location", "AB12"}}));
    write(QStringLiteral("Documents/credentials_X.xml"), simpleCredentials("later"));
    auto manager = makeManager();
    EXPECT_EQ(manager->scan(false), 1);
    ASSERT_EQ(setNames(*manager), QStringList({"X"}));
    EXPECT_EQ(manager->currentSets()[0].kx5Account, QStringLiteral("later"));
}

TEST_F(CredentialTest, UnchangedModificationTimeIsTakenOverDespiteNewContent)
{
    const QString path = write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials("first"));
    const QDateTime stamp(QDate(2026, 1, 10), QTime(8, 0), QTimeZone::utc());
    setModificationTime(path, stamp);
    auto manager = makeManager();
    ASSERT_EQ(manager->scan(false), 1);
    const CredentialSet imported = manager->currentSets().at(0);
    // The stored bytes are kept so a later comparison can show that the unchanged scan wrote
    // nothing.
    const QByteArray storedBefore = storage->data(QStringLiteral("morvane_credentials_credentialSets")).value();
    logs.clear();
    audits.clear();

    // New content, same time: taken over unchanged, nothing stored, no summary.
    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials("second"));
    setModificationTime(path, stamp);
    // Moving the clock forward means a re-import would change the read time, which the equality
    // check below would catch.
    clock.advance(std::chrono::minutes(5));
    // An equal modification time makes the scan keep the earlier set, so nothing counts as
    // imported and the new content is not read.
    EXPECT_EQ(manager->scan(false), 0);
    ASSERT_EQ(manager->currentSets().size(), 1);
    EXPECT_EQ(manager->currentSets()[0], imported);
    EXPECT_TRUE(logs.isEmpty()) << logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(audits.empty());
    EXPECT_EQ(storage->data(QStringLiteral("morvane_credentials_credentialSets")).value(), storedBefore);

    // A newer time re-imports it as an update.
    setModificationTime(path, stamp.addSecs(1));
    EXPECT_EQ(manager->scan(false), 1);
    EXPECT_EQ(manager->currentSets()[0].kx5Account, QStringLiteral("second"));
    EXPECT_EQ(manager->currentSets()[0].lastReadAt, clock.now());
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].event, QStringLiteral("credentialSetUpdated"));
}

TEST_F(CredentialTest, ForcedScanReimportsAndReportsAnUpdate)
{
    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials());
    auto manager = makeManager();
    ASSERT_EQ(manager->scan(false), 1);
    logs.clear();
    audits.clear();
    clock.advance(std::chrono::seconds(10));

    // A forced scan ignores the unchanged time. Because the key already exists, it reports an
    // update rather than an addition.
    EXPECT_EQ(manager->scan(true), 1);
    const std::vector<AuditRecord> expected = {
        {"credentialSetUpdated", "Imported 'Main' from " + desktop(QStringLiteral("credentials_Main.xml"))}};
    EXPECT_EQ(audits, expected);
    EXPECT_TRUE(logs.contains(QStringLiteral("info: CREDENTIALS updated: 1 scanned + 0 preserved = 1 set(s)")));
    EXPECT_EQ(CredentialManager::storedCredentialSets(*storage).at(0).lastReadAt, clock.now());
}

TEST_F(CredentialTest, RemovedFileKeepsItsSetAfterTheScannedOnes)
{
    const QString first = write(QStringLiteral("Desktop/credentials_Gone.xml"), simpleCredentials("gone"));
    write(QStringLiteral("Documents/credentials_Stays.xml"), simpleCredentials("stays"));
    auto manager = makeManager();
    ASSERT_EQ(manager->scan(false), 2);
    EXPECT_EQ(setNames(*manager), QStringList({"Gone", "Stays"}));

    ASSERT_TRUE(QFile::remove(first));
    write(QStringLiteral("Documents/credentials_New.xml"), simpleCredentials("new"));
    logs.clear();
    // The scan returns 1 because only "New" is newly read. The summary still counts "Stays" among
    // the two scanned sets and keeps "Gone" after them as preserved.
    EXPECT_EQ(manager->scan(false), 1);
    EXPECT_EQ(setNames(*manager), QStringList({"New", "Stays", "Gone"}));
    EXPECT_EQ(manager->currentSets()[2].kx5Account, QStringLiteral("gone"));
    EXPECT_TRUE(logs.contains(QStringLiteral("info: CREDENTIALS updated: 2 scanned + 1 preserved = 3 set(s)")));
}

TEST_F(CredentialTest, UnchangedFileDoesNotBringBackADeletedSet)
{
    write(QStringLiteral("Desktop/credentials_Main.xml"), simpleCredentials());
    auto manager = makeManager();
    ASSERT_EQ(manager->scan(false), 1);
    // Clearing the sets does not clear the record of the file's modification time, so an unforced
    // scan does not bring the set back.
    manager->setCurrentSets({});
    EXPECT_EQ(manager->scan(false), 0);
    EXPECT_TRUE(manager->currentSets().isEmpty());
    // Only a forced scan imports the unchanged file again.
    EXPECT_EQ(manager->scan(true), 1);
    EXPECT_EQ(setNames(*manager), QStringList({"Main"}));
}

TEST_F(CredentialTest, DesktopProviderAndUnlistableLocations)
{
    write(QStringLiteral("Desktop/credentials_Desk.xml"), simpleCredentials());
    write(QStringLiteral("granted/credentials_Granted.xml"), simpleCredentials());
    const QString notAFolder = write(QStringLiteral("plain-file"), "x");
    auto manager = makeManager();
    // Of these, only the plain file produces a "cannot list" line. Both absent folders are passed
    // over without a log line, whatever their flag.
    manager->setAdditionalScanLocations({{QUrl::fromLocalFile(notAFolder), false},
                                         {QUrl::fromLocalFile(home.file(QStringLiteral("absent"))), true},
                                         {QUrl::fromLocalFile(home.file(QStringLiteral("absent2"))), false}});
    QList<QUrl> cleaned;
    manager->setDesktopURLCleanup([&cleaned](const QUrl &url) { cleaned.append(url); });

    manager->setDesktopURLProvider([] { return std::optional<QUrl>(); });
    // With no Desktop URL, the Desktop folder is skipped and the cleanup callback is not called.
    EXPECT_EQ(manager->scan(false), 0);
    EXPECT_EQ(logs, QStringList({"info: CREDENTIALS scan: no Desktop access (provider returned nil)",
                                 "info: CREDENTIALS scan: cannot list " + notAFolder}));
    EXPECT_TRUE(cleaned.isEmpty());

    const QUrl granted = QUrl::fromLocalFile(home.file(QStringLiteral("granted")));
    manager->setDesktopURLProvider([granted] { return std::optional<QUrl>(granted); });
    // The provided URL replaces Desktop, so Desktop/credentials_Desk.xml is never read. The
    // cleanup runs once, with that same URL.
    EXPECT_EQ(manager->scan(false), 1);
    EXPECT_EQ(setNames(*manager), QStringList({"Granted"}));
    EXPECT_EQ(cleaned, QList<QUrl>({granted}));
}

TEST_F(CredentialTest, PipelineSelectionsApplyToScannedSets)
{
    write(QStringLiteral("Desktop/credentials_Main.xml"), credentialsText({{"kx5_account", "a"},
                                                                           {"kx5_location", "ABCD1234"},
                                                                           {"kx5_2_account", "b"},
                                                                           {"kx5_2_location", "EFGH5678"}}));
    auto manager = makeManager();
    // The pipeline is chosen for "Main" before any set of that name exists, and it still applies
    // when the scan creates the set.
    manager->choosePipeline(QStringLiteral("kx5-2"), QStringLiteral("Main"));
    ASSERT_EQ(manager->scan(false), 1);
    EXPECT_EQ(manager->currentSets()[0].selectedPipeline, QStringLiteral("kx5-2"));
    // The active account follows the chosen pipeline, so "b" is returned instead of the kx5
    // account "a".
    EXPECT_EQ(manager->currentSets()[0].activeAccount(), QStringLiteral("b"));
}
