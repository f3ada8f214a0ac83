/*
 * Checks how the command records are decoded, encoded and used: the fleet poll and queue replies,
 * the loosely typed AnyCodable value, the RemoteMessage built from command parameters, and the
 * locally stored message and scheduled action. Each test decodes JSON text through jsonObject in
 * one KeyStyle and compares fields, and many tests then re-encode with expectRoundTrip. Bad input
 * is checked with expectDecodeFails, whose last argument is the key path the failure is expected
 * to name, such as commands[1].params.n. Together these tests show that a bad nested value fails
 * the whole record and show where the error points.
 */
#include "records/CommandRecords.h"

#include "RecordTestUtil.h"

using namespace vigilex;
using vigilex::test::expectDecodeFails;
using vigilex::test::jsonObject;

namespace {

using Params = QMap<QString, QString>;

TEST(CommandRecords, PollReplyDecodesStrictly)
{
    // The second command carries an unknown "extra" key, yet two commands are expected, so unknown
    // keys are skipped rather than failing the decode.
    const auto reply =
        FleetPendingCommands::fromJson(jsonObject(R"({"serial":"C02X","commands":[{"id":7,"command":"restart"},
                      {"id":8,"command":"show_message","params":{"message":"hi","title":"T"}, "extra": 1}]})"),
                                       KeyStyle::Wire);
    ASSERT_EQ(reply.commands.size(), 2u);
    EXPECT_EQ(reply.serial, "C02X");
    EXPECT_EQ(reply.commands[0].id, 7);
    // A command with no "params" key decodes to an empty optional, not to an empty map.
    EXPECT_FALSE(reply.commands[0].params.has_value());
    EXPECT_EQ(reply.commands[1].params, (Params{{"message", "hi"}, {"title", "T"}}));
    vigilex::test::expectRoundTrip(reply, KeyStyle::Wire);

    EXPECT_TRUE(
        FleetPendingCommands::fromJson(jsonObject(R"({"serial":"A","commands":[]})"), KeyStyle::Wire).commands.empty());
    // An empty "commands" array is accepted but a missing one is not, so the key is required even
    // though its contents may be empty.
    expectDecodeFails<FleetPendingCommands>(jsonObject(R"({"serial":"A"})"), KeyStyle::Wire, "commands");
    // One parameter value that is not text fails the command and the whole reply; as text it decodes.
    expectDecodeFails<FleetPendingCommands>(
        jsonObject(R"({"serial":"A","commands":[{"id":1,"command":"x"},{"id":2,"command":"y","params":{"n":5}}]})"),
        KeyStyle::Wire, "commands[1].params.n");
    EXPECT_NO_THROW(FleetPendingCommands::fromJson(
        jsonObject(R"({"serial":"A","commands":[{"id":2,"command":"y","params":{"n":"5"}}]})"), KeyStyle::Wire));
    // Ids are checked for range and wholeness before conversion.
    for (const char *bad : {R"({"serial":"A","commands":[{"id":1e30,"command":"x"}]})",
                            R"({"serial":"A","commands":[{"id":1.5,"command":"x"}]})",
                            R"({"serial":"A","commands":[{"id":"1","command":"x"}]})"}) {
        // All three fail at the id: 1e30 is out of integer range, 1.5 is not whole and "1" is
        // text, so ids are never read leniently from strings.
        expectDecodeFails<FleetPendingCommands>(jsonObject(bad), KeyStyle::Wire, "commands[0].id");
    }
}

TEST(CommandRecords, QueueReplyUsesSnakeCaseKeys)
{
    const auto reply = FleetCommandResponse::fromJson(
        jsonObject(R"({"queued":true,"command_id":42,"serial":"S1","command":"restart"})"), KeyStyle::Wire);
    // The initializer order is queued, command id, serial, command, matching the keys of the
    // decoded object.
    EXPECT_EQ(reply, (FleetCommandResponse{true, 42, "S1", "restart"}));
    // With KeyStyle::Wire the encoder writes the same snake_case keys it reads, so "command_id"
    // comes back unchanged.
    EXPECT_EQ(reply.toJson(KeyStyle::Wire),
              jsonObject(R"({"queued":true,"command_id":42,"serial":"S1","command":"restart"})"));
    expectDecodeFails<FleetCommandResponse>(jsonObject(R"({"command_id":42,"serial":"S1","command":"r"})"),
                                            KeyStyle::Wire, "queued");
    // A numeric id sent as text is refused, unlike the lenient telemetry numbers.
    expectDecodeFails<FleetCommandResponse>(
        jsonObject(R"({"queued":true,"command_id":"42","serial":"S1","command":"r"})"), KeyStyle::Wire, "command_id");
}

TEST(CommandRecords, AnyCodableHoldsTheFirstKindThatReads)
{
    const QJsonObject o = jsonObject(
        R"({"s":"5","b":"true","i":5,"d":5.5,"t":true,"n":null,"l":[1],"o":{"a":1},"big":1e300,"whole":5.0})");
    // A missing key yields an undefined QJsonValue, which is handed to fromJsonValue like any
    // other value.
    const auto held = [&](const char *key) { return AnyCodable::fromJsonValue(o.value(QLatin1String(key))).value; };
    using V = decltype(AnyCodable::value);
    EXPECT_EQ(held("s"), V(QStringLiteral("5")));
    // Text that looks like a boolean stays text, because a JSON string is always held as a string.
    EXPECT_EQ(held("b"), V(QStringLiteral("true")));
    EXPECT_EQ(held("i"), V(qint64(5)));
    // A JSON number with no fractional part, even one written 5.0, is held as qint64.
    EXPECT_EQ(held("whole"), V(qint64(5)));
    EXPECT_EQ(held("d"), V(5.5));
    EXPECT_EQ(held("big"), V(1e300)); // out of the integer range: kept as a double, never converted
    EXPECT_EQ(held("t"), V(true));
    // Null, arrays, objects and absent values all fall back to an empty QString.
    for (const char *empty : {"n", "l", "o", "missing"}) {
        EXPECT_EQ(held(empty), V(QString())) << empty;
    }
    // Only these four kinds are checked to write back the same JSON value they were read from.
    for (const char *key : {"s", "i", "d", "t"}) {
        EXPECT_EQ(AnyCodable::fromJsonValue(o.value(QLatin1String(key))).toJsonValue(), o.value(QLatin1String(key)));
    }
    // Display text: numbers in their shortest plain form (0.1, not 0.10000000000000001).
    EXPECT_EQ(AnyCodable{0.1}.text(), "0.1");
    EXPECT_EQ(AnyCodable{5.5}.text(), "5.5");
    // Integers print without a decimal point, and the sign is kept.
    EXPECT_EQ(AnyCodable{qint64(-7)}.text(), "-7");
    EXPECT_EQ(AnyCodable{true}.text(), "true");
    EXPECT_EQ(AnyCodable{QStringLiteral("x")}.text(), "x");
}

TEST(CommandRecords, MessageFromCommandParameters)
{
    // The same fixed UTC time is passed to every case so that receivedAt can be compared exactly.
    const QDateTime t = vigilex::test::utc(2026, 3, 2, 9);
    struct Case
    {
        std::optional<Params> params;
        std::optional<QString> message; // none: no message
        std::optional<QString> title;
        bool dismissable;
    };
    // The message and title are trimmed, including non-breaking spaces and line separators, and a
    // blank result counts as absent. There is no message when the message is missing or blank,
    // even if a title is given. dismissable turns false only for "false" in any letter case with
    // no padding; " false", "no", "0" and "" all leave it true.
    const Case cases[] = {
        {Params{{"message", "  Hello\n"}}, "Hello", std::nullopt, true},
        {Params{{"message", " \n\t "}}, std::nullopt, std::nullopt, true},
        {Params{{"title", "x"}}, std::nullopt, std::nullopt, true},
        {Params{}, std::nullopt, std::nullopt, true},
        {std::nullopt, std::nullopt, std::nullopt, true},
        {Params{{"message", "m"}, {"title", "   "}}, "m", std::nullopt, true},
        {Params{{"message", "m"}, {"title", "\u00a0Notice\u2028"}}, "m", "Notice", true},
        {Params{{"message", "m"}, {"dismissable", "FaLsE"}}, "m", std::nullopt, false},
        {Params{{"message", "m"}, {"dismissable", "false"}}, "m", std::nullopt, false},
        {Params{{"message", "m"}, {"dismissable", " false"}}, "m", std::nullopt, true},
        {Params{{"message", "m"}, {"dismissable", "no"}}, "m", std::nullopt, true},
        {Params{{"message", "m"}, {"dismissable", "0"}}, "m", std::nullopt, true},
        {Params{{"message", "m"}, {"dismissable", ""}}, "m", std::nullopt, true},
    };
    for (const Case &c : cases) {
        const auto built = RemoteMessage::fromCommand(9, c.params, t);
        ASSERT_EQ(built.has_value(), c.message.has_value());
        if (built) {
            EXPECT_EQ(built->message, *c.message);
            EXPECT_EQ(built->title, c.title);
            // The dismissable parameter is printed to identify a failing case; params is always
            // set whenever a message was built.
            EXPECT_EQ(built->dismissable, c.dismissable) << c.params->value("dismissable").toStdString();
            EXPECT_EQ(built->commandId, 9);
            EXPECT_EQ(built->receivedAt, t);
        }
    }
    const Params params{{"message", "m"}};
    // receivedAt takes part in equality, so the same parameters received one second apart give
    // unequal messages.
    EXPECT_NE(RemoteMessage::fromCommand(1, params, t), RemoteMessage::fromCommand(1, params, t.addSecs(1)));
}

TEST(CommandRecords, LocalRecordsUsePropertyNames)
{
    // The positional order is command id, title, message text, dismissable, received time; the
    // extra 250 ms checks that the fraction of a second survives encoding.
    RemoteMessage message{12, QStringLiteral("Title"), QStringLiteral("Body"), false,
                          vigilex::test::utc(2026, 1, 2, 3, 4, 5).addMSecs(250)};
    const QJsonObject json = message.toJson(KeyStyle::File);
    EXPECT_EQ(json.value("commandId").toInteger(), 12);
    // The File form stores receivedAt as a number of seconds, computed by referenceSeconds.
    EXPECT_DOUBLE_EQ(json.value("receivedAt").toDouble(), referenceSeconds(message.receivedAt));
    vigilex::test::expectRoundTrip(message, KeyStyle::File);
    message.title.reset();
    // An absent optional is omitted from the object rather than written as null.
    EXPECT_FALSE(message.toJson(KeyStyle::File).contains("title"));
    vigilex::test::expectRoundTrip(message, KeyStyle::File);

    // The third field, the bundle id, is left empty so the test can check that it is omitted.
    const ScheduledDeviceAction action{QUuid::createUuid(), "restart_app", std::nullopt,
                                       vigilex::test::utc(2026, 5, 1, 22)};
    vigilex::test::expectRoundTrip(action, KeyStyle::File);
    const QJsonObject actionJson = action.toJson(KeyStyle::File);
    // The id is written as uuidText output, which is the form the lower-case check below alters.
    EXPECT_EQ(actionJson.value("id").toString(), uuidText(action.id));
    EXPECT_FALSE(actionJson.contains("bundleId"));

    // A lower-case id reads; a missing "at" fails the entry and so the whole stored list.
    QJsonObject lower = actionJson;
    // Lower-case UUID text without braces must still decode to an action equal to the original.
    lower["id"] = action.id.toString(QUuid::WithoutBraces).toLower();
    EXPECT_EQ(ScheduledDeviceAction::fromJson(lower, KeyStyle::File), action);
    QJsonObject noAt = actionJson;
    noAt.remove("at");
    // decodeList throws DecodingError for the whole array when one entry fails; there is no
    // partial result.
    EXPECT_THROW(decodeList<ScheduledDeviceAction>(QJsonArray{actionJson, noAt}, KeyStyle::File), DecodingError);
    // Dates far outside any calendar are refused rather than overflowing.
    QJsonObject farAway = actionJson;
    // 1e300 seconds must fail with the path "at" instead of producing a wrapped date.
    farAway["at"] = 1e300;
    expectDecodeFails<ScheduledDeviceAction>(farAway, KeyStyle::File, "at");
}

} // namespace
