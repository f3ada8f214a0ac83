/*
 * Tests the version rules and the update records built on them. numericVersion takes the first
 * dotted run of digits, buildNumber takes the build digits, and compareNumerically compares digit
 * runs by value with no width limit. isNewerRelease compares numeric versions first and looks at
 * builds only on a tie. AvailableUpdate derives its display texts and id, and AppUpdatesResponse
 * reports missing or wrong fields by path. UpdatePolicy covers its defaults, pin maps that are
 * read leniently, and an hour window that can wrap past midnight.
 */
#include "records/UpdateRecords.h"
#include "records/VersionRules.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;
using Mode = UpdatePolicy::UpdateMode;

namespace {

TEST(VersionRules, NumericVersion)
{
    // The first run of digits and dots is taken and a trailing dot dropped. "v2." gives "2",
    // "1..2" stops before the empty part and gives "1", and text with no digits comes back
    // unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"Version 3.2.1 (Release)", "3.2.1"},
        {"10.4b12", "10.4"},
        {"beta", "beta"},
        {"", ""},
        {"v2.", "2"},
        {"1..2", "1"},
        {"x 7.0.1-rc2", "7.0.1"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(numericVersion(in), out) << in;
    }
}

TEST(VersionRules, BuildNumber)
{
    // After a "b" or "build" prefix, in either case and with any whitespace, the digits keep
    // leading zeros, so "b007" gives "007", while a bare "007" gives "7". Text without usable
    // digits comes back unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"b123", "123"},
        {"build 45", "45"},
        {"1.2.3b45", "45"},
        {"b007", "007"},
        {"Build 45", "45"},
        {"2024.06.01", "2024"},
        {"007", "7"},
        {"rc", "rc"},
        {"12345678901234567890", "12345678901234567890"},
        {"12345678901234567890.17", "17"},
        {"build\t9", "9"},
        {"", ""},
        {"abc b", "abc b"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(buildNumber(in), out) << in;
    }
}

TEST(VersionRules, NumericComparison)
{
    struct Case
    {
        const char *a;
        const char *b;
        int order;
    };
    // Digit runs compare by value, so "1.10" follows "1.9" and "007" equals "7". An extra
    // component makes "2.3.0" greater than "2.3", and the empty string sorts before "0".
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"2.3.0", "2.3", 1},
        {"2.3", "2.3", 0},
        {"007", "7", 0},
        {"b12", "b9", 1},
        {"1a", "1b", -1},
        {"", "0", -1},
        // Runs far beyond 64 bits compare by value without overflow.
        {"123456789012345678901234567890", "123456789012345678901234567889", 1},
        {"99999999999999999999", "100000000000000000000", -1},
        {"0000000000000000000000000001", "2", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compareNumerically(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(compareNumerically(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(VersionRules, NewerThan)
{
    struct Case
    {
        const char *version;
        std::optional<QString> build;
        const char *installed;
        std::optional<QString> installedBuild;
        bool newer;
    };
    // Builds decide only when the numeric versions tie and both builds are present and not empty;
    // "1.9" b99 still loses to "1.10". The extra component makes "2.0.0" newer than "2.0".
    // Surrounding text is stripped, so "Version 2.0 (Release)" with "build 100" beats "2.0" with
    // "99".
    const Case cases[] = {
        {"2.10", std::nullopt, "2.9", std::nullopt, true},
        {"2.0.1", std::nullopt, "2.0", std::nullopt, true},
        {"2.0.0", std::nullopt, "2.0", std::nullopt, true},
        {"2.0", std::nullopt, "2.0", std::nullopt, false},
        {"1.9", "b99", "1.10", "b1", false},
        {"2.0", "b12", "2.0", "b9", true},
        {"2.0", "b9", "2.0", "b12", false},
        {"2.0", "b12", "2.0", std::nullopt, false},
        {"2.0", std::nullopt, "2.0", "b12", false},
        {"2.0", "", "2.0", "b12", false},
        {"2.0", "b12", "2.0", "", false}, // an empty installed build never makes a release newer
        {"Version 2.0 (Release)", "build 100", "2.0", "99", true},
        {"2.0", "b100000000000000000000001", "2.0", "b100000000000000000000000", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isNewerRelease(c.version, c.build, c.installed, c.installedBuild), c.newer)
            << c.version << " " << c.build.value_or("-").toStdString() << " vs " << c.installed;
    }
}

TEST(AvailableUpdate, DerivedTexts)
{
    AvailableUpdate update{"com.example.viewer", std::nullopt, "3.2.1", "b45", "https://x/v.zip", {}, {}, {}};
    // displayVersion adds the build in parentheses only when it is set and not empty. The id joins
    // bundle id, version and build with no separator, for example "com.example.viewer" + "3.2.1" +
    // "b45".
    EXPECT_EQ(update.displayVersion(), "3.2.1 (b45)");
    EXPECT_EQ(update.displayName(), "viewer");
    EXPECT_EQ(update.id(), "com.example.viewer3.2.1b45");
    update.version = "2.1";
    update.build.reset();
    EXPECT_EQ(update.id(), "com.example.viewer2.1");
    EXPECT_EQ(update.displayVersion(), "2.1");
    update.build = "";
    EXPECT_EQ(update.displayVersion(), "2.1");
    update.name = "";
    // An empty name is used as it is. Only an absent name falls back to the last dotted part of
    // the bundle id, or to the whole id when there is no dot.
    EXPECT_EQ(update.displayName(), "");
    update.bundleId = "viewer";
    update.name.reset();
    EXPECT_EQ(update.displayName(), "viewer");
    // isNewer compares against an installed version and build, and 2.1 is newer than 2.0.
    EXPECT_TRUE(update.isNewer("2.0", std::nullopt));
}

TEST(AvailableUpdate, Coding)
{
    // A null critical decodes as absent, and release_notes fills releaseNotes.
    const auto reply = AppUpdatesResponse::fromJson(
        jsonObject(R"({"updates":[{"bundle_id":"com.example.viewer","version":"2.1","download_url":"https://x",
                                   "critical":null,"release_notes":"Fixes"}]})"),
        KeyStyle::Wire);
    ASSERT_EQ(reply.updates.size(), 1u);
    EXPECT_EQ(reply.updates[0].critical, std::nullopt);
    EXPECT_EQ(reply.updates[0].releaseNotes, "Fixes");
    for (KeyStyle style : {KeyStyle::Wire, KeyStyle::File}) {
        vigilex::test::expectRoundTrip(reply, style);
    }
    // updates is required, every update needs download_url, and a string for the critical flag
    // fails at its indexed path.
    expectDecodeFails<AppUpdatesResponse>(jsonObject("{}"), KeyStyle::Wire, "updates");
    expectDecodeFails<AppUpdatesResponse>(
        jsonObject(
            R"({"updates":[{"bundle_id":"a","version":"1","download_url":"u"},{"bundle_id":"b","version":"1"}]})"),
        KeyStyle::Wire, "updates[1].download_url");
    expectDecodeFails<AppUpdatesResponse>(
        jsonObject(R"({"updates":[{"bundle_id":"a","version":"1","download_url":"u","critical":"yes"}]})"),
        KeyStyle::Wire, "updates[0].critical");
}

TEST(UpdatePolicy, DefaultsAndLenientPins)
{
    // An empty object decodes to the default policy: adminApproved mode, a 1 to 5 window, all
    // weekdays and no pins. All five keys are written back even at their defaults.
    const auto fresh = UpdatePolicy::fromJson(QJsonObject(), KeyStyle::Wire);
    EXPECT_EQ(fresh, UpdatePolicy());
    EXPECT_EQ(fresh.mode, Mode::adminApproved);
    EXPECT_EQ(fresh.windowStart, 1);
    EXPECT_EQ(fresh.windowEnd, 5);
    EXPECT_EQ(fresh.days, Weekdays::allDays());
    EXPECT_TRUE(fresh.pinnedVersions.isEmpty());
    EXPECT_EQ(fresh.toJson(KeyStyle::Wire).keys(),
              (QStringList{"days", "mode", "pinned_versions", "window_end", "window_start"}));

    // pinned_versions is read leniently. An array, a map with one non-string value, a string and
    // null each leave the pins empty, while mode and window_start are still read. Even the valid
    // "com.a" entry is not kept.
    for (const char *pins : {R"([1,2])", R"({"com.a":"1.0","com.b":2})", R"("x")", "null"}) {
        const QByteArray json = QByteArray(R"({"mode":"automatic","window_start":22,"pinned_versions":)") + pins + "}";
        const auto policy = UpdatePolicy::fromJson(jsonObject(json.constData()), KeyStyle::Wire);
        EXPECT_TRUE(policy.pinnedVersions.isEmpty()) << pins;
        EXPECT_EQ(policy.mode, Mode::automatic);
        EXPECT_EQ(policy.windowStart, 22);
    }
    expectDecodeFails<UpdatePolicy>(jsonObject(R"({"mode":"sometimes"})"), KeyStyle::Wire, "mode");
    expectDecodeFails<UpdatePolicy>(jsonObject(R"({"windowEnd":"5"})"), KeyStyle::File, "windowEnd");
    // A null mode falls back to the default instead of failing.
    EXPECT_EQ(UpdatePolicy::fromJson(jsonObject(R"({"mode":null})"), KeyStyle::File).mode, Mode::adminApproved);
}

TEST(UpdatePolicy, PinKeysAreKeptInBothKeyForms)
{
    UpdatePolicy policy;
    policy.mode = Mode::localAllowed;
    // Pin keys are bundle ids and are never snake_cased in either style. QJsonObject returns them
    // sorted.
    policy.pinnedVersions = {{"com.Example.PhotoViewer", "2.1"}, {"camelCaseId", "1"}};
    for (KeyStyle style : {KeyStyle::Wire, KeyStyle::File}) {
        const QJsonObject json = policy.toJson(style);
        const QJsonObject pins = json.value(style == KeyStyle::Wire ? "pinned_versions" : "pinnedVersions").toObject();
        EXPECT_EQ(pins.keys(), (QStringList{"camelCaseId", "com.Example.PhotoViewer"}));
        vigilex::test::expectRoundTrip(policy, style);
    }
    // On the wire, mode uses snake_case raw values, so localAllowed becomes "local_allowed".
    EXPECT_EQ(policy.toJson(KeyStyle::Wire).value("mode").toString(), "local_allowed");
    EXPECT_EQ(qHash(policy), qHash(UpdatePolicy::fromJson(policy.toJson(KeyStyle::Wire), KeyStyle::Wire)));
}

TEST(UpdatePolicy, HourWindow)
{
    // Lists the hours 0 to 23 that windowContains accepts. The end hour is excluded, a start after
    // the end wraps past midnight (22 to 2 gives 22, 23, 0, 1), and equal start and end give an
    // empty window.
    const auto hours = [](qint64 start, qint64 end) {
        UpdatePolicy policy;
        policy.windowStart = start;
        policy.windowEnd = end;
        QList<qint64> in;
        for (qint64 h = 0; h < 24; ++h) {
            if (policy.windowContains(h)) {
                in.append(h);
            }
        }
        return in;
    };
    EXPECT_EQ(hours(22, 2), (QList<qint64>{0, 1, 22, 23}));
    EXPECT_EQ(hours(1, 5), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_TRUE(hours(3, 3).isEmpty());
}

} // namespace
