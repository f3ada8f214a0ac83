// The credential set and season schedule records: derived pipeline values, stored form, date test.

#include "credentials/CredentialSchedule.h"
#include "credentials/CredentialSet.h"
#include "credentials/CredentialTestKit.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::utc;

namespace {

// Builds the set "S" from accounts and locations for kx5, kx5-2 and kx5-3, in that order, plus the
// choice; the three fields after the name stay empty.
CredentialSet makeSet(const QString &selected, std::optional<QString> a1, std::optional<QString> l1,
                      std::optional<QString> a2, std::optional<QString> l2, std::optional<QString> a3,
                      std::optional<QString> l3)
{
    return CredentialSet{
        QStringLiteral("S"), std::nullopt, std::nullopt, std::nullopt, a1, l1, a2, l2, a3, l3, selected};
}

QJsonObject parse(const char *json)
{
    // Text that is not a JSON object gives an empty object, because the document is null and
    // object() on it is empty.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(CredentialSetTest, ActivePipelineFollowsTheChoiceRule)
{
    const QString A = QStringLiteral("acc5"), L = QStringLiteral("LOC5LOC5");
    const QString A2 = QStringLiteral("acc52"), L2 = QStringLiteral("LOC52LOC");
    const QString A3 = QStringLiteral("acc53"), L3 = QStringLiteral("LOC53LOC");
    struct Case
    {
        const char *what;
        CredentialSet set;
        QString account;
        QString location;
    };
    // A chosen pipeline is used when it is configured, and the match is case-sensitive. An unknown
    // choice falls back to kx5. A chosen pipeline that is not configured gives way to a configured
    // one: kx5-3 gives way to kx5-2, and kx5 to kx5-3. A pipeline counts as configured only if
    // both values are non-empty, and a lone blank is not empty.
    const Case cases[] = {
        {"kx5-2 chosen and configured", makeSet("kx5-2", A, L, A2, L2, A3, L3), A2, L2},
        {"kx5-3 chosen, only kx5-2 configured", makeSet("kx5-3", {}, {}, A2, L2, {}, {}), A2, L2},
        {"upper-case choice does not match", makeSet("KX5-2", A, L, A2, L2, A3, L3), A, L},
        {"unknown choice falls back to kx5", makeSet("other", A, L, A2, L2, {}, {}), A, L},
        {"kx5 chosen but only kx5-3 configured", makeSet("kx5", {}, {}, {}, {}, A3, L3), A3, L3},
        {"empty location: nothing configured", makeSet("kx5", A, QString(), A2, QString(), A3, QString()), {}, {}},
        {"blanks count as present", makeSet("kx5", QStringLiteral(" "), QStringLiteral(" "), {}, {}, {}, {}),
         QStringLiteral(" "), QStringLiteral(" ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set.activeAccount(), c.account);
        EXPECT_EQ(c.set.activeLocation(), c.location);
    }
}

TEST(CredentialSetTest, ConfiguredPipelinesInPipelineOrder)
{
    const CredentialSet set =
        makeSet("kx5-3", {}, {}, QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("c"), QStringLiteral("C"));
    // kx5 has neither account nor location, so it is not configured; the ids follow pipeline order
    // whatever the choice is.
    EXPECT_FALSE(set.kx5Configured());
    EXPECT_TRUE(set.kx52Configured());
    EXPECT_TRUE(set.kx53Configured());
    EXPECT_EQ(set.configuredPipelineIDs(), QStringList({QStringLiteral("kx5-2"), QStringLiteral("kx5-3")}));
    // Each entry holds a display label, the account and the location.
    const QList<CredentialSet::PipelineEntry> expected = {
        {QStringLiteral("Digital Download (KX5-2)"), QStringLiteral("b"), QStringLiteral("B")},
        {QStringLiteral("Alternate (KX5-3)"), QStringLiteral("c"), QStringLiteral("C")},
    };
    EXPECT_EQ(set.configuredPipelines(), expected);
    // An account without a location does not make a pipeline configured.
    EXPECT_TRUE(makeSet("kx5", QStringLiteral("a"), {}, {}, {}, {}, {}).configuredPipelines().isEmpty());
}

TEST(CredentialSetTest, StoredFormLeavesAbsentFieldsOutAndReadsStrictly)
{
    // Only name and selectedPipeline are required; the other fields may be missing.
    const CredentialSet minimal = CredentialSet::fromJson(parse(R"({"name":"Main","selectedPipeline":"kx5"})"));
    EXPECT_EQ(minimal.name, QStringLiteral("Main"));
    EXPECT_FALSE(minimal.storeNumber || minimal.date || minimal.lastReadAt || minimal.kx5Account);
    // toJson leaves empty optionals out, so only the two required keys remain.
    EXPECT_EQ(minimal.toJson().keys(), QStringList({QStringLiteral("name"), QStringLiteral("selectedPipeline")}));

    const CredentialSet withNull =
        CredentialSet::fromJson(parse(R"({"name":"M","selectedPipeline":"kx5","lastReadAt":null,"date":null})"));
    EXPECT_FALSE(withNull.lastReadAt.has_value());
    EXPECT_FALSE(withNull.date.has_value());

    // A missing required field or a value of the wrong type throws CredentialDecodingError instead
    // of taking a default.
    EXPECT_THROW(CredentialSet::fromJson(parse(R"({"name":"M"})")), CredentialDecodingError);
    EXPECT_THROW(CredentialSet::fromJson(parse(R"({"name":1,"selectedPipeline":"kx5"})")), CredentialDecodingError);
    EXPECT_THROW(CredentialSet::fromJson(parse(R"({"name":"M","selectedPipeline":"kx5","kx5Account":5})")),
                 CredentialDecodingError);
    EXPECT_THROW(CredentialSet::fromJson(parse(R"({"name":"M","selectedPipeline":"kx5","lastReadAt":"x"})")),
                 CredentialDecodingError);
}

TEST(CredentialSetTest, LastReadAtTravelsAsReferenceSecondsAndRoundTrips)
{
    CredentialSet set = makeSet("kx5", QStringLiteral("a"), QStringLiteral("ABCD1234"), {}, {}, {}, {});
    // One minute and half a second past the reference start is stored as 60.5 reference seconds,
    // and the half second survives the round trip.
    set.lastReadAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), QTimeZone::utc());
    const QJsonObject json = set.toJson();
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("lastReadAt")).toDouble(), 60.5);
    EXPECT_EQ(CredentialSet::fromJson(json), set);

    CredentialSet other = set;
    // Equality compares instants, so a zone change alone keeps the sets equal; dropping the time
    // makes them differ.
    other.lastReadAt = set.lastReadAt->toTimeZone(QTimeZone(3600)); // same instant, other zone
    EXPECT_EQ(other, set);
    other.lastReadAt.reset();
    EXPECT_NE(other, set);
}

TEST(CredentialScheduleTest, MatchesDaysOfTheYear)
{
    const QTimeZone zone = QTimeZone::utc();
    struct Case
    {
        const char *what;
        CredentialSchedule schedule;
        QDateTime date;
        bool matches;
    };
    // Ranges whose end comes before their start run past the year end. End day 31 in February
    // still covers the 29th. A non-recurring season with a year is tested against the date's own
    // calendar year, so the wrapping season matches early January and late December of that year
    // but not the next January. A missing year or year 0 sets no limit, a recurring season ignores
    // its year, and an oversized month matches nothing instead of overflowing.
    const Case cases[] = {
        {"winter season on 25 Dec", {QStringLiteral("W"), 11, 1, 2, 28, 0, true, {}}, utc(2026, 12, 25), true},
        {"winter season on 10 Jan", {QStringLiteral("W"), 11, 1, 2, 28, 0, true, {}}, utc(2027, 1, 10), true},
        {"winter season on 1 Mar", {QStringLiteral("W"), 11, 1, 2, 28, 0, true, {}}, utc(2027, 3, 1), false},
        {"single day, on it", {QStringLiteral("D"), 7, 4, 7, 4, 0, true, {}}, utc(2026, 7, 4), true},
        {"single day, day after", {QStringLiteral("D"), 7, 4, 7, 4, 0, true, {}}, utc(2026, 7, 5), false},
        {"whole year on 29 Feb", {QStringLiteral("Y"), 1, 1, 12, 31, 0, true, {}}, utc(2028, 2, 29), true},
        {"1-31 Feb covers 29 Feb", {QStringLiteral("F"), 2, 1, 2, 31, 0, true, {}}, utc(2028, 2, 29), true},
        {"2026 only, in 2026", {QStringLiteral("S"), 3, 1, 5, 31, 0, false, 2026}, utc(2026, 4, 15), true},
        {"2026 only, in 2027", {QStringLiteral("S"), 3, 1, 5, 31, 0, false, 2026}, utc(2027, 4, 15), false},
        {"2026 across new year, 5 Jan 2026",
         {QStringLiteral("N"), 12, 15, 1, 15, 0, false, 2026},
         utc(2026, 1, 5),
         true},
        {"2026 across new year, 20 Dec 2026",
         {QStringLiteral("N"), 12, 15, 1, 15, 0, false, 2026},
         utc(2026, 12, 20),
         true},
        {"2026 across new year, 5 Jan 2027",
         {QStringLiteral("N"), 12, 15, 1, 15, 0, false, 2026},
         utc(2027, 1, 5),
         false},
        {"non-recurring without year", {QStringLiteral("A"), 3, 1, 5, 31, 0, false, {}}, utc(2031, 4, 15), true},
        {"non-recurring with year 0", {QStringLiteral("A"), 3, 1, 5, 31, 0, false, 0}, utc(2031, 4, 15), true},
        {"recurring ignores its year", {QStringLiteral("A"), 3, 1, 5, 31, 0, true, 2026}, utc(2031, 4, 15), true},
        {"day keys beyond 64 bits match nothing",
         {QStringLiteral("X"), std::numeric_limits<qint64>::max(), 1, 12, 31, 0, true, {}},
         utc(2026, 4, 15),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.schedule.matches(c.date, zone), c.matches);
    }
}

TEST(CredentialScheduleTest, TheDayIsTakenInTheGivenTimeZone)
{
    const CredentialSchedule april(QStringLiteral("April"), 4, 1, 4, 30, 0, true, std::nullopt);
    const QDateTime instant = utc(2026, 3, 31, 23, 30);
    // 23:30 UTC on the last day of March is already April at UTC+1, and in the Berlin zone too,
    // but not in UTC.
    EXPECT_TRUE(april.matches(instant, QTimeZone(3600)));
    EXPECT_TRUE(april.matches(instant, QTimeZone("Europe/Berlin")));
    EXPECT_FALSE(april.matches(instant, QTimeZone::utc()));
}

TEST(CredentialScheduleTest, StoredForm)
{
    const CredentialSchedule schedule(QStringLiteral("Winter"), 12, 1, 2, 28, 5, false, 2026);
    const QJsonObject json = schedule.toJson();
    // The id is stored as an upper-case UUID without braces.
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), schedule.id.toString(QUuid::WithoutBraces).toUpper());
    const CredentialSchedule back = CredentialSchedule::fromJson(json);
    EXPECT_EQ(back.id, schedule.id);
    // Decoding keeps the id, and encoding again gives the identical object.
    EXPECT_EQ(back.toJson(), json);
    // Every constructed schedule gets a new id.
    EXPECT_NE(CredentialSchedule(QStringLiteral("Winter"), 1, 1, 1, 1, 0, true, std::nullopt).id, schedule.id);

    const CredentialSchedule noYear = CredentialSchedule::fromJson(
        parse(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","credentialSetName":"W","startMonth":1,"startDay":1,)"
              R"("endMonth":2,"endDay":3,"priority":4,"recurring":true,"year":null})"));
    // A null year reads as absent and is left out when written.
    EXPECT_FALSE(noYear.year.has_value());
    EXPECT_FALSE(noYear.toJson().contains(QStringLiteral("year")));

    // Each entry fails strict decoding for the reason given above it, so none may decode to a
    // default.
    const char *broken[] = {
        // no priority
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","credentialSetName":"W","startMonth":1,"startDay":1,"endMonth":2,"endDay":3,"recurring":true})",
        // not a UUID
        R"({"id":"nope","credentialSetName":"W","startMonth":1,"startDay":1,"endMonth":2,"endDay":3,"priority":1,"recurring":true})",
        // fractional month
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","credentialSetName":"W","startMonth":1.5,"startDay":1,"endMonth":2,"endDay":3,"priority":1,"recurring":true})",
        // out of 64-bit range
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","credentialSetName":"W","startMonth":1e30,"startDay":1,"endMonth":2,"endDay":3,"priority":1,"recurring":true})",
        // recurring as a number
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","credentialSetName":"W","startMonth":1,"startDay":1,"endMonth":2,"endDay":3,"priority":1,"recurring":1})",
    };
    for (const char *json : broken) {
        SCOPED_TRACE(json);
        EXPECT_THROW(CredentialSchedule::fromJson(parse(json)), CredentialDecodingError);
    }
}
