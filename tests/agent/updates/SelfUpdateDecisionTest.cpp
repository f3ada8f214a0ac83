/*
 * Checks the self-update rule through a table of cases plus one test of the reason text. Each
 * DecisionCase gives the running version and build, an optional pin, the published releases and
 * the expected outcome. The parameterized test runs selfUpdateDecision for the agent's own bundle
 * id, then compares the decision's kind and the release it carries with the release at the case's
 * chosen index. Each case's name serves both as the gtest instance suffix and as the printed
 * value. The last test checks which wording selfUpdateReason picks for a release and a pin.
 */
#include "agent/updates/SelfUpdateDecision.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vigilex {
namespace {

// The agent's own bundle id. Every decision is asked for this id, and release() uses it by
// default, so only the OtherAppsReleasesNeverCount case names a foreign app.
const QString own = QStringLiteral("com.morvane.QUAV-Vigilex");

AvailableUpdate release(const QString &version, bool critical, std::optional<QString> build = std::nullopt,
                        const QString &bundleId = own)
{
    AvailableUpdate update;
    update.bundleId = bundleId;
    update.version = version;
    update.build = std::move(build);
    update.critical = critical;
    update.downloadUrl = QStringLiteral("https://example.invalid/") + version + QStringLiteral(".zip");
    return update;
}

// One row of the rule's table. It holds the inputs to selfUpdateDecision and the expected kind and
// release index.
struct DecisionCase
{
    // Used as the gtest instance name, which must consist only of letters, digits and underscores
    // and must differ between rows.
    const char *name;
    QString running;
    // nullopt means the running build is unknown. SameVersionWithoutBuildsIsNotNewer shows that a
    // higher published build of the running version is then not treated as newer.
    std::optional<QString> runningBuild;
    // Both nullopt and an empty string mean no pin, as EmptyPinIsNoPin shows.
    std::optional<QString> pin;
    std::vector<AvailableUpdate> published;
    SelfUpdateDecision::Kind kind;
    // Index into `published` of the release the decision carries (-1: none).
    int chosen;
};

// gtest calls this to print a parameter in messages, so a failing row is shown by its name rather
// than as raw bytes.
void PrintTo(const DecisionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SelfUpdateDecisionTable : public ::testing::TestWithParam<DecisionCase>
{
};

TEST_P(SelfUpdateDecisionTable, PicksTheReleaseOfTheRule)
{
    const DecisionCase &c = GetParam();
    const SelfUpdateDecision decision = selfUpdateDecision(c.published, own, c.running, c.runningBuild, c.pin);
    EXPECT_EQ(decision.kind, c.kind);
    // An index of -1 means the decision must carry no release at all, whatever its kind.
    if (c.chosen < 0) {
        EXPECT_FALSE(decision.release.has_value());
    } else {
        // ASSERT rather than EXPECT ends the test here, so the dereference on the next line never
        // reaches an empty optional.
        ASSERT_TRUE(decision.release.has_value());
        // Compares whole releases by value. at() throws if a row's index lies beyond its published
        // list.
        EXPECT_EQ(*decision.release, c.published.at(static_cast<size_t>(c.chosen)));
    }
}

using K = SelfUpdateDecision::Kind;
// The running version shared by most rows.
const QString v140 = QStringLiteral("1.4.0");

// Rows read as follows. A pin equal to the running version gives heldByPin, and the held critical
// is still carried. A pin matches the running version by its numeric part, so "Version 1.5" is met
// by "1.5". The texts "2.1" and "2.1.0" do not match, so that row installs.
INSTANTIATE_TEST_SUITE_P(
    Rule, SelfUpdateDecisionTable,
    ::testing::Values(
        // The rule's own table, row by row.
        DecisionCase{"NoPinTakesTheCriticalOne",
                     v140,
                     std::nullopt,
                     std::nullopt,
                     {release("1.5.0", true), release("1.6.0", false)},
                     K::install,
                     0},
        DecisionCase{"NoPinTakesTheNewestCritical",
                     v140,
                     std::nullopt,
                     std::nullopt,
                     {release("1.5.0", true), release("1.6.0", true)},
                     K::install,
                     1},
        DecisionCase{"PinToAnOlderPublishedVersionDowngrades",
                     v140,
                     std::nullopt,
                     QStringLiteral("1.3.2"),
                     {release("1.3.2", false), release("1.5.0", true)},
                     K::install,
                     0},
        DecisionCase{"PinOnTheRunningVersionHoldsTheCritical",
                     v140,
                     std::nullopt,
                     QStringLiteral("1.4.0"),
                     {release("1.5.0", true)},
                     K::heldByPin,
                     0},
        DecisionCase{"PinOnTheCriticalInstallsIt",
                     v140,
                     std::nullopt,
                     QStringLiteral("1.5.0"),
                     {release("1.5.0", true)},
                     K::install,
                     0},
        DecisionCase{"UnpublishedPinHoldsTheCritical",
                     v140,
                     std::nullopt,
                     QStringLiteral("1.7.0"),
                     {release("1.5.0", true)},
                     K::heldByPin,
                     0},
        DecisionCase{"UnpublishedPinAndNoCritical",
                     v140,
                     std::nullopt,
                     QStringLiteral("1.7.0"),
                     {release("1.5.0", false)},
                     K::none,
                     -1},
        DecisionCase{"HigherBuildOfTheSameVersion",
                     v140,
                     QStringLiteral("10"),
                     std::nullopt,
                     {release("1.4.0", true, QStringLiteral("12"))},
                     K::install,
                     0},
        // Edges.
        DecisionCase{"EmptyPinIsNoPin", v140, std::nullopt, QString(), {release("1.5.0", true)}, K::install, 0},
        DecisionCase{"PinTextDiffersFromRunningSoItInstalls",
                     QStringLiteral("2.1.0"),
                     std::nullopt,
                     QStringLiteral("2.1"),
                     {release("2.1", false)},
                     K::install,
                     0},
        DecisionCase{"PinMetByItsNumericPart",
                     QStringLiteral("1.5"),
                     std::nullopt,
                     QStringLiteral("Version 1.5"),
                     {release("1.5", false)},
                     K::none,
                     -1},
        DecisionCase{"PinMetByItsNumericPartHoldsANewerCritical",
                     QStringLiteral("1.5"),
                     std::nullopt,
                     QStringLiteral("Version 1.5"),
                     {release("1.5", false), release("1.6", true)},
                     K::heldByPin,
                     1},
        DecisionCase{"PinnedVersionWithAHigherBuildIsNothing",
                     v140,
                     QStringLiteral("10"),
                     QStringLiteral("1.4.0"),
                     {release("1.4.0", true, QStringLiteral("12"))},
                     K::none,
                     -1},
        DecisionCase{"TieOfNewestCriticalsKeepsTheEarlier",
                     v140,
                     std::nullopt,
                     std::nullopt,
                     {release("1.5.0", true), release("1.5.0", true)},
                     K::install,
                     0},
        DecisionCase{"OtherAppsReleasesNeverCount",
                     v140,
                     std::nullopt,
                     std::nullopt,
                     {release("9.0", true, std::nullopt, QStringLiteral("com.morvane.Other"))},
                     K::none,
                     -1},
        DecisionCase{"SameVersionWithoutBuildsIsNotNewer",
                     v140,
                     std::nullopt,
                     std::nullopt,
                     {release("1.4.0", true, QStringLiteral("12"))},
                     K::none,
                     -1},
        DecisionCase{"EmptyListIsNothing", v140, std::nullopt, std::nullopt, {}, K::none, -1}),
    [](const ::testing::TestParamInfo<DecisionCase> &info) { return std::string(info.param.name); });

// Gives "critical release" unless the pin names the release. A pin names it when their numeric
// parts agree once surrounding text is dropped. So "v1.5.0" names 1.5.0, and "1.3.2" names
// "Release 1.3.2 (b7)". The reason then reads "pinned to" followed by that numeric part.
TEST(SelfUpdateReason, CriticalUnlessThePinNamesTheRelease)
{
    const AvailableUpdate critical = release("1.5.0", true);
    EXPECT_EQ(selfUpdateReason(critical, std::nullopt), QStringLiteral("critical release"));
    EXPECT_EQ(selfUpdateReason(critical, QString()), QStringLiteral("critical release"));
    EXPECT_EQ(selfUpdateReason(critical, QStringLiteral("1.3")), QStringLiteral("critical release"));
    EXPECT_EQ(selfUpdateReason(critical, QStringLiteral("v1.5.0")), QStringLiteral("pinned to 1.5.0"));
    EXPECT_EQ(selfUpdateReason(release("Release 1.3.2 (b7)", false), QStringLiteral("1.3.2")),
              QStringLiteral("pinned to 1.3.2"));
}

} // namespace
} // namespace vigilex
