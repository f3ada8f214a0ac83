/*
 * Tests the JSON coding layer that record types share. It covers turning property names into
 * snake_case wire keys, reference seconds counted from 2001-01-01 UTC, upper-case UUID text, and
 * checking whole numbers before they become qint64. A record lists its fields once in a static
 * fields template that receives an io callable, and VIGILEX_RECORD_CODING gives it toJson and
 * fromJson for KeyStyle::File (property names as written) and KeyStyle::Wire (snake_case keys). A
 * failed decode throws DecodingError, whose key() is the path to the bad value, with dots and
 * indexes, built from a JsonPlace.
 */
#include "records/JsonKit.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <gtest/gtest.h>

using namespace vigilex;

// A run of capitals folds into one lower-case word, so "URLString" becomes "url_string". Digits
// stay with the word before them, so "cpuUsage5m" gives "cpu_usage5m", not "cpu_usage_5m".
TEST(JsonKit, SnakeCaseKeys)
{
    const std::pair<const char *, const char *> cases[] = {
        {"maxMemoryMB", "max_memory_mb"},
        {"restartSchedule", "restart_schedule"},
        {"id", "id"},
        {"windowStart", "window_start"},
        {"URLString", "url_string"},
        {"ipAddress", "ip_address"},
        {"cpuUsage5m", "cpu_usage5m"},
        {"isQuavApp", "is_quav_app"},
        {"pinnedVersions", "pinned_versions"},
    };
    for (const auto &[property, wire] : cases) {
        EXPECT_EQ(snakeCaseKey(QString::fromLatin1(property)), QString::fromLatin1(wire)) << property;
    }
}

TEST(JsonKit, ReferenceDatesAndUuids)
{
    // Reference seconds count from this instant, so it maps to 0.0. 86400.5 seconds is one day
    // plus 500 ms, which is why the expected date is addMSecs(86400500).
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_DOUBLE_EQ(referenceSeconds(epoch), 0.0);
    EXPECT_EQ(dateFromReferenceSeconds(86400.5), epoch.addMSecs(86400500));
    const QUuid id = QUuid::createUuid();
    const QString text = uuidText(id);
    // uuidText writes the 36-character form with no braces, in upper case, while parseUuid also
    // accepts lower-case text.
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(parseUuid(text.toLower()), id);
    // A braced form, groups of the wrong length (7 and 5 digits) and a non-hex digit are each
    // refused outright rather than partly parsed.
    for (const char *bad : {"", "{00000000-0000-0000-0000-000000000000}", "not-a-uuid",
                            "0000000-00000-0000-0000-000000000000", "G0000000-0000-0000-0000-000000000000"}) {
        EXPECT_FALSE(parseUuid(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

// wholeNumber gives an empty optional unless the value is a JSON number with no fraction that fits
// qint64. 3.0 passes, 3.5 fails, 1e19 is above the qint64 maximum (about 9.22e18), and the string
// "3" and infinity are refused.
TEST(JsonKit, WholeNumbersAreCheckedBeforeConversion)
{
    const auto doc = QJsonDocument::fromJson(
        R"({"a": 3, "b": 3.0, "c": 3.5, "d": 9223372036854775807, "e": 1e19, "f": -9223372036854775808, "g": "3"})");
    const QJsonObject o = doc.object();
    EXPECT_EQ(wholeNumber(o["a"]), 3);
    EXPECT_EQ(wholeNumber(o["b"]), 3);
    EXPECT_FALSE(wholeNumber(o["c"]));
    // Both qint64 limits must come back as those exact values.
    EXPECT_EQ(wholeNumber(o["d"]), std::numeric_limits<qint64>::max());
    EXPECT_FALSE(wholeNumber(o["e"]));
    EXPECT_EQ(wholeNumber(o["f"]), std::numeric_limits<qint64>::min());
    EXPECT_FALSE(wholeNumber(o["g"]));
    EXPECT_FALSE(wholeNumber(QJsonValue(std::numeric_limits<double>::infinity())));
}

namespace {
// A small record used to show the declaration pattern. Io and Self are template parameters so the
// same field list can be run by a reader or a writer, against a mutable or a const record.
struct Window
{
    qint64 startHour = 0;
    // An empty optional is left out when encoding. It reads back as nullopt when its key is
    // missing or null.
    std::optional<QString> label;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("startHour", self.startHour);
        io("label", self.label);
    }
    VIGILEX_RECORD_CODING(Window)
};

struct KeepWindows
{
    // A vector of records encodes as a JSON array of objects, and the nested keys follow the same
    // KeyStyle.
    std::vector<Window> keepWindows;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("keepWindows", self.keepWindows); }
    VIGILEX_RECORD_CODING(KeepWindows)
};
} // namespace

TEST(JsonKit, OneDeclarationServesBothKeyForms)
{
    // The second window has no label, so its encoded object holds only startHour, which the size
    // check below relies on.
    const KeepWindows windows{{{7, QStringLiteral("morning")}, {22, std::nullopt}}};
    for (KeyStyle style : {KeyStyle::File, KeyStyle::Wire}) {
        const QJsonObject o = windows.toJson(style);
        EXPECT_TRUE(
            o.contains(style == KeyStyle::Wire ? QStringLiteral("keep_windows") : QStringLiteral("keepWindows")));
        const auto back = KeepWindows::fromJson(o, style);
        EXPECT_EQ(back.keepWindows, windows.keepWindows);
        // Absent optionals are left out.
        const QJsonObject second = o.begin()->toArray().at(1).toObject();
        EXPECT_EQ(second.size(), 1);
    }
}

// The second array element (index 1) has a string where a number is expected. The error key
// therefore joins the array key, the index and the field: "keep_windows[1].start_hour".
TEST(JsonKit, DecodingErrorsNameTheFailingKeyPath)
{
    const QJsonObject o =
        QJsonDocument::fromJson(R"({"keep_windows": [{"start_hour": 1}, {"start_hour": "x"}]})").object();
    try {
        KeepWindows::fromJson(o, KeyStyle::Wire);
        FAIL() << "expected a decoding error";
    } catch (const DecodingError &e) {
        EXPECT_EQ(e.key(), QStringLiteral("keep_windows[1].start_hour"));
    }
    // null counts as absent
    const QJsonObject n = QJsonDocument::fromJson(R"({"startHour": 1, "label": null})").object();
    EXPECT_EQ(Window::fromJson(n, KeyStyle::File).label, std::nullopt);
}

TEST(JsonKit, DatesOutsideAnyCalendarAreRefused)
{
    // referenceDate gives nullopt for seconds too large or too small to make a date, for text, and
    // for a missing key. The strict FieldDecoder instead throws on the same far value.
    const QJsonObject o{{"near", 86400.5}, {"far", 1e300}, {"neg", -1e15}, {"text", "1"}};
    EXPECT_EQ(referenceDate(o["near"]), dateFromReferenceSeconds(86400.5));
    for (const char *key : {"far", "neg", "text", "missing"}) {
        EXPECT_FALSE(referenceDate(o[QLatin1String(key)]).has_value()) << key;
    }
    QDateTime far;
    // The target is a plain QDateTime, not an optional, so the decoder must throw rather than
    // leave it unset.
    EXPECT_THROW(FieldDecoder(o, JsonPlace{KeyStyle::File, {}})("far", far), DecodingError);
}

TEST(JsonKit, FieldKeysAndPlaces)
{
    // The second FieldKey argument overrides only the wire key, and the file key stays the
    // property name. Without an override, the wire key is the snake_case conversion.
    EXPECT_EQ(FieldKey("uptime90d").keyIn(KeyStyle::Wire), "uptime90d");
    EXPECT_EQ(FieldKey("uptime90d", "uptime_90d").keyIn(KeyStyle::Wire), "uptime_90d");
    EXPECT_EQ(FieldKey("uptime90d", "uptime_90d").keyIn(KeyStyle::File), "uptime90d");
    EXPECT_EQ(FieldKey("maxMemoryMB").keyIn(KeyStyle::Wire), "max_memory_mb");
    // A JsonPlace path grows by ".key" and "[n]" steps, with no leading dot when the path starts
    // empty.
    EXPECT_EQ(JsonPlace{}.key("rules").index(2).key("start").path, "rules[2].start");
}

TEST(JsonKit, StrictReaderRefusesWrongFormsNamingTheWireKey)
{
    const QJsonObject o = QJsonDocument::fromJson(R"({"max_memory_mb":1.5,"big_count":1e19,"is_on":1,
        "lower_id":"0f8fad5b-d9cb-469f-a165-70867728950e","bad_id":"not-a-uuid","bundle_ids":["a",2]})")
                              .object();
    // The reader uses KeyStyle::Wire under the path "rules[1]", while the calls below pass
    // property names. Each failure key is therefore the path plus the converted wire key.
    const FieldDecoder reader(o, JsonPlace{KeyStyle::Wire, QStringLiteral("rules[1]")});
    // Returns the key of the DecodingError, or a marker text when the read succeeds, so a missing
    // failure shows up as a mismatch.
    const auto failingKey = [&](const std::function<void()> &read) -> QString {
        try {
            read();
        } catch (const DecodingError &error) {
            return error.key();
        }
        return QStringLiteral("(no failure)");
    };
    qint64 integer = 0;
    bool flag = false;
    QUuid uuid;
    QStringList list;
    QString text;
    // Each read fails on its value: 1.5 is not whole, 1e19 is beyond qint64, 1 is not a bool, and
    // "not-a-uuid" is not a UUID.
    EXPECT_EQ(failingKey([&] { reader("maxMemoryMB", integer); }), "rules[1].max_memory_mb");
    EXPECT_EQ(failingKey([&] { reader("bigCount", integer); }), "rules[1].big_count");
    EXPECT_EQ(failingKey([&] { reader("isOn", flag); }), "rules[1].is_on");
    EXPECT_EQ(failingKey([&] { reader("badId", uuid); }), "rules[1].bad_id");
    // A list read reports the index of the failing element: the 2 at index 1 is not a string.
    EXPECT_EQ(failingKey([&] { reader("bundleIds", list); }), "rules[1].bundle_ids[1]");
    // A missing key throws for a plain QString. The same key read into an optional instead resets
    // it to nullopt, overwriting its earlier 5.
    EXPECT_EQ(failingKey([&] { reader("absent", text); }), "rules[1].absent");
    reader("lowerId", uuid);
    EXPECT_EQ(uuid, QUuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
    std::optional<qint64> absent = 5;
    reader("absent", absent);
    EXPECT_EQ(absent, std::nullopt);
}
