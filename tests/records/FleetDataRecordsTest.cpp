/*
 * Checks the fleet data records: RemoteInstalledApp with its lenient flags and file size,
 * RemotePayload with its list and single-payload responses, and the machine notes and app logs
 * responses. appFrom decodes Wire-style JSON text for the app tests. A required key that is
 * missing or has the wrong type in one list entry fails the whole response, and the error carries
 * that entry's key path.
 */
#include "records/FleetDataRecords.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;

namespace {

RemoteInstalledApp appFrom(const QByteArray &json)
{
    return RemoteInstalledApp::fromJson(jsonObject(json.constData()), KeyStyle::Wire);
}

TEST(RemoteInstalledApp, OnlyBundleIdGivesTheDefaults)
{
    const auto app = appFrom(R"({"bundle_id":"com.example.viewer"})");
    // The positional defaults are empty strings for the text fields, false for both flags and
    // empty optionals elsewhere.
    EXPECT_EQ(app, (RemoteInstalledApp{"com.example.viewer", "", "", "", "", std::nullopt, false, false, std::nullopt,
                                       std::nullopt}));
    expectDecodeFails<RemoteInstalledApp>(jsonObject(R"({"name":"Viewer"})"), KeyStyle::Wire, "bundle_id");
    expectDecodeFails<RemoteInstalledAppsResponse>(
        jsonObject(R"({"serial":"S","apps":[{"bundle_id":"a"},{"bundle_id":"b","name":5}]})"), KeyStyle::Wire,
        "apps[1].name");
}

TEST(RemoteInstalledApp, LenientFlagsAndSize)
{
    // A flag is true for JSON true, for any non-zero whole number including -1, and for digit text
    // such as "1". It is false for false, 0, "0", the text "true", null, fractions, padded text,
    // arrays and objects.
    const std::pair<const char *, bool> flags[] = {
        {"true", true},   {"1", true},        {"2", true},       {R"("1")", true},     {"-1", true},
        {"false", false}, {"0", false},       {R"("0")", false}, {R"("true")", false}, {"null", false},
        {"1.5", false},   {R"(" 1")", false}, {"[1]", false},    {"{}", false},
    };
    for (const auto &[json, expected] : flags) {
        // The same value goes to both flag keys, so both flags must follow one rule.
        const QByteArray text =
            QByteArray(R"({"bundle_id":"b","is_running":)") + json + R"(,"is_quav_app":)" + json + "}";
        const auto app = appFrom(text);
        EXPECT_EQ(app.isRunning, expected) << json;
        EXPECT_EQ(app.isQuavApp, expected) << json;
    }
    // The file size is read like the lenient doubles, but a failure leaves it empty instead of 0,
    // and text with a unit or "nan" fails.
    const std::pair<const char *, std::optional<double>> sizes[] = {
        {"12.5", 12.5},         {R"("12.5")", 12.5},    {R"("12.5 MB")", std::nullopt}, {R"("")", std::nullopt},
        {"null", std::nullopt}, {"true", std::nullopt}, {R"("nan")", std::nullopt},
    };
    for (const auto &[json, expected] : sizes) {
        EXPECT_EQ(appFrom(QByteArray(R"({"bundle_id":"b","file_size_mb":)") + json + "}").fileSizeMb, expected) << json;
    }
    // A value read leniently, such as the text "3.5" or the number 1, must re-encode into a form
    // that decodes to the same app.
    vigilex::test::expectRoundTrip(appFrom(R"({"bundle_id":"b","name":"N","file_size_mb":"3.5","is_running":1,
                                               "last_opened":"yesterday"})"),
                                   KeyStyle::Wire);
}

// The payload carries every required key and leaves out notes, createdBy and createdAt, which
// should decode as empty.
const char *const kPayload = R"({"id":4,"photographer":"studio","name":"Presets","target_path":"/Users/Shared/Presets",
    "relaunch_bundle_ids":["com.example.viewer"],"filename":"presets.zip","sha256":"ab12","size_bytes":1024})";

TEST(RemotePayload, ReadsStrictly)
{
    const auto payload = RemotePayload::fromJson(jsonObject(kPayload), KeyStyle::Wire);
    EXPECT_EQ(payload.notes, std::nullopt);
    EXPECT_EQ(payload.createdBy, std::nullopt);
    EXPECT_EQ(payload.createdAt, std::nullopt);
    EXPECT_EQ(payload.relaunchBundleIds, QStringList{"com.example.viewer"});
    vigilex::test::expectRoundTrip(payload, KeyStyle::Wire);

    QJsonObject o = jsonObject(kPayload);
    o["relaunch_bundle_ids"] = QJsonArray();
    EXPECT_TRUE(RemotePayload::fromJson(o, KeyStyle::Wire).relaunchBundleIds.isEmpty());
    // JSON text holding an array is refused here, unlike the text-encoded telemetry lists.
    o["relaunch_bundle_ids"] = R"(["com.example.viewer"])";
    expectDecodeFails<RemotePayload>(o, KeyStyle::Wire, "relaunch_bundle_ids");
    o = jsonObject(kPayload);
    // size_bytes must be a JSON number; numeric text fails.
    o["size_bytes"] = "1024";
    expectDecodeFails<RemotePayload>(o, KeyStyle::Wire, "size_bytes");
    o = jsonObject(kPayload);
    o.remove("sha256");
    expectDecodeFails<PayloadListResponse>(QJsonObject{{"payloads", QJsonArray{jsonObject(kPayload), o}}},
                                           KeyStyle::Wire, "payloads[1].sha256");

    // createdAt takes part in equality even though it is optional.
    RemotePayload later = payload;
    later.createdAt = "2026-03-02";
    EXPECT_NE(later, payload);
    EXPECT_EQ(qHash(payload), qHash(RemotePayload::fromJson(jsonObject(kPayload), KeyStyle::Wire)));
    EXPECT_EQ(PayloadResponse::fromJson(QJsonObject{{"payload", jsonObject(kPayload)}}, KeyStyle::Wire).payload,
              payload);
}

TEST(MachineNotesAndLogs, ReadStrictly)
{
    const auto notes = MachineNotesResponse::fromJson(jsonObject(R"({"serial":"S","notes":[]})"), KeyStyle::Wire);
    EXPECT_TRUE(notes.notes.empty());
    // The response's own serial is required, whatever is in the notes list.
    expectDecodeFails<MachineNotesResponse>(jsonObject(R"({"notes":[]})"), KeyStyle::Wire, "serial");
    expectDecodeFails<MachineNotesResponse>(
        jsonObject(R"({"serial":"S","notes":[{"id":1,"serial":"S","note":"n","created_at":"t"}]})"), KeyStyle::Wire,
        "notes[0].author");
    const auto logs = AppLogsResponse::fromJson(
        jsonObject(
            R"({"serial":"S","logs":[{"id":1,"serial":"S","bundle_id":"b","log_text":"line","created_at":"t"}]})"),
        KeyStyle::Wire);
    ASSERT_EQ(logs.logs.size(), 1u);
    EXPECT_EQ(logs.logs[0].logText, "line");
    vigilex::test::expectRoundTrip(logs, KeyStyle::Wire);
    // log_text is required in each log entry; its absence fails the whole response.
    expectDecodeFails<AppLogsResponse>(
        jsonObject(R"({"serial":"S","logs":[{"id":1,"serial":"S","bundle_id":"b","created_at":"t"}]})"), KeyStyle::Wire,
        "logs[0].log_text");
}

} // namespace
