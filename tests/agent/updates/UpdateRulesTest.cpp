// The version, pin, name, URL and window rules of the update service, as tables.
#include "UpdateTestSupport.h"

#include "agent/updates/UpdateError.h"
#include "agent/updates/UpdateRules.h"

#include <QTimeZone>

namespace vigilex {
namespace {

using namespace UpdateRules;
using test::release;

InstalledApp installedApp(const QString &bundleId, const QString &version, const QString &build,
                          const QString &path = QStringLiteral("/Applications/X.app"))
{
    InstalledApp app;
    app.bundleId = bundleId;
    app.version = version;
    app.build = build;
    app.path = path;
    return app;
}

TEST(UpdateRules, NewerThanTable)
{
    struct Case
    {
        const char *release;
        std::optional<QString> releaseBuild;
        const char *installed;
        std::optional<QString> installedBuild;
        bool newer;
    };
    const Case cases[] = {
        {"2.3.0", {}, "2.3", {}, true}, // more parts: newer than its own prefix
        {"2.3", {}, "2.3.0", {}, false},
        {"2.9", {}, "2.10", {}, false}, // numeric, not text, order
        {"2.10", {}, "2.9", {}, true},
        {"3.1", QStringLiteral("57"), "3.1", QStringLiteral("b42"), true}, // build numbers break the tie
        {"3.1", {}, "3.1", QStringLiteral("b42"), false},                  // a release without a build never wins
        {"3.1", QStringLiteral("57"), "3.1", {}, false},                   // nor against a copy without one
        {"3.1", QStringLiteral("build 41"), "3.1", QStringLiteral("b42"), false},
        {"Version 4.2.1 (beta)", {}, "4.2", {}, true},
        {"beta", {}, "1.0", {}, true}, // no digits: compared whole, "b" > "1"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.release) + " vs " + c.installed);
        EXPECT_EQ(release(test::kTether, QString::fromUtf8(c.release), c.releaseBuild)
                      .isNewer(QString::fromUtf8(c.installed), c.installedBuild),
                  c.newer);
    }
}

TEST(UpdateRules, ApplicableUpdatesKeepTheServersOrderAndNeverListOurOwnApp)
{
    const std::vector<AvailableUpdate> server = {
        release(test::kOwnId, QStringLiteral("9.0")), release(test::kKiosk, QStringLiteral("2.3.0")),
        release(test::kTether, QStringLiteral("2.9")), release(test::kPrint, QStringLiteral("1.0")),
        release(test::kKiosk, QStringLiteral("2.4"))};
    const std::vector<InstalledApp> installed = {
        installedApp(test::kOwnId, QStringLiteral("1.0"), QStringLiteral("1")),
        installedApp(test::kKiosk, QStringLiteral("2.3"), QStringLiteral("Unknown")),
        installedApp(test::kTether, QStringLiteral("2.10"), QStringLiteral("5"))};
    const auto applicable = computeAvailableUpdates(server, installed, test::kOwnId);
    ASSERT_EQ(applicable.size(), 2u);
    EXPECT_EQ(applicable[0], server[1]);
    EXPECT_EQ(applicable[1], server[4]);
    // Without an own identifier, the agent's release is an update like any other.
    EXPECT_EQ(computeAvailableUpdates(server, installed, std::nullopt).size(), 3u);
}

TEST(UpdateRules, InstalledVersionVerification)
{
    struct Case
    {
        std::optional<QString> installed;
        const char *expected;
        std::optional<QString> problem;
    };
    const QString noVersion =
        QStringLiteral("Install finished, but the installed app shows no version, so it can't be confirmed as ");
    const auto mismatch = [](const char *i, const char *e) {
        return QStringLiteral("Install finished, but the app on disk is %1, not %2. The update archive may hold a "
                              "different version")
            .arg(QString::fromUtf8(i), QString::fromUtf8(e));
    };
    const Case cases[] = {
        {QStringLiteral("2.1"), "2.1", {}},
        {QStringLiteral("2.1.0"), "2.1", {}},
        {QStringLiteral("2.01"), "2.1", {}},
        {QStringLiteral(" 2.1"), "2.1", {}},
        {QStringLiteral("2.1"), "v2.1 (build 7)", {}},
        {QStringLiteral("2.3"), "2.3.0", {}},
        {std::nullopt, "2.1", noVersion + QStringLiteral("2.1")},
        {QStringLiteral(""), "2.1", noVersion + QStringLiteral("2.1")},
        {QStringLiteral(" \t "), "2.1", noVersion + QStringLiteral("2.1")},
        {QStringLiteral("beta"), "2.1", mismatch("beta", "2.1")},
        {QStringLiteral("2.2"), "2.1", mismatch("2.2", "2.1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installed.value_or(QStringLiteral("(none)")).toStdString() + " vs " + c.expected);
        EXPECT_EQ(verifyInstalledVersion(c.installed, QString::fromUtf8(c.expected)), c.problem);
    }
    EXPECT_EQ(versionComponents(QStringLiteral("2.01.0")), (std::vector<qint64>{2, 1}));
    EXPECT_EQ(versionComponents(QStringLiteral("1.0.0")), (std::vector<qint64>{1}));
    EXPECT_EQ(versionComponents(QStringLiteral("0")), (std::vector<qint64>{0}));
    EXPECT_EQ(versionComponents(QString()), (std::vector<qint64>{}));
    EXPECT_EQ(versionComponents(QStringLiteral("2.x")), std::nullopt);
}

TEST(UpdateRules, PinsCompareNumericPartsAsText)
{
    const QMap<QString, QString> pins{{test::kTether, QStringLiteral("2.4")}};
    struct Case
    {
        const char *version;
        bool allowed;
    };
    for (const Case &c : {Case{"2.4", true}, Case{"2.4 (300)", true}, Case{"2.4.0", false}, Case{"2.5", false}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(pinAllows(pins, release(test::kTether, QString::fromUtf8(c.version))), c.allowed);
    }
    EXPECT_TRUE(pinAllows(pins, release(test::kKiosk, QStringLiteral("9"))));
    EXPECT_TRUE(pinAllows({}, release(test::kTether, QStringLiteral("9"))));
}

TEST(UpdateRules, BackupNamesAreOneSafeComponent)
{
    struct Case
    {
        const char *bundle;
        const char *version;
        const char *build;
        const char *name;
    };
    const Case cases[] = {
        {"/Applications/Viewer.app", "2.4.1", "812", "Viewer_2.4.1_b812.app"},
        {"/Applications/Viewer.app", "3.0 (rc)", "build 77", "Viewer_3.0_b77.app"},
        {"/Applications/Viewer.app", "Unknown", "Unknown", "Viewer_Unknown_bUnknown.app"},
        {"/Applications/Viewer.app", "../../x", "../../../etc", "Viewer____.._x_b___.._.._etc.app"},
        {"/Applications/..app", "1", "1", "__1_b1.app"},
        {"/Applications/Viewer.app", "v\n/1", "a/b", "Viewer_1_ba_b.app"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name =
            backupFileName(QString::fromUtf8(c.bundle), QString::fromUtf8(c.version), QString::fromUtf8(c.build));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
    }
    EXPECT_EQ(safeNameComponent(QString()), QStringLiteral("_"));
    EXPECT_EQ(safeNameComponent(QStringLiteral("..")), QStringLiteral("__"));
    EXPECT_EQ(safeNameComponent(QString(300, QLatin1Char('a'))).size(), 80);
}

TEST(UpdateRules, DownloadURLsAndStagedExtensions)
{
    struct UrlCase
    {
        const char *text;
        const char *parsed; // nullptr: refused
    };
    const UrlCase urls[] = {
        {"https://cdn.example.com/Tether 2 [beta].zip", "https://cdn.example.com/Tether%202%20%5Bbeta%5D.zip"},
        {"http://127.0.0.1:8080/a.zip", "http://127.0.0.1:8080/a.zip"},
        {"http://localhost/a.zip", "http://localhost/a.zip"},
        {"http://cdn.example.com/a.zip", nullptr}, // plain http off loopback
        {"ftp://cdn.example.com/a.zip", nullptr},
        {"file:///etc/passwd", nullptr},
        {"https://user:secret@cdn.example.com/a.zip", nullptr},
        {"https://", nullptr},
        {"not a url", nullptr},
    };
    for (const UrlCase &c : urls) {
        SCOPED_TRACE(c.text);
        const auto url = downloadURL(QString::fromUtf8(c.text));
        if (c.parsed) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.parsed));
        } else {
            EXPECT_FALSE(url);
        }
    }
    EXPECT_TRUE(
        isAllowedRedirect(QUrl(QStringLiteral("https://a.example/x")), QUrl(QStringLiteral("https://b.example/y"))));
    EXPECT_FALSE(
        isAllowedRedirect(QUrl(QStringLiteral("https://a.example/x")), QUrl(QStringLiteral("http://127.0.0.1/y"))));
    EXPECT_FALSE(
        isAllowedRedirect(QUrl(QStringLiteral("http://127.0.0.1/x")), QUrl(QStringLiteral("http://b.example/y"))));
    EXPECT_TRUE(
        isAllowedRedirect(QUrl(QStringLiteral("http://127.0.0.1/x")), QUrl(QStringLiteral("https://b.example/y"))));

    struct ExtensionCase
    {
        const char *url;
        const char *extension;
    };
    const ExtensionCase extensions[] = {
        {"https://h/a/Tether.zip", "zip"},
        {"https://h/a/Tether.ZIP", "ZIP"},
        {"https://h/a/", "zip"},
        {"https://h/a/Tether", ""},
        {"https://h/a/..%2F..%2Fx.zip", "zip"},
        {"https://h/a/x.zip%2F..", ""},
        {"https://h/a/.zip", "zip"},
        {"https://h/a/x.z%C3%A9", ""},
        {"https://h/a/x.tar.gz?y=1", "gz"},
        {"https://h/a/x.aaaaaaaaaaaaaaaaa", ""},
    };
    for (const ExtensionCase &c : extensions) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(stagedFileExtension(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.extension));
    }
}

TEST(UpdateRules, UpdateWindowsInLocalTime)
{
    const auto policy = [](qint64 start, qint64 end, Weekdays days = Weekdays::allDays()) {
        UpdatePolicy p;
        p.mode = UpdatePolicy::UpdateMode::automatic;
        p.windowStart = start;
        p.windowEnd = end;
        p.days = days;
        return p;
    };
    // 2026-03-04 is a Wednesday, 2026-03-07 a Saturday, 2026-03-08 a Sunday.
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc());
    };
    struct Case
    {
        UpdatePolicy policy;
        QDateTime now;
        std::optional<QDateTime> opening;
    };
    const Case cases[] = {
        {policy(22, 6), at(4, 23, 30), at(4, 22, 0)},
        {policy(22, 6), at(5, 5, 59), at(4, 22, 0)}, // the same window, opened the evening before
        {policy(22, 6), at(5, 6, 0), std::nullopt},
        {policy(22, 6), at(4, 21, 59), std::nullopt},
        {policy(2, 5), at(4, 4, 59), at(4, 2, 0)},
        {policy(2, 5), at(4, 5, 0), std::nullopt},
        {policy(9, 9), at(4, 9, 0), std::nullopt},
        {policy(0, 0), at(4, 0, 0), std::nullopt},
        {policy(0, 24), at(4, 23, 59), at(4, 0, 0)},
        {policy(-1, 30), at(4, 12, 0), std::nullopt}, // bounds outside 0...24: empty, not all day
        {policy(25, 3), at(4, 1, 0), std::nullopt},
        {policy(0, 24, Weekdays::mondayToFriday()), at(7, 12, 0), std::nullopt},
        {policy(0, 24, Weekdays::mondayToFriday()), at(8, 12, 0), std::nullopt},
        {policy(0, 24, Weekdays::mondayToFriday()), at(6, 12, 0), at(6, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2 at %3")
                         .arg(c.policy.windowStart)
                         .arg(c.policy.windowEnd)
                         .arg(c.now.toString(Qt::ISODate))
                         .toStdString());
        EXPECT_EQ(currentWindowOpening(c.policy, c.now), c.opening);
    }
}

TEST(UpdateRules, ExcludedPathsAndErrorTexts)
{
    for (const char *excluded :
         {"/home/u/.Trash/X.app", "/home/u/.local/share/Trash/files/X.app", "/media/disk/.Trash-1000/files/X.app",
          "/b/DerivedData/X.app", "/Users/u/Library/Developer/X.app"}) {
        EXPECT_TRUE(isExcludedAppPath(QString::fromUtf8(excluded))) << excluded;
    }
    for (const char *kept : {"/Applications/X.app", "/home/u/Applications/Trash.app", "/opt/.TrashX/X.app"}) {
        EXPECT_FALSE(isExcludedAppPath(QString::fromUtf8(kept))) << kept;
    }
    EXPECT_EQ(UpdateError(UpdateError::Kind::extractionFailed).description(),
              QStringLiteral("Failed to extract update archive"));
    EXPECT_EQ(UpdateError(UpdateError::Kind::noAppInArchive).description(),
              QStringLiteral("No .app found in update package"));
    EXPECT_EQ(UpdateError(UpdateError::Kind::dmgMountFailed).description(), QStringLiteral("Failed to mount DMG"));
}

} // namespace
} // namespace vigilex
