/*
 * Checks the sidebar at three levels. First, the pure row function `sidebarRows` is checked
 * against a table of settings, figures, rosters and states. Second, the check-in texts and machine
 * row contents are checked across the time boundaries. Third, the `Sidebar` widget is driven by
 * clicks, keys and accessibility actions. The helpers `machine`, `location` and `operator+` build
 * rosters, and `outline` turns a row tree into indented text so a whole sidebar can be compared as
 * one string. The widget fixture hands the sidebar a clock that reads its `now` member, so each
 * test ages rows just by moving `now` and calling the sidebar again.
 */
#include "console/shell/Sidebar.h"
#include "console/base/ReportingHealth.h"
#include "console/shell/MachineRowView.h"
#include "console/shell/SidebarDelegate.h"
#include "console/shell/SidebarModel.h"
#include "console/shell/SidebarRows.h"

#include "ConsoleTestHelpers.h"
#include "support/QtMessageCapture.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace vigilex {
namespace {

using Kind = SidebarRow::Kind;

using test::kNow;
// Passed as this computer's serial to every roster built here; only the `studio` roster and none
// of the `location` rosters hold a machine with it, so focus cases can test both its presence and
// its absence.
const QString kThisMac = QStringLiteral("THIS-MAC-1");

// Builds one roster entry; `code` and `location` default to empty, and an empty argument leaves
// that field as a default-built entry holds it rather than setting an empty string.
RosterMachine machine(const QString &serial, const QString &name, const QString &code = {},
                      const QString &location = {})
{
    RosterMachine entry;
    entry.serialNumber = serial;
    entry.displayName = name;
    // Only a non-empty code is stored, so `machine("S2", "two")` yields an entry with no location
    // code; such entries form the "Fleet" group in the row cases.
    if (!code.isEmpty()) {
        entry.locationCode = code;
    }
    if (!location.isEmpty()) {
        entry.locationName = location;
    }
    // Ten minutes before `kNow`, so a machine built here reads as freshly reporting (the widget
    // tests expect "Reporting, Today") unless a test overrides `lastCheckIn`.
    entry.lastCheckIn = kNow.addSecs(-600);
    return entry;
}

// `count` machines "<prefix>-01"... in one location.
std::vector<RosterMachine> location(const QString &code, const QString &name, int count, const QString &prefix)
{
    // Numbers run from 1 to `count` inclusive, so `count` of 0 or less returns an empty vector.
    std::vector<RosterMachine> machines;
    for (int i = 1; i <= count; ++i) {
        // Zero-pads to at least two digits: i = 3 with prefix "ldn" gives serial "ldn-SN03" and
        // name "ldn-03"; from 100 up the number simply grows to three digits.
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        machines.push_back(
            machine(prefix + QStringLiteral("-SN") + number, prefix + QStringLiteral("-") + number, code, name));
    }
    return machines;
}

// Takes the left vector by value and appends the right one, so `location(A) + location(B)` is one
// roster in that order without changing either operand.
std::vector<RosterMachine> operator+(std::vector<RosterMachine> a, const std::vector<RosterMachine> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows as lines: "# " a section, "v "/"> " an expanded/collapsed group, "[...]" a filter field, children
// indented; a badge as " [n]", a dot as " (orange)", a dimmed row as " ~", this computer's row as " *".
void outline(const std::vector<SidebarRow> &rows, QStringList &lines, const QString &indent)
{
    // Walks the row tree depth first, writing one line per row and then recursing into its
    // children with a deeper indent.
    for (const SidebarRow &row : rows) {
        QString line = indent;
        switch (row.kind) {
        case Kind::page:
            line += row.text;
            // A badge of zero or less prints nothing, so the cases can expect a bare "Alerts" when
            // no counts are set.
            if (row.badge > 0) {
                line += QStringLiteral(" [%1]").arg(row.badge);
            }
            if (row.dot != SidebarRow::Dot::none) {
                // Any dot other than `orange` is written as green, because `none` has already been
                // ruled out by the condition above.
                line += row.dot == SidebarRow::Dot::orange ? QStringLiteral(" (orange)") : QStringLiteral(" (green)");
            }
            if (row.dimmed) {
                line += QStringLiteral(" ~");
            }
            break;
        case Kind::section:
            line += QStringLiteral("# ") + row.text;
            break;
        case Kind::group:
            line += (row.expanded ? QStringLiteral("v ") : QStringLiteral("> ")) + row.text;
            break;
        case Kind::filter:
            // A filter row reads "[Filter <group title>: <text as stored>]" with a trailing " x"
            // only when the filter is in force, so a blank or untrimmed text shows exactly as
            // typed.
            line += QStringLiteral("[Filter %1: %2]%3")
                        .arg(row.groupTitle, row.text, row.filterInForce ? QStringLiteral(" x") : QString());
            break;
        case Kind::machine:
            // The " *" marker comes from the row's own `isThisMac` flag, so the "focus on" case
            // can expect "Booth *" for the machine whose serial is `kThisMac`.
            line += row.text + (row.isThisMac ? QStringLiteral(" *") : QString());
            break;
        case Kind::message:
            line += row.text;
            break;
        }
        lines << line;
        // A collapsed group's rows are listed too (the view hides them): marked so.
        outline(row.children, lines,
                indent +
                    (row.kind == Kind::group && !row.expanded ? QStringLiteral("  (hidden) ") : QStringLiteral("  ")));
    }
}

// Keeps the rows from the top up to and including the Configuration section row; since `outline`
// recurses, that section's children ("Fleet Management", "Settings") still appear, while the
// machine groups after it do not.
QString pagesOutline(const std::vector<SidebarRow> &rows)
{
    std::vector<SidebarRow> pages;
    for (const SidebarRow &row : rows) {
        pages.push_back(row);
        // The stop is found by the row key, not its text, so the split works whatever the
        // section's title reads.
        if (row.key == QLatin1String("section:Configuration")) {
            break;
        }
    }
    QStringList lines;
    outline(pages, lines, {});
    return lines.join(QLatin1Char('\n'));
}

// Keeps only the rows after the Configuration section row, meaning the machine groups or the Fleet
// section with its message; the Configuration row itself is left out.
QString machinesOutline(const std::vector<SidebarRow> &rows)
{
    std::vector<SidebarRow> machines;
    bool after = false;
    for (const SidebarRow &row : rows) {
        if (after) {
            machines.push_back(row);
        }
        // `after` is set only once the current row has been checked, which is what excludes the
        // Configuration row itself; if no such key exists, the result is empty.
        after = after || row.key == QLatin1String("section:Configuration");
    }
    QStringList lines;
    outline(machines, lines, {});
    return lines.join(QLatin1Char('\n'));
}

// The expected page outline with every visibility key and figure at its default: two top rows,
// then four headed sections holding ten page rows in all.
const char *const kAllPages = "Dashboard\n"
                              "Alerts\n"
                              "# Software\n"
                              "  Updates\n"
                              "  Installed Apps\n"
                              "# Policies\n"
                              "  Policy Manager\n"
                              "  Enforcement Log\n"
                              "# Maintenance\n"
                              "  Folder Cleanup\n"
                              "  Network Shares\n"
                              "# Configuration\n"
                              "  Fleet Management\n"
                              "  Settings";

// One row of the table: a name for the failure trace, hooks that change the default
// visibility/figures and state, the roster, and the two expected outlines.
struct RowsCase
{
    const char *name;
    // Called on freshly built `SidebarVisibility` and `SidebarFigures` values, so each case states
    // only what it changes from the defaults.
    std::function<void(SidebarVisibility &, SidebarFigures &)> settings;
    std::vector<RosterMachine> roster;
    std::function<void(SidebarState &)> state;
    // What the page rows read (empty: not checked).
    const char *pages;
    // What the machine groups read (empty: not checked).
    const char *machines;
};

TEST(SidebarRows, TheRowFunctionFollowsSettingsFiguresSearchGroupsAndFilters)
{
    // Hooks for cases that keep the defaults; `search` and `filter` build state hooks from literal
    // text.
    const auto none = [](SidebarVisibility &, SidebarFigures &) {};
    const auto noState = [](SidebarState &) {};
    const auto search = [](const char *text) {
        // Captures the pointer to a string literal, which lives for the whole program, so the hook
        // can run after the table is built.
        return [text](SidebarState &s) { s.searchText = QString::fromUtf8(text); };
    };
    const auto filter = [](const char *group, const char *text) {
        return [group, text](SidebarState &s) {
            // Filters are keyed by location code ("LDN", "P"), not by the group's title.
            s.groupFilters.insert(QString::fromUtf8(group), QString::fromUtf8(text));
        };
    };
    // Three London machines: below the size at which a group gets a filter field, as the "a group
    // of 3" case expects.
    const std::vector<RosterMachine> london =
        location(QStringLiteral("LDN"), QStringLiteral("London"), 3, QStringLiteral("ldn"));
    // "Studio Mac" has no location and so falls in "Fleet"; "Booth" carries `kThisMac` and lies in
    // London, which the focus cases rely on.
    const std::vector<RosterMachine> studio = {
        machine(QStringLiteral("C02-AB12CD"), QStringLiteral("Studio Mac")),
        machine(kThisMac, QStringLiteral("Booth"), QStringLiteral("LDN"), QStringLiteral("London"))};

    const std::vector<RowsCase> cases = {
        {"every key at its default: ten page rows in four headed sections", none, {}, noState, kAllPages, ""},
        {"Software off hides its rows whatever their keys",
         [](SidebarVisibility &v, SidebarFigures &) { v.showSoftware = false; },
         {},
         noState,
         "Dashboard\nAlerts\n# Policies\n  Policy Manager\n  Enforcement Log\n# Maintenance\n  Folder Cleanup\n"
         "  Network Shares\n# Configuration\n  Fleet Management\n  Settings",
         ""},
        {"Software on with both rows off keeps the bare header",
         [](SidebarVisibility &v, SidebarFigures &) {
             v.showUpdates = false;
             v.showInstalledApps = false;
             v.showPolicyManager = false;
             v.showFleetManagement = false;
         },
         {},
         noState,
         "Dashboard\nAlerts\n# Software\n# Policies\n  Enforcement Log\n# Maintenance\n  Folder Cleanup\n"
         "  Network Shares\n# Configuration\n  Settings",
         ""},
        {"no clean-up and no shares remove Maintenance with its header",
         [](SidebarVisibility &v, SidebarFigures &) {
             v.showFolderCleanup = false;
             v.showNetworkShares = false;
             v.showPolicies = false;
         },
         {},
         noState,
         "Dashboard\nAlerts\n# Software\n  Updates\n  Installed Apps\n# Configuration\n  Fleet Management\n  Settings",
         ""},
        {"badges: active plus fleet alerts, updates of the engine's service, problem shares; a paused engine's orange "
         "dot; locked rows dimmed",
         [](SidebarVisibility &, SidebarFigures &f) {
             f.activeAlerts = 1;
             f.fleetAlertCount = 2;
             f.availableUpdates = 4;
             f.problemShares = 2;
             f.enforcementPaused = true;
             f.hasActivePolicy = true;
             f.locked = true;
         },
         {},
         noState,
         "Dashboard\nAlerts [3]\n# Software\n  Updates [4]\n  Installed Apps\n# Policies\n  Policy Manager ~\n"
         "  Enforcement Log (orange)\n# Maintenance\n  Folder Cleanup ~\n  Network Shares [2]\n# Configuration\n"
         "  Fleet Management\n  Settings",
         ""},
        {"no counts show no badge; an active policy's green dot; no update service, no update badge",
         [](SidebarVisibility &, SidebarFigures &f) { f.hasActivePolicy = true; },
         {},
         noState,
         "Dashboard\nAlerts\n# Software\n  Updates\n  Installed Apps\n# Policies\n  Policy Manager\n"
         "  Enforcement Log (green)\n# Maintenance\n  Folder Cleanup\n  Network Shares\n# Configuration\n"
         "  Fleet Management\n  Settings",
         ""},
        {"an empty roster", none, {}, noState, "", "# Fleet\n  No machines"},
        {"focus on with this computer absent", [](SidebarVisibility &v, SidebarFigures &) { v.focusThisMac = true; },
         london, noState, "", "# Fleet\n  No machines"},
        {"focus on lists only this computer", [](SidebarVisibility &v, SidebarFigures &) { v.focusThisMac = true; },
         studio, noState, "", "v London (1)\n  Booth *"},
        {"a search ignores focus and finds capitals in lower-case names",
         [](SidebarVisibility &v, SidebarFigures &) { v.focusThisMac = true; }, studio, search("STUDIO"), "",
         "v Fleet (1)\n  Studio Mac"},
        {"a search finds the middle of a serial", none, studio, search("ab12"), "", "v Fleet (1)\n  Studio Mac"},
        {"a search that matches nothing quotes the text as typed, blanks included", none, studio, search(" zz "), "",
         "# Fleet\n  No machines match \" zz \""},
        {"no location forms \"Fleet\"; a code without a name forms another \"Fleet\"; sorted by title",
         none,
         {machine(QStringLiteral("S1"), QStringLiteral("one"), QStringLiteral("ZRH"), QStringLiteral("zurich")),
          machine(QStringLiteral("S2"), QStringLiteral("two")),
          machine(QStringLiteral("S3"), QStringLiteral("three"), QStringLiteral("XX")),
          machine(QStringLiteral("S4"), QStringLiteral("four"), QStringLiteral("ZRH"), QStringLiteral("Other name")),
          machine(QStringLiteral("S5"), QStringLiteral("five"), QStringLiteral("ANT"), QStringLiteral("Antwerp"))},
         noState,
         "",
         // "Fleet" sorts among the names by its letters; the two "Fleet" groups keep roster order.
         "v Antwerp (1)\n  five\nv Fleet (1)\n  two\nv Fleet (1)\n  three\nv zurich (2)\n  one\n  four"},
        {"a group of 3 has no filter field; a blank filter is not in force", none, london, filter("LDN", " \t "), "",
         "v London (3)\n  ldn-01\n  ldn-02\n  ldn-03"},
        {"a filter matching nothing: no rows, the trimmed text quoted, 0 of n", none,
         location(QStringLiteral("P"), QStringLiteral("Paris"), 4, QStringLiteral("par")), filter("P", "  qq\t"), "",
         "v Paris (0 of 4)\n  [Filter Paris:   qq\t] x\n  No machines match \"qq\""},
        {"a filter is case-insensitive on names and serials", none,
         location(QStringLiteral("P"), QStringLiteral("Paris"), 4, QStringLiteral("par")), filter("P", "PAR-sn03"), "",
         "v Paris (1 of 4)\n  [Filter Paris: PAR-sn03] x\n  par-03"},
        {"a filter stays in force without its field once the group shrinks below 4", none, london, filter("LDN", "02"),
         "", "v London (1 of 3)\n  ldn-02"},
        {"collapsing a group clears its filter; reopening shows all its machines", none,
         location(QStringLiteral("P"), QStringLiteral("Paris"), 4, QStringLiteral("par")),
         [](SidebarState &s) {
             // The stored filter "03" would leave one of four rows; the two toggles that follow
             // show that a collapse and reopen drop it, leaving an empty field not in force.
             s.groupFilters.insert(QStringLiteral("P"), QStringLiteral("03"));
             toggleGroup(s, QStringLiteral("P"), 4); // collapses, clears
             toggleGroup(s, QStringLiteral("P"), 4); // opens again
         },
         "", "v Paris (4)\n  [Filter Paris: ]\n  par-01\n  par-02\n  par-03\n  par-04"},
        {"a stored choice holds without a search; every group reads expanded while searching", none, london,
         [](SidebarState &s) { toggleGroup(s, QStringLiteral("LDN"), 3); }, "",
         "> London (3)\n  (hidden) ldn-01\n  (hidden) ldn-02\n  (hidden) ldn-03"},
        {"...and while a search is typed the stored choice is overridden", none, london,
         [](SidebarState &s) {
             toggleGroup(s, QStringLiteral("LDN"), 3);
             s.searchText = QStringLiteral("ldn-0");
         },
         "", "v London (3)\n  ldn-01\n  ldn-02\n  ldn-03"},
        {"a group's name is its first machine's location name",
         none,
         {machine(QStringLiteral("S1"), QStringLiteral("a"), QStringLiteral("L"), QStringLiteral("First")),
          machine(QStringLiteral("S2"), QStringLiteral("b"), QStringLiteral("L"), QStringLiteral("Second"))},
         search("b"),
         "",
         "v Second (1)\n  b"},
    };

    // Each case starts from fresh default visibility, figures and state, so no setting leaks from
    // one case into the next.
    for (const RowsCase &c : cases) {
        SCOPED_TRACE(c.name);
        SidebarVisibility visibility;
        SidebarFigures figures;
        // Settings are applied before the state hook; both run before the roster is built, and the
        // roster is fixed for the case.
        c.settings(visibility, figures);
        SidebarState state;
        c.state(state);
        const SidebarRoster roster(c.roster, kThisMac);
        const std::vector<SidebarRow> rows = sidebarRows(visibility, figures, roster, state);
        // Both a null pointer and an empty string mean "not checked" here.
        if (c.pages && *c.pages) {
            EXPECT_EQ(pagesOutline(rows).toStdString(), c.pages);
        }
        if (c.machines && *c.machines) {
            EXPECT_EQ(machinesOutline(rows).toStdString(), c.machines);
        }
    }

    // The 25/26 rule, read from the same rows as the table's case: header texts and expansion.
    SidebarState state;
    // "b-2" matches the names b-20 through b-26 and no serial "b-SNxx", so Beta reads 7 of its 26
    // machines.
    state.groupFilters.insert(QStringLiteral("B"), QStringLiteral("b-2"));
    // Alpha has 25 machines and Beta 26, one either side of the size these expectations place the
    // collapse threshold at: 25 starts expanded with a filter field, 26 starts collapsed.
    const SidebarRoster roster(location(QStringLiteral("A"), QStringLiteral("Alpha"), 25, QStringLiteral("a")) +
                                   location(QStringLiteral("B"), QStringLiteral("Beta"), 26, QStringLiteral("b")),
                               kThisMac);
    // Default visibility and figures: only the roster and state matter for the group rows read
    // below.
    std::vector<SidebarRow> rows = sidebarRows({}, {}, roster, state);
    // Groups are sorted by title, so "Alpha" and "Beta" are the last two top-level rows in that
    // order.
    const SidebarRow &alpha = rows[rows.size() - 2];
    const SidebarRow &beta = rows.back();
    EXPECT_EQ(alpha.text, QStringLiteral("Alpha (25)"));
    EXPECT_TRUE(alpha.expanded);
    EXPECT_EQ(alpha.children.front().kind, Kind::filter);
    // Only the matching machines are counted against the group's size, so "7 of 26" follows from
    // the filter "b-2" above.
    EXPECT_EQ(beta.text, QStringLiteral("Beta (7 of 26)")); // b-20 ... b-26
    EXPECT_FALSE(beta.expanded);
    // Collapsed 26 read expanded while searching, and come back collapsed after.
    state.searchText = QStringLiteral("-");
    EXPECT_TRUE(sidebarRows({}, {}, roster, state).back().expanded);
    state.searchText.clear();
    EXPECT_FALSE(sidebarRows({}, {}, roster, state).back().expanded);
    // The header button on the 26: opens it (the stored value), and the help texts follow.
    toggleGroup(state, QStringLiteral("B"), 26);
    EXPECT_TRUE(sidebarRows({}, {}, roster, state).back().expanded);
    // The button's spoken name depends on whether the group is open: "Hide" when it is, "Show"
    // when it is not.
    EXPECT_EQ(groupToggleAccessibleName(QStringLiteral("Beta"), true), QStringLiteral("Hide Beta machines"));
    EXPECT_EQ(groupToggleHelp(false), QStringLiteral("Show machines"));
}

TEST(SidebarRows, OutsideTextsStayAsTheyAre)
{
    // A location name holding "%1" and markup is shown as is, and counted once.
    const SidebarRoster roster({machine(QStringLiteral("S1"), QStringLiteral("<b>x</b> & y"), QStringLiteral("L"),
                                        QStringLiteral("50% %1 <i>off</i>"))},
                               kThisMac);
    // Default visibility, figures and state, so the single group is the last row and its one
    // machine is its first child.
    const std::vector<SidebarRow> rows = sidebarRows({}, {}, roster, {});
    // A location name holding "%1" would be replaced if it were passed through a second `arg()`
    // call; the expected text shows it kept literally, with the count appended only once.
    EXPECT_EQ(rows.back().text, QStringLiteral("50% %1 <i>off</i> (1)"));
    EXPECT_EQ(rows.back().children.front().text, QStringLiteral("<b>x</b> & y"));
}

TEST(ReportingHealth, DayTextsAndAFutureCheckIn)
{
    // Each case pairs a check-in time (or none) with the text and health expected at `kNow`.
    const struct
    {
        const char *name;
        std::optional<QDateTime> at;
        const char *text;
        ReportingHealth health;
    } cases[] = {
        {"none", std::nullopt, "Unknown", ReportingHealth::unknown},
        {"a second ahead", kNow.addSecs(1), "Unknown", ReportingHealth::unknown},
        {"two days ahead", kNow.addDays(2), "Unknown", ReportingHealth::unknown},
        {"now", kNow, "Today", ReportingHealth::healthy},
        {"23 h 59 min, on the previous date", kNow.addSecs(-(24 * 3600 - 60)), "Today", ReportingHealth::notReporting},
        {"exactly 24 h", kNow.addSecs(-24 * 3600), "Yesterday", ReportingHealth::stale},
        {"47 h 59 min", kNow.addSecs(-(48 * 3600 - 60)), "Yesterday", ReportingHealth::stale},
        {"exactly 48 h", kNow.addSecs(-48 * 3600), "2 days ago", ReportingHealth::offline},
        {"ten days", kNow.addDays(-10), "10 days ago", ReportingHealth::offline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same inputs feed both functions, so each row fixes the text and the health together
        // for one age.
        EXPECT_EQ(lastCheckInText(c.at, kNow).toStdString(), c.text);
        EXPECT_EQ(ReportingHealth::fromLastSeen(c.at, kNow), c.health);
    }
}

TEST(MachineRow, ContentByHealthAndThisComputer)
{
    // Each case pins the health symbol, the optional tag, the second line and whether the
    // accessible text names this computer.
    const struct
    {
        const char *name;
        std::optional<QDateTime> at;
        bool isThisMac;
        const char *symbol;
        std::optional<QString> tag;
        const char *secondLine;
    } cases[] = {
        {"within 2 hours", kNow.addSecs(-3600), false, "checkmark.circle.fill", std::nullopt, "Today"},
        {"never", std::nullopt, false, "questionmark.circle.fill", std::nullopt, "Unknown"},
        {"30 hours", kNow.addSecs(-30 * 3600), false, "nosign", QStringLiteral("Silent over a day"), "Yesterday"},
        {"exactly 2 hours", kNow.addSecs(-2 * 3600), true, "clock.fill", QStringLiteral("Drifting"), "Today"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The helper's default ten-minute check-in is overwritten with each case's own time,
        // including no time at all.
        RosterMachine entry = machine(QStringLiteral("S"), QStringLiteral("Name"));
        entry.lastCheckIn = c.at;
        const MachineRowView::Content content = MachineRowView::content(entry, c.isThisMac, kNow);
        EXPECT_EQ(content.health.symbolName().toStdString(), c.symbol);
        EXPECT_EQ(content.tag, c.tag);
        EXPECT_EQ(content.checkInText.toStdString(), c.secondLine);
        // Only the this-computer flag decides whether "This Computer" appears in the accessible
        // text, whatever the health.
        EXPECT_EQ(content.accessibleText.contains(QStringLiteral("This Computer")), c.isThisMac);
    }
}

// The sidebar widget over a roster of three locations.
class SidebarWidgetTest : public ::testing::Test
{
protected:
    // 900 pixels of height, as these tests assume, holds every page row and the eight machines at
    // once; the window must be exposed before clicks and visual rects mean anything.
    void SetUp() override
    {
        sidebar.resize(240, 900);
        // Five London machines (enough for a filter field) and three Paris ones; none carries
        // `kThisMac`.
        sidebar.setRoster(location(QStringLiteral("LDN"), QStringLiteral("London"), 5, QStringLiteral("ldn")) +
                              location(QStringLiteral("PAR"), QStringLiteral("Paris"), 3, QStringLiteral("par")),
                          kThisMac);
        sidebar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    }

    // Scrolls the row into view first, so that `visualRect` is valid, then clicks its centre in
    // viewport coordinates; the ASSERTs end only this helper, not the calling test.
    void click(const QModelIndex &index)
    {
        ASSERT_TRUE(index.isValid());
        QTreeView *list = sidebar.list();
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Returns an invalid index when the machine's row is not in the model, which is how the tests
    // check that search or filtering has hidden it.
    QModelIndex rowOf(const QString &serial) const
    {
        return sidebar.model()->indexOf(SidebarSelection::machine(serial));
    }

    // Declared before `sidebar`, so it is built first; the sidebar's clock reads it on every call,
    // and tests age rows just by assigning it.
    QDateTime now = kNow;
    Sidebar sidebar{[this] { return now; }};
};

TEST_F(SidebarWidgetTest, OnlyAClickChoosesAndTheChoiceOutlivesFilteringAndRosterChanges)
{
    // Fatal mode aborts at the first broken model invariant seen during any of the changes below.
    QAbstractItemModelTester tester(sidebar.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy chosen(&sidebar, &Sidebar::selectionChanged);
    // A reset count of zero at the end means that search, filtering and roster refreshes all
    // changed the model without a full reset.
    QSignalSpy reset(sidebar.model(), &QAbstractItemModel::modelAboutToBeReset);
    // Nothing is chosen before the first click.
    EXPECT_EQ(sidebar.selection(), SidebarSelection{});

    click(rowOf(QStringLiteral("ldn-SN03")));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(sidebar.selection(), SidebarSelection::machine(QStringLiteral("ldn-SN03")));

    // A click on a group header toggles the group and leaves the choice alone.
    click(sidebar.model()->groupIndex(QStringLiteral("PAR")));
    EXPECT_FALSE(sidebar.list()->isExpanded(sidebar.model()->groupIndex(QStringLiteral("PAR"))));
    EXPECT_EQ(sidebar.selection(), SidebarSelection::machine(QStringLiteral("ldn-SN03")));

    // Searching hides the chosen row: nothing is shown selected, the choice stays.
    sidebar.searchField()->setText(QStringLiteral("par"));
    // The search "par" leaves only Paris machines, so the chosen London row is gone from the
    // model; the choice itself is still held by the sidebar.
    EXPECT_FALSE(rowOf(QStringLiteral("ldn-SN03")).isValid());
    EXPECT_FALSE(sidebar.list()->selectionModel()->hasSelection());
    EXPECT_EQ(sidebar.selection(), SidebarSelection::machine(QStringLiteral("ldn-SN03")));
    // A group filter, then the search cleared: the row comes back selected.
    sidebar.setGroupFilter(QStringLiteral("LDN"), QStringLiteral("ldn-03"));
    sidebar.searchField()->clear();
    EXPECT_TRUE(sidebar.list()->selectionModel()->isSelected(rowOf(QStringLiteral("ldn-SN03"))));
    // Five London machines filtered by "ldn-03" leave the filter field plus one machine, hence 2
    // child rows.
    EXPECT_EQ(sidebar.model()->rowCount(sidebar.model()->groupIndex(QStringLiteral("LDN"))), 2); // field + 1

    // A roster refresh that adds and drops other machines keeps it selected.
    sidebar.setRoster(location(QStringLiteral("LDN"), QStringLiteral("London"), 4, QStringLiteral("ldn")) +
                          std::vector<RosterMachine>{machine(QStringLiteral("new-1"), QStringLiteral("new"))},
                      kThisMac);
    EXPECT_TRUE(sidebar.list()->selectionModel()->isSelected(rowOf(QStringLiteral("ldn-SN03"))));

    // The header click, search, filter and roster refresh emitted no `selectionChanged`; only the
    // first click did.
    EXPECT_EQ(chosen.count(), 1); // only the click
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(SidebarWidgetTest, TheFilterFieldOpensOnClickStoresEachKeystrokeAndItsClearButtonClears)
{
    const QModelIndex london = sidebar.model()->groupIndex(QStringLiteral("LDN"));
    // London has five machines, so its first child is the filter field row.
    const QModelIndex field = sidebar.model()->index(0, 0, london);
    ASSERT_EQ(field.data(SidebarModel::KindRole).toInt(), static_cast<int>(Kind::filter));
    EXPECT_EQ(field.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Filter London"));
    click(field);
    // The field is found by its object name among the list's children, which holds only while a
    // field is open.
    auto *editor = sidebar.list()->findChild<QLineEdit *>(QStringLiteral("groupFilterField"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->accessibleName(), QStringLiteral("Filter London"));
    // "04" matches ldn-04 only, so the header reads "1 of 5"; the stored filter is checked after
    // the keystrokes, showing each one is written through.
    QTest::keyClicks(editor, QStringLiteral("04"));
    EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QStringLiteral("04"));
    EXPECT_EQ(london.data(Qt::DisplayRole).toString(), QStringLiteral("London (1 of 5)"));
    EXPECT_EQ(editor->text(), QStringLiteral("04"));
    // Escape closes the field, keeping what was typed; the painted clear button then clears it.
    QTest::keyClick(editor, Qt::Key_Escape);
    // Lets the queued close of the editor run before the stored filter and the painted button are
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QStringLiteral("04"));
    // The clear button is painted, not a widget, so its hit area is computed from the field row's
    // visual rect the same way the delegate draws it.
    const QRect clear = SidebarDelegate::clearButtonRect(sidebar.list()->visualRect(field));
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, clear.center());
    EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QString());
    EXPECT_EQ(london.data(Qt::DisplayRole).toString(), QStringLiteral("London (5)"));
}

// For a developer's look: VIGILEX_VIEW_SHOT_DIR=<folder> saves the widget there as <name>.png.
void saveSidebarShot(QWidget &widget, const QString &name)
{
    // Does nothing unless the variable is set and non-empty; the folder is expected to exist, and
    // the result of `save` is not checked.
    if (const QString folder = qEnvironmentVariable("VIGILEX_VIEW_SHOT_DIR"); !folder.isEmpty()) {
        widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    }
}

// The names an assistive tool reads for the list's rows on screen.
QStringList accessibleRowNames(SidebarListView *list)
{
    // Without this, the accessible children could still reflect the layout before the last model
    // change.
    list->layoutNow(); // the rows as they are now, not at the next paint
    QStringList names;
    // With no accessible interface for the list, the names come back empty, which fails the
    // callers' `contains` checks.
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
    if (!tree) {
        return names;
    }
    // Every accessible child is taken, including cells such as the hidden header's, and a null
    // child is skipped.
    for (int i = 0; i < tree->childCount(); ++i) {
        if (QAccessibleInterface *cell = tree->child(i)) {
            names << cell->text(QAccessible::Name);
        }
    }
    return names;
}

TEST_F(SidebarWidgetTest, EveryRowsAccessibleActionOpensThatRowAndLeavesTheChoiceOnAHeaderOrTheChosenRow)
{
    // What each row chooses, by the name an assistive tool reads for it (empty: a header, filter or text row).
    const SidebarModel &model = *sidebar.model();
    // Maps each row's accessible name to the selection key it chooses, with an empty key for
    // headers, filters and message rows; this covers the top level and one level of children.
    QHash<QString, QString> keyOf;
    for (int top = 0; top < model.rowCount(); ++top) {
        const QModelIndex header = model.index(top, 0);
        keyOf.insert(header.data(Qt::AccessibleTextRole).toString(),
                     header.data(SidebarModel::SelectionKeyRole).toString());
        for (int row = 0; row < model.rowCount(header); ++row) {
            const QModelIndex inner = model.index(row, 0, header);
            keyOf.insert(inner.data(Qt::AccessibleTextRole).toString(),
                         inner.data(SidebarModel::SelectionKeyRole).toString());
        }
    }
    // These ensure the map holds both a page row and a machine row, so the loop below has real
    // choices to make.
    ASSERT_FALSE(keyOf.value(QStringLiteral("Policy Manager")).isEmpty());
    ASSERT_FALSE(keyOf.value(QStringLiteral("par-02, Reporting, Today")).isEmpty());

    QSignalSpy chosen(&sidebar, &Sidebar::selectionChanged);
    SidebarListView *list = sidebar.list();
    list->layoutNow();
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(tree, nullptr);
    // Runs the cell's first accessible action, then lets queued events run; the ASSERTs inside
    // return from the lambda only.
    const auto act = [&](QAccessibleInterface *cell) {
        QAccessibleActionInterface *actions = cell->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_FALSE(actions->actionNames().isEmpty());
        actions->doAction(actions->actionNames().constFirst());
        QApplication::processEvents(); // what the sidebar does once the action is over
    };
    int opened = 0;
    // Only cells the accessibility tree exposes are visited, in their on-screen order.
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface *cell = tree->child(i);
        ASSERT_NE(cell, nullptr);
        if (cell->role() == QAccessible::ColumnHeader) {
            continue; // the hidden header's
        }
        const QString name = cell->text(QAccessible::Name);
        // Every accessible name must be found in the model's map, so the spoken names and the
        // model's accessible texts agree.
        ASSERT_TRUE(keyOf.contains(name)) << name.toStdString();
        // The key chosen before the action, or empty when nothing is chosen yet.
        const QString before = sidebar.selection() ? sidebar.selection()->key() : QString();
        SCOPED_TRACE(name.toStdString());
        act(cell);
        // A row with an empty key must leave the earlier choice as it was; any other row must
        // choose its own key.
        const QString wanted = keyOf.value(name).isEmpty() ? before : keyOf.value(name);
        // A choice must exist after every action, so the first cell acted on must be one that
        // chooses something.
        ASSERT_TRUE(sidebar.selection());
        EXPECT_EQ(sidebar.selection()->key(), wanted);
        EXPECT_TRUE(list->selectionModel()->isSelected(model.indexOf(*sidebar.selection())));
        if (wanted != before) {
            ++opened;
            // The current index moves to the chosen row, so arrow keys continue from it.
            EXPECT_EQ(list->currentIndex(), model.indexOf(*sidebar.selection())) << "the keyboard goes on from it";
            // The same action on the row now chosen keeps it chosen.
            act(cell);
            EXPECT_EQ(sidebar.selection()->key(), wanted);
            EXPECT_TRUE(list->selectionModel()->isSelected(model.indexOf(*sidebar.selection())));
        }
    }
    // More than ten rows must have opened something, so the loop cannot pass by acting on headers
    // alone.
    EXPECT_GT(opened, 10);
    // Each opening was told once, and never an empty choice on the way.
    EXPECT_EQ(chosen.count(), opened);
    for (const QList<QVariant> &signal : chosen) {
        // The signal carries an optional selection; every emitted one must hold a value.
        EXPECT_TRUE(signal.at(0).value<std::optional<SidebarSelection>>().has_value());
    }
}

TEST_F(SidebarWidgetTest, AGroupOpensAndClosesFromTheKeyboardAndItsFilterIsTypedAndCleared)
{
    // 30 machines in London: the group starts collapsed, its machines out of reach but for the keyboard.
    sidebar.setRoster(location(QStringLiteral("LDN"), QStringLiteral("London"), 30, QStringLiteral("ldn")), kThisMac);
    SidebarListView *list = sidebar.list();
    const QModelIndex london = sidebar.model()->groupIndex(QStringLiteral("LDN"));
    ASSERT_TRUE(london.isValid());
    EXPECT_FALSE(list->isExpanded(london));
    list->setFocus();
    list->scrollTo(london);
    // Only the current index is moved, with `NoUpdate`, so the keys act on the header without
    // choosing anything.
    list->selectionModel()->setCurrentIndex(london, QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(accessibleRowNames(list).contains(QStringLiteral("London (30), Show London machines")));
    saveSidebarShot(sidebar, QStringLiteral("sidebar-collapsed-group"));

    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool expanded;
    };
    // Each key is checked against the state left by the key before: Right, Plus, Space and keypad
    // Enter open; Left, Minus and Return close.
    const Case cases[] = {
        {Qt::Key_Right, {}, true},
        {Qt::Key_Left, {}, false},
        {Qt::Key_Plus, {}, true},
        {Qt::Key_Minus, {}, false},
        {Qt::Key_Space, {}, true},
        {Qt::Key_Return, {}, false},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
    };
    for (const Case &c : cases) {
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(list->isExpanded(london), c.expanded) << c.key;
        // The view's expansion and the stored state must agree after every key, and the current
        // row must stay on the header.
        EXPECT_EQ(sidebar.state().expandedGroups.value(QStringLiteral("LDN")), c.expanded) << c.key;
        EXPECT_EQ(list->currentIndex(), london) << c.key;
    }
    EXPECT_EQ(sidebar.selection(), SidebarSelection{}); // the keys chose nothing
    // Open: the header's button speaks as "Hide".
    EXPECT_TRUE(accessibleRowNames(list).contains(QStringLiteral("London (30), Hide London machines")));

    // Down to the filter row; typing there edits the filter, every keystroke stored.
    QTest::keyClick(list, Qt::Key_Down);
    const QModelIndex field = sidebar.model()->index(0, 0, london);
    ASSERT_EQ(list->currentIndex(), field);
    // The digit is typed on the list itself; it opens the field and is kept as its first
    // character, so after "7" the stored filter is "07".
    QTest::keyClick(list, Qt::Key_0);
    auto *editor = list->findChild<QLineEdit *>(QStringLiteral("groupFilterField"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_7);
    EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QStringLiteral("07"));
    // "07" matches only ldn-07 (name) and ldn-SN07 (serial), which are the same machine: 1 of 30.
    EXPECT_EQ(london.data(Qt::DisplayRole).toString(), QStringLiteral("London (1 of 30)"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    // Escape closes the editor and hands the current index back to the field row.
    ASSERT_EQ(list->currentIndex(), field);
    // The clear button beside the field is spoken with it, and Delete does what it does.
    EXPECT_TRUE(accessibleRowNames(list).contains(QStringLiteral("Filter London, 07, Clear filter")));
    saveSidebarShot(sidebar, QStringLiteral("sidebar-typed-filter"));
    // Delete on the field row acts like the clear button, emptying the stored filter and restoring
    // the full count.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QString());
    EXPECT_EQ(london.data(Qt::DisplayRole).toString(), QStringLiteral("London (30)"));
    EXPECT_TRUE(accessibleRowNames(list).contains(QStringLiteral("Filter London")));
    // Return opens the field for typing too.
    QApplication::processEvents(); // the closed field goes
    ASSERT_EQ(list->indexWidget(field), nullptr);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_NE(qobject_cast<QLineEdit *>(list->indexWidget(field)), nullptr);
}

TEST_F(SidebarWidgetTest, AFilterTypedFromTheKeyboardEndsWithReturnWithoutAskingTheListToEditAgain)
{
    SidebarListView *list = sidebar.list();
    const QModelIndex london = sidebar.model()->groupIndex(QStringLiteral("LDN"));
    const QModelIndex field = sidebar.model()->index(0, 0, london);
    for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(end == Qt::Key_Return ? "Return" : "Enter");
        // Clears what the previous loop pass left, so each ending key starts from an empty London
        // filter.
        sidebar.clearGroupFilter(QStringLiteral("LDN"));
        // Gathers Qt messages emitted while it lives, for the checks below.
        test::QtMessageCapture messages;
        list->setFocus();
        list->selectionModel()->setCurrentIndex(london, QItemSelectionModel::NoUpdate);
        // Down to the filter row; a letter typed there opens the field, and the filter it makes hides every
        // London machine (their rows go while the field is open).
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex(), field);
        // "z" matches none of the five London names or serials, so every machine row goes while
        // the field stays open.
        QTest::keyClick(list, Qt::Key_Z);
        auto *editor = qobject_cast<QLineEdit *>(list->indexWidget(field));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QStringLiteral("z"));
        EXPECT_EQ(london.data(Qt::DisplayRole).toString(), QStringLiteral("London (0 of 5)"));
        // The key that ends the typing closes the field and keeps the filter; nothing else is asked of the list.
        QTest::keyClick(editor, end);
        test::settle();
        EXPECT_EQ(list->indexWidget(field), nullptr);
        EXPECT_EQ(list->currentIndex(), field);
        EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QStringLiteral("z"));
        // Qt prints "edit: editing failed" when a view is asked to edit an index it cannot edit;
        // its absence shows the ending key was not also passed on to the list.
        EXPECT_FALSE(messages.messages().contains(QStringLiteral("edit: editing failed")))
            << messages.messages().join(QLatin1Char('\n')).toStdString();
        // The key on the row then opens the field again.
        QTest::keyClick(list, end);
        // On the closed field row, the same key opens a new editor.
        EXPECT_NE(qobject_cast<QLineEdit *>(list->indexWidget(field)), nullptr);
        QTest::keyClick(list->indexWidget(field), Qt::Key_Escape);
        test::settle();
        // After reopening and escaping, no Qt message of any kind may have appeared during this
        // pass.
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(SidebarWidgetTest, AGroupFilterTypedPastTheChosenMachineKeepsItsFieldAndFocus)
{
    // London's rooms; the lobby's computer is the one chosen.
    std::vector<RosterMachine> rooms;
    // Five London machines, enough for a filter field; "lo" matches Lobby, Lounge and Loft, "lou"
    // matches only Lounge.
    for (const QString &room : {QStringLiteral("Lobby"), QStringLiteral("Lounge"), QStringLiteral("Loft"),
                                QStringLiteral("Library"), QStringLiteral("Kitchen")}) {
        rooms.push_back(
            machine(QStringLiteral("SN-") + room.toUpper(), room, QStringLiteral("LDN"), QStringLiteral("London")));
    }
    sidebar.setRoster(rooms, kThisMac);
    // The window must be active for the focus checks below to hold.
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    QSignalSpy chosen(&sidebar, &Sidebar::selectionChanged);
    click(rowOf(QStringLiteral("SN-LOBBY")));
    ASSERT_EQ(sidebar.selection(), SidebarSelection::machine(QStringLiteral("SN-LOBBY")));

    click(sidebar.model()->index(0, 0, sidebar.model()->groupIndex(QStringLiteral("LDN"))));
    // `QPointer` becomes null if the editor is deleted, so the later checks cannot touch a
    // destroyed widget.
    const QPointer<QLineEdit> editor = sidebar.list()->findChild<QLineEdit *>(QStringLiteral("groupFilterField"));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->hasFocus());
    // Typed one key at a time, the filter first hides the chosen row; this does not change the
    // choice.
    QTest::keyClicks(editor, QStringLiteral("lou")); // the lounge only: the lobby's row is hidden
    EXPECT_FALSE(rowOf(QStringLiteral("SN-LOBBY")).isValid());

    // A Backspace brings the lobby back, shown selected; the field stays open with the focus.
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Lets queued work run, so any close or refocus the row's return might cause has happened
    // before the checks.
    test::settle();
    ASSERT_TRUE(rowOf(QStringLiteral("SN-LOBBY")).isValid());
    EXPECT_TRUE(sidebar.list()->selectionModel()->isSelected(rowOf(QStringLiteral("SN-LOBBY"))));
    EXPECT_TRUE(editor && editor->isVisible()) << "the filter field was closed";
    // Focus must still be in the very same editor, not a replacement or the list.
    EXPECT_EQ(QApplication::focusWidget(), editor.data());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    saveSidebarShot(sidebar, QStringLiteral("sidebar-filter-past-backspace"));

    // The next letter goes on narrowing the group (not to the list's type-ahead, which would jump to a row
    // starting with "F").
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("f"));
    // "lo" plus "f" makes "lof", which matches only the loft.
    EXPECT_EQ(sidebar.state().groupFilters.value(QStringLiteral("LDN")), QStringLiteral("lof"));
    EXPECT_TRUE(rowOf(QStringLiteral("SN-LOFT")).isValid());
    EXPECT_EQ(sidebar.selection(), SidebarSelection::machine(QStringLiteral("SN-LOBBY")));
    // Typing in the filter never changed the choice; only the click on the lobby emitted.
    EXPECT_EQ(chosen.count(), 1); // only the click
}

TEST_F(SidebarWidgetTest, TheClearButtonsOfTheSearchAndFilterFieldsAreNamed)
{
    // Clicking London's first child opens its filter field, so both fields exist at once for the
    // cases below.
    click(sidebar.model()->index(0, 0, sidebar.model()->groupIndex(QStringLiteral("LDN"))));
    auto *filter = sidebar.list()->findChild<QLineEdit *>(QStringLiteral("groupFilterField"));
    ASSERT_NE(filter, nullptr);
    struct Case
    {
        QLineEdit *field;
        QString objectName;
        QString name;
    };
    const Case cases[] = {
        {sidebar.searchField(), QStringLiteral("clearSearchButton"), QStringLiteral("Clear search")},
        {filter, QStringLiteral("clearFilterButton"), QStringLiteral("Clear filter")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each field must hold exactly one tool button, its clear button, and its object name and
        // spoken name are checked.
        const QList<QToolButton *> buttons = c.field->findChildren<QToolButton *>();
        ASSERT_EQ(buttons.size(), 1); // the field's own clear button
        EXPECT_EQ(buttons.front()->objectName(), c.objectName);
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(buttons.front());
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), c.name);
    }
}

TEST_F(SidebarWidgetTest, EveryRowHasAnAccessibleTextAndMachineRowsAgeWhenPainted)
{
    const SidebarModel &model = *sidebar.model();
    // Covers every top-level row and its direct children, including headers, filter fields and
    // messages.
    for (int top = 0; top < model.rowCount(); ++top) {
        const QModelIndex header = model.index(top, 0);
        EXPECT_FALSE(header.data(Qt::AccessibleTextRole).toString().isEmpty()) << top;
        for (int row = 0; row < model.rowCount(header); ++row) {
            EXPECT_FALSE(model.index(row, 0, header).data(Qt::AccessibleTextRole).toString().isEmpty());
        }
    }
    const QModelIndex row = rowOf(QStringLiteral("par-SN02"));
    // The fixture's machines checked in ten minutes before `kNow`, so par-02 reads as reporting.
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("par-02, Reporting, Today"));
    // Three hours on makes the check-in 3 h 10 min old, past the two hours that mark "Drifting";
    // `data()` reads the clock at each call, so the same index answers differently.
    now = now.addSecs(3 * 3600); // the same row, three hours on: no model change needed
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("par-02, Drifting, Today"));
    // Top-level row 1 is "Alerts", after "Dashboard".
    EXPECT_EQ(model.index(1, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Alerts"));
}

TEST_F(SidebarWidgetTest, TheAgeingTickRepaintsOnlyTheRowsWhoseHealthOrCheckInTextChanged)
{
    // Within the next minute one machine turns "Drifting" and one's check-in turns "3 days ago"; the third
    // stays as it is.
    now = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 30), QTimeZone::utc());
    std::vector<RosterMachine> machines =
        location(QStringLiteral("LDN"), QStringLiteral("London"), 3, QStringLiteral("ldn"));
    // Two hours less 20 s: 60 s later it is two hours and 40 s old, past the two-hour mark, and
    // turns "Drifting".
    machines[0].lastCheckIn = now.addSecs(-2 * 3600 + 20);
    // Three days less 20 s: 60 s later it is three days and 40 s old, and reads "3 days ago".
    machines[1].lastCheckIn = now.addDays(-3).addSecs(20);
    // Already three days and an hour old; neither its health nor its text changes during the next
    // minute.
    machines[2].lastCheckIn = now.addDays(-3).addSecs(-3600);
    sidebar.setRoster(machines, kThisMac);
    QSignalSpy changed(sidebar.model(), &QAbstractItemModel::dataChanged);

    // Per the test's own comment this first tick redraws every row, yet it emits no `dataChanged`,
    // so the spy starts empty.
    sidebar.repaintRows(); // the first tick repaints every row
    EXPECT_EQ(changed.count(), 0);

    now = now.addSecs(60);
    sidebar.repaintRows();
    QStringList aged;
    for (const QList<QVariant> &signal : changed) {
        // Each signal must cover a single index, with the top-left equal to the bottom-right.
        const auto index = signal.at(0).value<QModelIndex>();
        EXPECT_EQ(index, signal.at(1).value<QModelIndex>());
        // The roles listed in each signal must include the health role.
        EXPECT_TRUE(signal.at(2).value<QList<int>>().contains(SidebarModel::HealthRole));
        // Serial and spoken text are joined and sorted so the check does not depend on the order
        // the signals were sent.
        aged << index.data(SidebarModel::SerialRole).toString() + QLatin1Char(' ') +
                    index.data(Qt::AccessibleTextRole).toString();
    }
    aged.sort();
    EXPECT_EQ(aged, QStringList({QStringLiteral("ldn-SN01 ldn-01, Drifting, Today"),
                                 QStringLiteral("ldn-SN02 ldn-02, Silent over two days, 3 days ago")}));

    // A quiet minute changes nothing; a clock set back repaints every row again, without a row change.
    changed.clear();
    now = now.addSecs(60);
    sidebar.repaintRows();
    // A clock an hour behind the last tick must not emit `dataChanged`, though the test's own
    // comment says the rows are repainted.
    now = now.addSecs(-3600);
    sidebar.repaintRows();
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
} // namespace vigilex
