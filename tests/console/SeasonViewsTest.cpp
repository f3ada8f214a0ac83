// The seasons tab and the add-season sheet as a user drives them, over a real credential manager kept in
// memory, and the season texts.
#include "ConsoleTestHelpers.h"

#include "console/credentials/AddSeasonSheet.h"
#include "console/credentials/CredentialSchedulesTab.h"
#include "console/credentials/SeasonViewsModel.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/CardFrame.h"

#include "credentials/CredentialStorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vigilex;
using morvane::CredentialSchedule;
using test::child;

namespace {

// Each test gets its own credential manager over an in-memory store and the system clock, and
// audited gathers every audit event as "event: message". Tests add sets (or schedules) before
// open, so the tab and its sheet start from them; schedules added through the sheet then show in
// the tab.
class SeasonViewsTest : public ::testing::Test
{
protected:
    // Declared before the manager, because members are built in declaration order and the
    // manager's initializer takes this clock.
    morvane::SystemClock clock;
    // A fresh MemoryCredentialStorage per test, so no sets or schedules carry over between tests.
    std::unique_ptr<morvane::CredentialManager> manager =
        std::make_unique<morvane::CredentialManager>(std::make_shared<morvane::MemoryCredentialStorage>(), clock);
    // Declared after the manager, so it is destroyed first and the tab, which holds the manager's
    // raw pointer, goes before the manager does.
    std::unique_ptr<QWidget> window;
    // Null until open; the shown window holds it.
    CredentialSchedulesTab *tab = nullptr;

    // A click on the check box's indicator.
    static void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    QStringList audited;

    // The logger is installed before any test step, so every event the manager reports reaches
    // audited.
    void SetUp() override
    {
        manager->setAuditLogger(
            [this](const QString &event, const QString &message) { audited << event + ": " + message; });
    }
    void addSet(const QString &name)
    {
        morvane::CredentialSet set;
        set.name = name;
        // Each set gets a selected pipeline; the tests depend only on its name, which the sheet's
        // picker lists.
        set.selectedPipeline = QStringLiteral("kx5");
        manager->upsertSet(set);
    }
    void open()
    {
        // Audited is cleared here so the upserts from addSet do not show up in a test's
        // expectations.
        audited.clear();
        tab = new CredentialSchedulesTab(manager.get());
        window = test::shownWindow(tab);
    }
    AddSeasonSheet *openSheet()
    {
        // Only EXPECT is used, so a test goes on even when the sheet did not open; callers that
        // dereference the result check it first.
        QTest::mouseClick(child<QPushButton>(tab, QStringLiteral("addSeasonButton")), Qt::LeftButton);
        EXPECT_TRUE(tab->isAddSeasonShown());
        return tab->addSeasonSheet();
    }
    QStringList sectionTexts(const char *name) const
    {
        test::settle();
        QStringList texts;
        for (kit::CardFrame *section : tab->seasonSections()) {
            auto *label = section->findChild<QLabel *>(QString::fromLatin1(name));
            texts << (label ? label->text() : QStringLiteral("<none>"));
        }
        return texts;
    }
};

} // namespace

TEST(SeasonViewsModel, MonthNamesAreClampedToTheYear)
{
    struct Case
    {
        qint64 month;
        const char *name;
    };
    // Months below 1 give Jan and months above 12 give Dec; the qint64 extremes check the clamp at
    // the type's limits.
    for (const Case &c :
         {Case{-4, "Jan"}, Case{0, "Jan"}, Case{1, "Jan"}, Case{6, "Jun"}, Case{12, "Dec"}, Case{13, "Dec"},
          Case{std::numeric_limits<qint64>::max(), "Dec"}, Case{std::numeric_limits<qint64>::min(), "Jan"}}) {
        EXPECT_EQ(SeasonViewsModel::shortMonthName(c.month), QString::fromLatin1(c.name)) << c.month;
    }
}

TEST(SeasonViewsModel, RangeBadgeAndPriorityTexts)
{
    // The arguments are name, start month, start day, end month, end day, priority, recurring and
    // year. Here 10/1 to 11/15 reads "Oct 1 — Nov 15", priority 3 reads "P3", and a one-time
    // season with year 2026 shows "2026".
    const CredentialSchedule autumn(QStringLiteral("Autumn"), 10, 1, 11, 15, 3, false, 2026);
    EXPECT_EQ(SeasonViewsModel::rangeText(autumn), QStringLiteral("Oct 1 \u2014 Nov 15"));
    EXPECT_EQ(SeasonViewsModel::badgeText(autumn), QStringLiteral("2026"));
    EXPECT_EQ(SeasonViewsModel::priorityText(autumn), QStringLiteral("P3"));
    // A recurring season that carries a year shows only "Yearly"; a one-time season without a year no badge.
    EXPECT_EQ(SeasonViewsModel::badgeText(CredentialSchedule(QStringLiteral("X"), 1, 1, 2, 2, 1, true, 2030)),
              QStringLiteral("Yearly"));
    // badgeText gives no value here, so the view adds no badge label.
    EXPECT_FALSE(
        SeasonViewsModel::badgeText(CredentialSchedule(QStringLiteral("X"), 1, 1, 2, 2, 1, false, std::nullopt)));
    EXPECT_EQ(SeasonViewsModel::badgeText(CredentialSchedule(QStringLiteral("X"), 1, 1, 2, 2, 1, false, 12345)),
              QStringLiteral("12345")); // no grouping separator
}

TEST_F(SeasonViewsTest, StoredSeasonsWithMonthsOutOfRangeShowTheFirstAndLastMonth)
{
    // Months 0 and 13 clamp to Jan and Dec, but days are shown as stored, so day 40 stays 40. Not
    // recurring and without a year, the season gets no badge.
    manager->setSchedules({CredentialSchedule(QStringLiteral("Odd"), 0, 5, 13, 40, 2, false, std::nullopt)});
    open();
    EXPECT_EQ(sectionTexts("seasonRange"), QStringList{QStringLiteral("Jan 5 \u2014 Dec 40")});
    EXPECT_EQ(sectionTexts("seasonBadge"), QStringList{QStringLiteral("<none>")});
    EXPECT_EQ(sectionTexts("seasonPriority"), QStringList{QStringLiteral("P2")});
}

TEST_F(SeasonViewsTest, AddingAndRemovingSeasonsFollowsTheManager)
{
    addSet(QStringLiteral("Summer"));
    addSet(QStringLiteral("Winter"));
    open();
    // While there are no schedules, the note section shows in place of the season list.
    auto *none = child<QWidget>(tab, QStringLiteral("noSchedulesSection"));
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(child<QLabel>(none, QStringLiteral("noSchedulesLabel"))->text(),
              QStringLiteral("No schedules \u2014 using first credential set year-round"));

    // The defaults: the first set, 1 January to 31 December, priority 1, yearly.
    AddSeasonSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // WindowModal blocks input only to the window the sheet belongs to.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto *picker = child<QComboBox>(sheet, QStringLiteral("credentialSetPicker"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Summer"));
    // Index 0 holds the placeholder, so the first set, Summer, sits at index 1 and is selected by
    // default.
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Select..."));
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("addButton")), Qt::LeftButton);
    EXPECT_FALSE(tab->isAddSeasonShown());
    ASSERT_EQ(manager->schedules().size(), 1);
    const CredentialSchedule &added = manager->schedules().first();
    EXPECT_EQ(added.credentialSetName, QStringLiteral("Summer"));
    EXPECT_EQ(std::tuple(added.startMonth, added.startDay, added.endMonth, added.endDay, added.priority),
              std::tuple(1, 1, 12, 31, 1));
    EXPECT_TRUE(added.recurring);
    EXPECT_FALSE(added.year.has_value());
    // The message gives the dates as month/day numbers joined by an en dash. open cleared the
    // earlier set upserts, so this is the only entry.
    EXPECT_EQ(audited, QStringList{QStringLiteral("seasonScheduleAdded: Season 'Summer' 1/1\u201312/31 P1")});

    EXPECT_FALSE(none->isVisible());
    // The section title shows the credential set's name.
    EXPECT_EQ(sectionTexts("seasonName"), QStringList{QStringLiteral("Summer")});
    EXPECT_EQ(sectionTexts("seasonRange"), QStringList{QStringLiteral("Jan 1 \u2014 Dec 31")});
    EXPECT_EQ(sectionTexts("seasonBadge"), QStringList{QStringLiteral("Yearly")});
    EXPECT_EQ(sectionTexts("seasonPriority"), QStringList{QStringLiteral("P1")});

    // Removing the last season brings the note back.
    QTest::mouseClick(child<QToolButton>(tab->seasonSections().first(), QStringLiteral("removeSeasonButton")),
                      Qt::LeftButton);
    EXPECT_TRUE(manager->schedules().isEmpty());
    // No sections are left once the manager has no schedules.
    EXPECT_TRUE(sectionTexts("seasonName").isEmpty());
    EXPECT_TRUE(none->isVisible());
}

TEST_F(SeasonViewsTest, OneYearSeasonWithItsChoices)
{
    addSet(QStringLiteral("Summer"));
    addSet(QStringLiteral("Winter"));
    open();
    AddSeasonSheet *sheet = openSheet();
    auto *year = child<QSpinBox>(sheet, QStringLiteral("yearStepper"));
    auto *recurring = child<QCheckBox>(sheet, QStringLiteral("recurringSwitch"));
    // Recurring is on by default, and the year row stays hidden until it is turned off.
    EXPECT_FALSE(year->isVisible());
    clickBox(recurring);
    EXPECT_TRUE(year->isVisible());
    // The year defaults to the current year, and its text carries a "Year: " prefix.
    EXPECT_EQ(year->value(), QDate::currentDate().year());
    EXPECT_EQ(year->text(), QStringLiteral("Year: ") + QString::number(QDate::currentDate().year()));

    child<QComboBox>(sheet, QStringLiteral("credentialSetPicker"))->setCurrentIndex(2); // "Winter"
    child<QComboBox>(sheet, QStringLiteral("startMonthPicker"))->setCurrentIndex(11);   // Dec
    child<QComboBox>(sheet, QStringLiteral("endMonthPicker"))->setCurrentIndex(1);      // Feb
    // The range from Dec 1 to Feb 31 runs over the end of the year and is stored exactly as
    // picked.
    child<QComboBox>(sheet, QStringLiteral("endDayPicker"))->setCurrentIndex(30);       // 31: not checked
    auto *priority = child<QSpinBox>(sheet, QStringLiteral("priorityStepper"));
    priority->setValue(5);
    EXPECT_EQ(priority->text(), QStringLiteral("Priority: 5"));
    year->setValue(2026);
    QTest::mouseClick(child<QPushButton>(sheet, QStringLiteral("addButton")), Qt::LeftButton);

    ASSERT_EQ(manager->schedules().size(), 1);
    const CredentialSchedule &added = manager->schedules().first();
    EXPECT_EQ(added.credentialSetName, QStringLiteral("Winter"));
    EXPECT_EQ(std::tuple(added.startMonth, added.startDay, added.endMonth, added.endDay, added.priority),
              std::tuple(12, 1, 2, 31, 5));
    EXPECT_FALSE(added.recurring);
    EXPECT_EQ(added.year, 2026);
    // Not recurring with a year, so the badge shows that year.
    EXPECT_EQ(sectionTexts("seasonBadge"), QStringList{QStringLiteral("2026")});

    // Turning recurrence back on hides the year again and the season is added without one.
    sheet = openSheet();
    // Fetched again from the sheet just opened rather than reused from the earlier one.
    recurring = child<QCheckBox>(sheet, QStringLiteral("recurringSwitch"));
    // The height is taken with recurring on, while the year row is hidden.
    const int recurringHeight = sheet->height();
    clickBox(recurring);
    EXPECT_GT(sheet->height(), recurringHeight); // room for the year row
    clickBox(recurring);
    EXPECT_FALSE(child<QSpinBox>(sheet, QStringLiteral("yearStepper"))->isVisible());
    EXPECT_EQ(sheet->height(), recurringHeight); // and no gap where it was
    QTest::keyClick(sheet, Qt::Key_Return);      // the default button
    ASSERT_EQ(manager->schedules().size(), 2);
    // The new schedule comes second, and, being recurring, it gets no year even though the stepper
    // still held one.
    EXPECT_FALSE(manager->schedules().at(1).year.has_value());
}

TEST_F(SeasonViewsTest, AddStaysDisabledWithoutCredentialSets)
{
    open();
    AddSeasonSheet *sheet = openSheet();
    auto *picker = child<QComboBox>(sheet, QStringLiteral("credentialSetPicker"));
    // With no sets, the picker holds only the placeholder.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Select..."));
    auto *add = child<QPushButton>(sheet, QStringLiteral("addButton"));
    EXPECT_FALSE(add->isEnabled());
    // Add is the default button but disabled, so Return adds nothing.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(manager->schedules().isEmpty());
    // Escape cancels.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(tab->isAddSeasonShown());
    EXPECT_TRUE(manager->schedules().isEmpty());
}

TEST(AddSeasonSheetModel, StartsAtTheDefaultsWithTheFirstName)
{
    // The year is passed in, so the labels do not depend on today's date.
    const AddSeasonSheetModel model({QStringLiteral("A"), QStringLiteral("B")}, 2031);
    EXPECT_EQ(model.selectedName(), QStringLiteral("A"));
    // The picker's first value is a null string standing for the placeholder, with the names
    // following in their given order.
    EXPECT_EQ(model.pickerValues(), (QStringList{QString(), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(model.yearLabel(), QStringLiteral("Year: 2031"));
    EXPECT_EQ(model.priorityLabel(), QStringLiteral("Priority: 1"));
    EXPECT_TRUE(model.canAdd());
    // With no names there is nothing to select, so adding is refused.
    EXPECT_FALSE(AddSeasonSheetModel({}, 2031).canAdd());
}
