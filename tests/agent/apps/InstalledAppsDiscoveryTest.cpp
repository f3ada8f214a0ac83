/*
 * Tests installed-app discovery: the fixed set of known bundle identifiers, validating identifiers
 * from outside, version and build comparison, and scanning the applications and user applications
 * roots for bundles of known apps. When several copies of a known app exist, the newer one is
 * kept; on a tie the one found first stays. Discovered apps are described by name, version, build,
 * running state, size on disk and last-opened time, and turned into report entries and app refs.
 * Size and last-opened checks use real file system figures, so they depend on the volume the test
 * runs on.
 */
#include "agent/apps/InstalledAppsDiscovery.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace vigilex {
namespace {

using test::PlistFormat;

using test::kKiosk;
using test::kTether;
const QString kPrint = QStringLiteral("com.morvane.QUAV-Print");

class DiscoveryTest : public test::AgentTest
{
protected:
    test::TestAgent agent{home.path()};
    // The two roots that discovery scans, taken from the test agent's paths.
    QString apps = agent.context.paths.applications;
    QString userApps = agent.context.paths.userApplications;
    InstalledAppsDiscovery discovery{agent.context};
};

TEST(InstalledAppsDiscovery, TheKnownSetHoldsTheMakersAppsAndOurOwn)
{
    const auto &known = InstalledAppsDiscovery::knownBundleIDs();
    // Both the set and the list hold 45 identifiers.
    EXPECT_EQ(known.size(), 45);
    EXPECT_EQ(InstalledAppsDiscovery::knownBundleIDList().size(), 45);
    EXPECT_TRUE(known.contains(QStringLiteral("com.morvane.QUAV-Vigilex")));
    for (const QString &id : known) {
        // Every known identifier starts with the maker's prefix and also passes the validity
        // check.
        EXPECT_TRUE(id.startsWith(QLatin1String("com.morvane."))) << id.toStdString();
        EXPECT_TRUE(InstalledAppsDiscovery::isValidBundleId(id)) << id.toStdString();
    }
}

TEST(InstalledAppsDiscovery, BundleIdentifiersFromOutsideAreChecked)
{
    // Letters, digits, dots, underscores and hyphens are allowed, including a single letter and a
    // leading digit.
    for (const char *valid : {"com.morvane.QUAV-Tether", "a", "org.example.my_app2", "9lives.app"}) {
        EXPECT_TRUE(InstalledAppsDiscovery::isValidBundleId(QString::fromUtf8(valid))) << valid;
    }
    // Rejected: empty, a leading dot or hyphen, path separators, spaces, shell characters,
    // non-ASCII letters and control characters.
    for (const char *invalid :
         {"", ".hidden", "-x", "../etc/passwd", "com.x/y", "a b", "a;rm -rf", "caf\xc3\xa9", "$(id)", "a\nb"}) {
        EXPECT_FALSE(InstalledAppsDiscovery::isValidBundleId(QString::fromUtf8(invalid))) << invalid;
    }
    // 255 characters is the longest accepted; 256 fails.
    EXPECT_FALSE(InstalledAppsDiscovery::isValidBundleId(QString(256, QLatin1Char('a'))));
    EXPECT_TRUE(InstalledAppsDiscovery::isValidBundleId(QString(255, QLatin1Char('a'))));
}

TEST(InstalledAppsDiscovery, VersionAndNewerRules)
{
    // The first run of digits and dots is taken: 3.1, not the later 2.
    EXPECT_EQ(InstalledAppsDiscovery::extractVersionNumber(QStringLiteral("Version 3.1, beta 2")),
              QStringLiteral("3.1"));
    // Text with no digits comes back unchanged.
    EXPECT_EQ(InstalledAppsDiscovery::extractVersionNumber(QStringLiteral("beta")), QStringLiteral("beta"));
    // The run stops at a doubled dot, so 2.10.1.
    EXPECT_EQ(InstalledAppsDiscovery::extractVersionNumber(QStringLiteral("2.10.1..3")), QStringLiteral("2.10.1"));

    auto info = [](std::optional<QString> version, std::optional<QString> build) {
        return std::optional<BundleInfo>(BundleInfo{QStringLiteral("id"), std::nullopt, version, build});
    };
    // Versions compare number by number, so 2.10 beats 2.9. With equal versions a build only
    // decides when both sides have one: b12 beats b9 and 12 beats 9, but a build against none is
    // never newer, either way round. Equal pairs are not newer. A missing bundle loses against any
    // present one.
    const struct
    {
        std::optional<BundleInfo> a, b;
        bool newer;
    } cases[] = {
        {info(QStringLiteral("2.10"), {}), info(QStringLiteral("2.9"), {}), true},
        {info(QStringLiteral("2.9"), {}), info(QStringLiteral("2.10"), {}), false},
        {info(QStringLiteral("Version 3.1, beta 2"), {}), info(QStringLiteral("3.0.9"), {}), true},
        {info(QStringLiteral("1.0"), QStringLiteral("b12")), info(QStringLiteral("1.0"), QStringLiteral("b9")), true},
        {info(QStringLiteral("1.0"), QStringLiteral("9")), info(QStringLiteral("1.0"), QStringLiteral("12")), false},
        {info(QStringLiteral("1.0"), QStringLiteral("12")), info(QStringLiteral("1.0"), {}), false},
        {info(QStringLiteral("1.0"), {}), info(QStringLiteral("1.0"), QStringLiteral("1")), false},
        {info(QStringLiteral("1.0"), QStringLiteral("5")), info(QStringLiteral("1.0"), QStringLiteral("5")), false},
        {info(QStringLiteral("1"), {}), std::nullopt, true}, // absent counts as empty text
        {std::nullopt, info(QStringLiteral("1"), {}), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(InstalledAppsDiscovery::isNewer(cases[i].a, cases[i].b), cases[i].newer) << "case " << i;
    }
}

TEST_F(DiscoveryTest, TheNewestCopyWinsAndTiesKeepTheFirstFound)
{
    // 2.10 beats 2.9 wherever it lies.
    test::writeApp(apps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether"), QStringLiteral("2.9"),
                   QStringLiteral("100"));
    const QString newer =
        test::writeApp(apps + QStringLiteral("/Old Stuff"), QStringLiteral("Tether.app"), kTether,
                       QStringLiteral("Tether"), QStringLiteral("2.10"), QStringLiteral("1"), PlistFormat::Binary);
    // Equal versions: the greater build wins ...
    test::writeApp(apps, QStringLiteral("Kiosk.app"), kKiosk, QStringLiteral("Kiosk"), QStringLiteral("3.1"),
                   QStringLiteral("b5"));
    // Equal versions, so build 7 beating b5 decides this pair.
    const QString kioskBuild7 =
        test::writeApp(apps + QStringLiteral("/Sub"), QStringLiteral("Kiosk.app"), kKiosk, QStringLiteral("Kiosk"),
                       QStringLiteral("3.1"), QStringLiteral("build 7"));
    // ... and without a build on either side the copy found first stays.
    const QString printFirst = test::writeApp(apps, QStringLiteral("A Print.app"), kPrint, QStringLiteral("Print"),
                                              QStringLiteral("4.0"), QString());
    test::writeApp(apps, QStringLiteral("B Print.app"), kPrint, QStringLiteral("Print"), QStringLiteral("4.0"),
                   QStringLiteral("99"));

    const auto found = discovery.scanApplicationsFolderForKnownApps();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.value(kTether).path, newer);
    EXPECT_EQ(found.value(kKiosk).path, kioskBuild7);
    EXPECT_EQ(found.value(kPrint).path, printFirst);
    EXPECT_EQ(discovery.scanApplicationsFolder(kTether)->path, newer);
    // An identifier with no copy on disk gives nothing.
    EXPECT_FALSE(discovery.scanApplicationsFolder(QStringLiteral("com.morvane.QUAV-Booth")));
}

TEST_F(DiscoveryTest, NestedBundlesHiddenItemsAndUnknownAppsAreNotFound)
{
    const QString outer = test::writeApp(apps, QStringLiteral("Outer.app"), QStringLiteral("com.example.outer"),
                                         QStringLiteral("Outer"), QStringLiteral("1"), QStringLiteral("1"));
    // A known app inside another bundle's Contents is not found.
    test::writeApp(outer + QStringLiteral("/Contents/Helpers"), QStringLiteral("Tether.app"), kTether,
                   QStringLiteral("Inner"), QStringLiteral("1"), QStringLiteral("1"));
    // A known app in a hidden folder, and a bundle whose own name starts with a dot, are both
    // skipped.
    test::writeApp(apps + QStringLiteral("/.hidden"), QStringLiteral("Kiosk.app"), kKiosk, QStringLiteral("Kiosk"),
                   QStringLiteral("1"), QStringLiteral("1"));
    test::writeApp(apps, QStringLiteral(".Print.app"), kPrint, QStringLiteral("Print"), QStringLiteral("1"),
                   QStringLiteral("1"));
    // An uppercase .APP extension does not count as a bundle.
    test::writeApp(apps, QStringLiteral("Upper.APP"), QStringLiteral("com.morvane.QUAV-Booth"), QStringLiteral("Booth"),
                   QStringLiteral("1"), QStringLiteral("1"));
    // A link to a folder is not followed.
    QDir().mkpath(home.path() + QStringLiteral("/elsewhere"));
    test::writeApp(home.path() + QStringLiteral("/elsewhere"), QStringLiteral("Scan.app"),
                   QStringLiteral("com.morvane.QUAV-Scan"), QStringLiteral("Scan"), QStringLiteral("1"),
                   QStringLiteral("1"));
    QFile::link(home.path() + QStringLiteral("/elsewhere"), apps + QStringLiteral("/linked"));

    // Nothing found either in the scan or in the full discovery.
    EXPECT_TRUE(discovery.scanApplicationsFolderForKnownApps().isEmpty());
    EXPECT_TRUE(discovery.discoverInstalledApps().empty());
}

TEST_F(DiscoveryTest, DiscoveryDescribesEveryKnownAppOfBothRootsSortedByName)
{
    test::writeApp(apps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether"), QStringLiteral("2.0"),
                   QStringLiteral("20"), PlistFormat::Binary);
    const QString userKiosk =
        test::writeApp(userApps, QStringLiteral("Kiosk Mode.app"), kKiosk, QString(), QStringLiteral("1.5"), QString());
    test::writeAppBundle(apps, QStringLiteral("Print.app"),
                         {{QStringLiteral("CFBundleIdentifier"), kPrint},
                          {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.1")},
                          {QStringLiteral("CFBundleVersion"), qint64(44)}}); // a number is no build text
    // Other is not a known app, so it is not listed.
    test::writeApp(apps, QStringLiteral("Other.app"), QStringLiteral("com.example.other"), QStringLiteral("Other"),
                   QStringLiteral("1"), QStringLiteral("1"));
    // Running from a path other than the discovered bundle.
    agent.processes.addApp(kKiosk, 4242, QStringLiteral("Kiosk"), QStringLiteral("/somewhere/else/Kiosk.app"));

    const auto list = discovery.discoverInstalledApps();
    // Sorted by name: Kiosk Mode, Print, Tether.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, QStringLiteral("Kiosk Mode")); // no CFBundleName: the folder name
    EXPECT_EQ(list[0].path, userKiosk);
    EXPECT_EQ(list[0].version, QStringLiteral("1.5"));
    EXPECT_EQ(list[0].build, QStringLiteral("Unknown"));
    EXPECT_TRUE(list[0].isRunning); // a copy running from another path counts
    EXPECT_EQ(list[1].name, QStringLiteral("Print"));
    EXPECT_EQ(list[1].build, QStringLiteral("Unknown"));
    EXPECT_EQ(list[2].name, QStringLiteral("Tether"));
    EXPECT_EQ(list[2].build, QStringLiteral("20"));
    EXPECT_FALSE(list[2].isRunning);
    for (const auto &app : list) {
        EXPECT_TRUE(app.isQuavApp);
        EXPECT_EQ(app.iconName, app.name);
        // Each entry has a size because each bundle exists on disk.
        EXPECT_TRUE(app.fileSize.has_value());
    }

    // The applications folder alone.
    const auto async = discovery.discoverInstalledAppsAsync();
    ASSERT_EQ(async.size(), 2u);
    EXPECT_EQ(async[0].bundleId, kPrint);
    EXPECT_EQ(async[1].bundleId, kTether);

    EXPECT_TRUE(discovery.isRunning(kKiosk));
    EXPECT_FALSE(discovery.isRunning(kTether));
}

TEST_F(DiscoveryTest, LookupOfAnIdentifierFromOutside)
{
    test::writeApp(userApps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether"), QStringLiteral("1.0"),
                   QStringLiteral("1"));
    const QString appsCopy = test::writeApp(apps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether"),
                                            QStringLiteral("1.0"), QStringLiteral("1"));
    // Equal version and build in both roots; the applications root is scanned first, so its copy
    // stays.
    EXPECT_EQ(discovery.findApp(kTether)->path, appsCopy); // a tie: the applications folder comes first
    // A path-like value fails the identifier check and is not looked up.
    EXPECT_FALSE(discovery.findApp(QStringLiteral("../Applications/Tether.app")));
    EXPECT_FALSE(discovery.findApp(QString()));
    EXPECT_FALSE(discovery.findApp(QStringLiteral("com.morvane.QUAV-Booth")));
}

TEST(InstalledAppsDiscovery, ReportEntryKeys)
{
    InstalledApp app;
    app.bundleId = kTether;
    app.name = QStringLiteral("Tether");
    app.version = QStringLiteral("2.10");
    app.build = QStringLiteral("Unknown");
    app.path = QStringLiteral("/Applications/Tether.app");
    app.isRunning = true;
    app.isQuavApp = true;
    // Without a file size or a last-opened time the entry has exactly these seven keys.
    QJsonObject entry = InstalledAppsDiscovery::installedAppReport(app);
    EXPECT_EQ(entry, (QJsonObject{{"bundle_id", kTether},
                                  {"name", "Tether"},
                                  {"version", "2.10"},
                                  {"build", "Unknown"},
                                  {"path", "/Applications/Tether.app"},
                                  {"is_running", true},
                                  {"is_quav_app", true}}));

    app.fileSize = 1572864;
    app.lastOpened = QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9, 750), Qt::UTC);
    entry = InstalledAppsDiscovery::installedAppReport(app);
    // 1572864 bytes / 1048576 = 1.5 MB.
    EXPECT_EQ(entry.value("file_size_mb").toDouble(), 1.5);
    // The milliseconds are dropped from the ISO time.
    EXPECT_EQ(entry.value("last_opened").toString(), QStringLiteral("2026-01-05T07:08:09Z"));
    app.fileSize = 0;
    EXPECT_EQ(InstalledAppsDiscovery::installedAppReport(app).value("file_size_mb").toDouble(), 0.0);
    // A zero size is still written, as a number.
    EXPECT_TRUE(InstalledAppsDiscovery::installedAppReport(app).value("file_size_mb").isDouble());
}

// Disk space actually allocated for path, in 512-byte blocks, without following links; -1 if lstat
// fails.
qint64 allocated(const QString &path)
{
    struct stat st
    {
    };
    // st_blocks counts 512-byte units, whatever the block size of the file system.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

TEST_F(DiscoveryTest, BundleSizeCountsTheAllocatedBlocksOfVisibleFiles)
{
    const QString bundle = apps + QStringLiteral("/Sized.app");
    const QString data = bundle + QStringLiteral("/Contents/Resources/data.bin");
    QDir().mkpath(QFileInfo(data).absolutePath());
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1572864 bytes of real data, so blocks are allocated for them.
    file.write(QByteArray(1572864, 'x'));
    file.close();
    // A hidden file inside the bundle; its blocks must not be counted.
    QFile hidden(bundle + QStringLiteral("/Contents/.cache"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write(QByteArray(65536, 'y'));
    hidden.close();
    QFile::link(data, bundle + QStringLiteral("/Contents/link")); // a link counts for nothing

    // Only the visible file's blocks count; the hidden file and the link add nothing.
    EXPECT_EQ(InstalledAppsDiscovery::bundleSize(bundle), allocated(data));
    EXPECT_EQ(InstalledAppsDiscovery::bundleSize(apps + QStringLiteral("/Missing.app")), std::nullopt);
    QDir().mkpath(apps + QStringLiteral("/Empty.app"));
    // An existing bundle with no files has size 0, unlike a missing one, which has none.
    EXPECT_EQ(InstalledAppsDiscovery::bundleSize(apps + QStringLiteral("/Empty.app")), 0);

    // A known app whose bundle can no longer be walked has no size in its entry.
    InstalledApp app = InstalledAppsDiscovery::makeInstalledApp(
        kTether, FoundBundle{apps + QStringLiteral("/Missing.app"), std::nullopt}, {});
    EXPECT_EQ(app.name, QStringLiteral("Missing"));
    // The name comes from the folder name and the version becomes Unknown when no bundle info is
    // given.
    EXPECT_EQ(app.version, QStringLiteral("Unknown"));
    EXPECT_FALSE(InstalledAppsDiscovery::installedAppReport(app).contains("file_size_mb"));
    EXPECT_FALSE(InstalledAppsDiscovery::installedAppReport(app).contains("last_opened"));
}

TEST_F(DiscoveryTest, LastOpenedIsWhenTheExecutableWasReadAfterItWasWritten)
{
    const QString bundle = test::writeApp(apps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether"),
                                          QStringLiteral("1"), QStringLiteral("1"));
    const QByteArray exe = QFile::encodeName(bundle + QStringLiteral("/Contents/MacOS/app"));
    auto setTimes = [&](qint64 accessed, qint64 modified) {
        // utimensat takes the access time first and the modification time second.
        const timespec times[2] = {{accessed, 0}, {modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, exe.constData(), times, 0), 0);
    };
    struct statvfs volume
    {
    };
    ASSERT_EQ(::statvfs(exe.constData(), &volume), 0);
    setTimes(1'770'000'000, 1'760'000'000);
    // On a volume mounted without access times, reads are not recorded, so there is no last-opened
    // time and the rest of the test is skipped.
    if (volume.f_flag & ST_NOATIME) {
        EXPECT_EQ(InstalledAppsDiscovery::lastOpened(bundle), std::nullopt); // not recorded here
        return;
    }
    // Accessed after it was modified, so the access time is taken as the last-opened time.
    EXPECT_EQ(InstalledAppsDiscovery::lastOpened(bundle), QDateTime::fromSecsSinceEpoch(1'770'000'000, Qt::UTC));
    setTimes(1'760'000'000, 1'760'000'000); // never read since it was written
    // Access equal to modification is treated as never opened.
    EXPECT_EQ(InstalledAppsDiscovery::lastOpened(bundle), std::nullopt);
    EXPECT_EQ(InstalledAppsDiscovery::lastOpened(apps + QStringLiteral("/Missing.app")), std::nullopt);
}

TEST_F(DiscoveryTest, LocalAppRefsListEveryBundleOnceAndEveryKnownApp)
{
    test::writeApp(apps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether Main"), QStringLiteral("1"),
                   QStringLiteral("1"));
    // The same identifier in the user root with another name; only one ref is made for it.
    test::writeApp(userApps, QStringLiteral("Tether.app"), kTether, QStringLiteral("Tether User"), QStringLiteral("1"),
                   QStringLiteral("1"));
    test::writeAppBundle(apps, QStringLiteral("viewer.app"),
                         {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.Viewer")},
                          {QStringLiteral("CFBundleDisplayName"), QStringLiteral("viewer Pro")},
                          {QStringLiteral("CFBundleName"), QStringLiteral("Viewer")}},
                         PlistFormat::Binary);
    test::writeAppBundle(apps, QStringLiteral("Nameless.app"),
                         {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.nameless")}});
    // A bundle without an identifier gives no ref.
    test::writeAppBundle(apps, QStringLiteral("NoId.app"), {{QStringLiteral("CFBundleName"), QStringLiteral("NoId")}});

    const auto refs = discovery.localAppRefs();
    EXPECT_EQ(refs.size(), 45u + 2u); // every known app once, plus the two others with an identifier
    auto find = [&](const QString &id) -> std::optional<AppRef> {
        for (const auto &ref : refs) {
            if (ref.bundleId == id) {
                return ref;
            }
        }
        return std::nullopt;
    };
    // The applications root's copy supplies the name.
    EXPECT_EQ(find(kTether), (AppRef{kTether, QStringLiteral("Tether Main"), true}));
    EXPECT_EQ(find(QStringLiteral("com.example.Viewer")),
              (AppRef{QStringLiteral("com.example.Viewer"), QStringLiteral("viewer Pro"), false}));
    // No name in the plist: the folder name without .app.
    EXPECT_EQ(find(QStringLiteral("com.example.nameless"))->name, QStringLiteral("Nameless"));
    // A known app that is not installed still gets a ref, named after its identifier's last part.
    EXPECT_EQ(find(kKiosk), (AppRef{kKiosk, QStringLiteral("QUAV-Kiosk"), true})); // not installed
    for (size_t i = 1; i < refs.size(); ++i) {
        // Refs are in name order, ignoring case.
        EXPECT_LE(refs[i - 1].name.compare(refs[i].name, Qt::CaseInsensitive), 0)
            << refs[i - 1].name.toStdString() << " / " << refs[i].name.toStdString();
    }
    // Same identifier, different names: the same id, different values.
    EXPECT_NE((AppRef{kTether, QStringLiteral("A"), true}), (AppRef{kTether, QStringLiteral("B"), true}));
}

TEST(InstalledAppsDiscovery, NoRootsNoApps)
{
    // No roots and no process or window source.
    InstalledAppsDiscovery discovery({}, AppWorkspace(nullptr, nullptr));
    EXPECT_TRUE(discovery.discoverInstalledApps().empty());
    EXPECT_TRUE(discovery.discoverInstalledAppsAsync().empty());
    EXPECT_FALSE(discovery.isRunning(kTether));
    // Even with nothing installed, each known app still gives one ref.
    EXPECT_EQ(discovery.localAppRefs().size(), 45u);
}

} // namespace
} // namespace vigilex
