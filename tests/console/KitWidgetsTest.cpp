// The kit's shared widgets: gauges, elided label, busy indicator, day chips, sheets, tool tips, the file
// manager's folder, level colours and the symbols the console pages use.
#include "ConsoleTestHelpers.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/CircularGauge.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/FileManager.h"
#include "console/kit/LevelColor.h"
#include "console/kit/Palette.h"
#include "console/kit/RingGauge.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/ToolTip.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vigilex;

namespace {

// Fully covered pixels of `tint` in a region of the image.
int tintedPixels(const QImage &image, const QRect &region, const QColor &tint)
{
    // Only fully opaque pixels whose RGB equals the tint exactly are counted, so partly covered
    // antialiased edges are left out and a count measures the solid body of a stroke.
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.rgb() == tint.rgb()) {
                ++count;
            }
        }
    }
    return count;
}

QImage rendered(QWidget &widget)
{
    // The image starts transparent, so any pixel the widget does not paint has alpha 0; the flags
    // pass DrawChildren but not DrawWindowBackground, so only the widget's own painting lands in
    // the image.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(CircularGauge, ReadsAsANamedProgressBarWithItsValue)
{
    // Both kinds run through one loop and one unique_ptr<CircularGauge>, which holds a RingGauge
    // as well, so the subclass must keep the same accessible behaviour.
    for (const bool ring : {false, true}) {
        SCOPED_TRACE(ring ? "ring gauge" : "circular gauge");
        std::unique_ptr<kit::CircularGauge> gauge(ring ? new kit::RingGauge : new kit::CircularGauge);
        gauge->setAccessibleName(QStringLiteral("CPU"));
        gauge->setValue(0.37);
        gauge->setCentreText(QStringLiteral("37%"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(gauge.get());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("CPU"));
        // The accessible Value text is the caller's centre text, while the value interface below
        // reports the fraction between 0 and 1.
        EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("37%"));
        QAccessibleValueInterface *value = accessible->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.37);
        EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1.0);
    }
}

TEST(CircularGauge, ValueIsHeldWithinTheRingButTheTextIsTheCallers)
{
    struct Case
    {
        double given;
        double held;
    };
    // Each case pairs a given value with the one the gauge keeps: over 1 becomes 1, under 0
    // becomes 0, and NaN and infinity both become 0, not 1.
    const Case cases[] = {{0.5, 0.5},
                          {1.25, 1.0},
                          {-0.2, 0.0},
                          {std::numeric_limits<double>::quiet_NaN(), 0.0},
                          {std::numeric_limits<double>::infinity(), 0.0}};
    kit::CircularGauge gauge;
    for (const Case &c : cases) {
        gauge.setValue(c.given);
        EXPECT_DOUBLE_EQ(gauge.value(), c.held) << c.given;
    }
    // The held value is clamped but the centre text is not: 1.25 is kept as 1, yet assistive tools
    // still read "125%".
    gauge.setValue(1.25);
    gauge.setCentreText(QStringLiteral("125%"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&gauge)->text(QAccessible::Value), QStringLiteral("125%"));
}

// An 80 x 80 gauge is split into quadrants at 40; an arc running clockwise from twelve o'clock
// fills the top right first, then the bottom right, then the bottom left.
TEST(CircularGauge, TheArcRunsClockwiseFromTheTopAsFarAsTheValue)
{
    const QColor red(255, 0, 0);
    kit::CircularGauge gauge;
    gauge.setDiameter(80);
    gauge.resize(80, 80);
    gauge.setTint(red);
    const QRect topRight(40, 0, 40, 40);
    const QRect bottomRight(40, 40, 40, 40);
    const QRect bottomLeft(0, 40, 40, 40);
    // Left of the top, clear of the round cap where the arc starts.
    const QRect topLeft(0, 0, 34, 40);

    // At 0 no pixel matches the tint at full opacity, so the track must be drawn in a fainter form
    // than the arc.
    gauge.setValue(0);
    EXPECT_EQ(tintedPixels(rendered(gauge), QRect(0, 0, 80, 80), red), 0) << "an empty gauge shows only the track";

    gauge.setValue(0.25);
    QImage quarter = rendered(gauge);
    // Thresholds of 20 and 10 pixels leave room for antialiasing while still proving a solid
    // stroke is there.
    EXPECT_GT(tintedPixels(quarter, topRight, red), 20);
    EXPECT_EQ(tintedPixels(quarter, bottomLeft, red), 0);
    EXPECT_EQ(tintedPixels(quarter, topLeft, red), 0);

    gauge.setValue(0.75);
    QImage threeQuarters = rendered(gauge);
    EXPECT_GT(tintedPixels(threeQuarters, bottomRight, red), 20);
    EXPECT_GT(tintedPixels(threeQuarters, bottomLeft, red), 20);
    // At 0.75 the arc stops at nine o'clock, so the 30 x 30 corner at the top left stays clear of
    // both the arc and its end cap.
    EXPECT_EQ(tintedPixels(threeQuarters, QRect(0, 0, 30, 30), red), 0);

    // A value over 1 is held at 1, so the ring closes and the same top-left corner, empty at 0.75,
    // is now tinted.
    gauge.setValue(2.0);
    EXPECT_GT(tintedPixels(rendered(gauge), QRect(0, 0, 30, 30), red), 10) << "over 1: a full ring";
}

TEST(CircularGauge, TheTrackFollowsTheTintAndTheSize)
{
    // The faint ring is drawn once and kept; a new tint or size must draw it anew.
    const auto trackPixel = [](kit::CircularGauge &gauge) {
        const QImage image = rendered(gauge);
        // The bottom of the ring, where an empty gauge shows only the track.
        return image.pixelColor(gauge.width() / 2, gauge.height() - 3);
    };
    kit::CircularGauge gauge;
    gauge.setDiameter(80);
    gauge.resize(80, 80);
    gauge.setValue(0);
    gauge.setTint(QColor(255, 0, 0));
    const QColor red = trackPixel(gauge);
    EXPECT_GT(red.alpha(), 0);
    // Channels are compared rather than exact colours, because the track is only a faint form of
    // the tint and its exact value is not fixed here.
    EXPECT_GT(red.red(), red.blue());

    gauge.setTint(QColor(0, 0, 255));
    const QColor blue = trackPixel(gauge);
    EXPECT_GT(blue.alpha(), 0);
    EXPECT_GT(blue.blue(), blue.red());

    // Diameter and widget size change together; at 50 x 50, pixel 25,25 is the centre, which must
    // stay transparent because the track is a ring, not a disc.
    gauge.setDiameter(50);
    gauge.resize(50, 50);
    EXPECT_GT(trackPixel(gauge).alpha(), 0) << "the ring is drawn at the new size";
    EXPECT_EQ(rendered(gauge).pixelColor(25, 25).alpha(), 0) << "the centre stays clear";
}

TEST(CardFrame, APatchRepaintedAloneMatchesTheWholeCard)
{
    // A repaint of part of the card gives the same pixels as painting it all, whether the part lies inside
    // the plain fill or reaches the border and a rounded corner.
    kit::CardFrame card;
    card.resize(200, 120);
    const QImage whole = rendered(card);
    // Patches cover the plain interior, the top-left corner, the bottom-right edge, a strip along
    // the top border and a small square just inside the rounded corner.
    const QRect patches[] = {QRect(40, 40, 60, 30), QRect(0, 0, 30, 30), QRect(150, 100, 50, 20), QRect(9, 1, 100, 10),
                             QRect(1, 1, 20, 20)};
    for (const QRect &patch : patches) {
        // Each patch is drawn into a fresh transparent image at its own top-left, so pixel x,y in
        // part lines up with x,y in whole; only pixels inside the patch are compared.
        QImage part(card.size(), QImage::Format_ARGB32);
        part.fill(Qt::transparent);
        card.render(&part, patch.topLeft(), QRegion(patch), QWidget::DrawChildren);
        int differing = 0;
        for (int y = patch.top(); y <= patch.bottom(); ++y) {
            for (int x = patch.left(); x <= patch.right(); ++x) {
                // Raw ARGB values are compared, so even an alpha difference at an antialiased
                // corner counts as differing.
                differing += part.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << patch.x() << "," << patch.y() << " " << patch.width() << "x" << patch.height();
    }
}

TEST(TextStyles, AForegroundColourIsPinnedEvenWhenItMatchesTheInheritedOne)
{
    QWidget parent;
    auto *label = new QLabel(QStringLiteral("12%"), &parent);
    // The label has no colour of its own yet, so this is the colour it inherits from the parent.
    const QColor inherited = label->palette().color(QPalette::Active, QPalette::WindowText);
    // The colour is set twice to the same inherited value; after a later change to the parent's
    // palette the label must still show it, so equal colours are set explicitly and not skipped.
    kit::setForegroundColor(label, inherited);
    kit::setForegroundColor(label, inherited); // again, unchanged
    QPalette changed = parent.palette();
    changed.setColor(QPalette::WindowText, QColor(255, 0, 255));
    parent.setPalette(changed);
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), inherited);
    kit::setForegroundColor(label, QColor(255, 0, 0));
    // The next colour reaches the Inactive group's Text role as well, not only the Active
    // WindowText role checked above.
    EXPECT_EQ(label->palette().color(QPalette::Inactive, QPalette::Text), QColor(255, 0, 0));
}

TEST(LevelColor, StrictThresholds)
{
    const QColor green = kit::color(kit::SystemColor::green);
    const QColor primary = kit::color(kit::Foreground::primary);
    const QColor orange = kit::color(kit::SystemColor::orange);
    const QColor red = kit::color(kit::SystemColor::red);
    struct Case
    {
        double level;
        double orangeAbove;
        double redAbove;
        QColor normal;
        QColor expected;
    };
    // Thresholds are strict: a level equal to a threshold stays below it, so 0.9 with red above
    // 0.9 is orange, and NaN, which exceeds neither, gives the normal colour.
    const Case cases[] = {
        // Usage fractions: orange above 0.75, red above 0.9.
        {0.75, 0.75, 0.9, green, green},
        {0.76, 0.75, 0.9, green, orange},
        {0.9, 0.75, 0.9, green, orange},
        {0.91, 0.75, 0.9, green, red},
        {1.25, 0.75, 0.9, green, red},
        // Processor percent: orange above 50, red above 80, else the primary colour.
        {50, 50, 80, primary, primary},
        {50.01, 50, 80, primary, orange},
        {80, 50, 80, primary, orange},
        {80.4, 50, 80, primary, red},
        {std::numeric_limits<double>::quiet_NaN(), 50, 80, primary, primary},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kit::levelColor(c.level, c.orangeAbove, c.redAbove, c.normal), c.expected) << c.level;
    }
}

TEST(ElidedLabel, ShortensToItsWidthWithTheWholeTextInAnEscapedToolTip)
{
    // Markup, an ampersand and a long path make the text both too wide for 120 pixels and unsafe
    // to show as rich text.
    const QString text =
        QStringLiteral("<b>Winter</b> & Gala — /Users/Shared/Morvane/Exports/Final selection/portrait.jpg");
    kit::ElidedLabel label(text, Qt::ElideMiddle);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The size hint covers the whole text, so a layout asks for room for all of it even though the
    // label can be shortened later.
    EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(text));

    label.show();
    // At 120 pixels the shown text is shortened with U+2026 and must fit the width, while
    // fullText, the escaped tool tip and the accessible name all keep the whole text.
    label.resize(120, label.sizeHint().height());
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 120);
    EXPECT_EQ(label.fullText(), text);
    EXPECT_EQ(label.toolTip(), kit::plainTextToolTip(text));
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("&lt;b&gt;Winter&lt;/b&gt; &amp; Gala")));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name), text);

    // Room for all of it: no shortening, no tool tip.
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.text(), text);
    EXPECT_TRUE(label.toolTip().isEmpty());

    // setFullText replaces both the shown text and the accessible name; "short" fits, so nothing
    // is shortened.
    label.setFullText(QStringLiteral("short"));
    EXPECT_EQ(label.text(), QStringLiteral("short"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name), QStringLiteral("short"));
}

TEST(ElidedLabel, OneThatMayNotBeShortenedKeepsItsWholeTextInItsFontAsTheWindowNarrows)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *figure = new kit::ElidedLabel(QStringLiteral("12 days, 4 hours"));
    figure->setShortenable(false);
    auto *name = new kit::ElidedLabel(QStringLiteral("Front-of-house kiosk by the print station"));
    layout->addWidget(figure);
    layout->addWidget(name);
    window.show();
    // The layout is activated before and after the resize so widths are settled when they are
    // read; a width of 1 asks for the narrowest window the layout allows.
    const auto squeeze = [&] {
        layout->activate();
        window.resize(1, window.height());
        layout->activate();
    };
    const auto wholeTextFits = [&] {
        // The whole text fits when the label is not shortened and its width is at least the text's
        // advance in the label's current font.
        return !figure->isElided() && figure->width() >= figure->fontMetrics().horizontalAdvance(figure->fullText());
    };
    squeeze();
    EXPECT_TRUE(wholeTextFits());
    EXPECT_TRUE(name->isElided());

    // A longer text and then a doubled font must each raise the label's minimum width again, so
    // the minimum follows both the text and the font.
    figure->setFullText(QStringLiteral("123 days, 23 hours"));
    squeeze();
    EXPECT_TRUE(wholeTextFits());
    QFont bigger = figure->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    figure->setFont(bigger);
    squeeze();
    EXPECT_TRUE(wholeTextFits());

    // Once it may be shortened, the same squeeze shortens it like the other label.
    figure->setShortenable(true);
    squeeze();
    EXPECT_TRUE(figure->isElided());
}

TEST(ToolTip, OutsideTextShowsLiterally)
{
    // Qt must take the result as rich text, so the escaped entities are shown as the characters
    // they stand for.
    const QString tip = kit::plainTextToolTip(QStringLiteral("<i>a</i> & \"b\""));
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << "so the entities are shown as characters";
    // An empty text gives an empty tip, so no tip is shown at all.
    EXPECT_TRUE(kit::plainTextToolTip(QString()).isEmpty());
    const QString texts[] = {
        QStringLiteral("<i>a</i> & \"b\""),
        // A title and its message keep their own lines.
        QStringLiteral("Booth <1> & 2\nThe app stopped."),
        // Spaces, tabs and line breaks are the text's own: none folded, none dropped.
        QStringLiteral("/opt/My  App.app"),
        QStringLiteral("  indented\tand\t\ttabbed  "),
        QStringLiteral("one\n\n  two\n"),
    };
    for (const QString &text : texts) {
        // What the tip shows must equal the original text exactly; the escaped tip is printed on
        // failure to show what went wrong.
        EXPECT_EQ(test::shownToolTip(kit::plainTextToolTip(text)), text) << kit::plainTextToolTip(text).toStdString();
    }
}

TEST(ToolTip, AssistiveTechnologyReadsThePlainTextAndADescriptionGivenOtherwiseStays)
{
    const auto described = [](QWidget &widget) {
        return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description);
    };
    const QString text = QStringLiteral("<b>Display 1</b> & \"2\"");
    QPushButton tipped;
    // The tip gets the escaped form, while the accessible description gets the text as it is.
    kit::setPlainTextToolTip(&tipped, text);
    EXPECT_EQ(tipped.toolTip(), kit::plainTextToolTip(text)) << "the tip shows the text literally";
    EXPECT_EQ(described(tipped), text);
    kit::setPlainTextToolTip(&tipped, QStringLiteral("Display 2"));
    EXPECT_EQ(described(tipped), QStringLiteral("Display 2"));
    // Setting an empty text clears both the tip and the description it set.
    kit::setPlainTextToolTip(&tipped, QString());
    EXPECT_TRUE(tipped.toolTip().isEmpty());
    EXPECT_TRUE(described(tipped).isEmpty());

    // A description the caller set beforehand is kept through both setting and clearing the tip.
    QPushButton ownDescription;
    ownDescription.setAccessibleDescription(QStringLiteral("com.example.app"));
    kit::setPlainTextToolTip(&ownDescription, text);
    EXPECT_EQ(ownDescription.toolTip(), kit::plainTextToolTip(text));
    EXPECT_EQ(described(ownDescription), QStringLiteral("com.example.app"));
    kit::setPlainTextToolTip(&ownDescription, QString());
    EXPECT_EQ(described(ownDescription), QStringLiteral("com.example.app"));

    // A shortened label's tip.
    kit::ElidedLabel label(text + QStringLiteral(" and a long tail that cannot fit"), Qt::ElideRight);
    label.show();
    label.resize(80, label.sizeHint().height());
    ASSERT_TRUE(label.isElided());
    EXPECT_EQ(described(label), label.fullText());
    label.resize(label.sizeHint());
    EXPECT_TRUE(described(label).isEmpty());
}

TEST(SegmentedControl, ReadsAsOneChoiceOfRadioButtonsWithTheChosenOneChecked)
{
    kit::SegmentedControl control({QStringLiteral("Overview"), QStringLiteral("Software"), QStringLiteral("A & B")});
    control.show();
    QSignalSpy changed(&control, &kit::SegmentedControl::currentIndexChanged);
    // read returns one segment's accessible interface; checked gathers the checked indexes and, on
    // every call, also checks that each segment is a checkable radio button.
    const auto read = [&control](int index) { return QAccessible::queryAccessibleInterface(control.segment(index)); };
    const auto checked = [&] {
        QList<int> indexes;
        for (int i = 0; i < control.count(); ++i) {
            EXPECT_EQ(read(i)->role(), QAccessible::RadioButton) << i;
            EXPECT_TRUE(read(i)->state().checkable) << i;
            if (read(i)->state().checked) {
                indexes << i;
            }
        }
        return indexes;
    };
    EXPECT_EQ(read(2)->text(QAccessible::Name), QStringLiteral("A & B"));
    EXPECT_EQ(checked(), QList<int>{0});

    // Pressed by an assistive tool: chosen as by a click, told once; pressed again, nothing changes.
    QAccessibleActionInterface *actions = read(1)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // A press through the accessibility interface chooses segment 1; a second press on the current
    // segment adds no signal, so changed counts one.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_EQ(checked(), QList<int>{1});
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(changed.count(), 1);

    control.setCurrentIndex(2);
    EXPECT_EQ(checked(), QList<int>{2});
    // After the disabled segment is pressed through accessibility, segment 2 stays the only
    // checked one.
    control.segment(0)->setEnabled(false);
    read(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(checked(), QList<int>{2}) << "a disabled segment is not chosen";
    // Index -1 leaves no segment checked.
    control.setCurrentIndex(-1);
    EXPECT_TRUE(checked().isEmpty());
}

TEST(BusyIndicator, TurnsOnlyWhileShown)
{
    auto window = test::shownWindow();
    auto *busy = new kit::BusyIndicator(20, window.get());
    // The indicator names itself "Loading" and its size hint is a square of the size it was given.
    EXPECT_EQ(busy->accessibleName(), QStringLiteral("Loading"));
    EXPECT_EQ(busy->sizeHint(), QSize(20, 20));
    EXPECT_FALSE(busy->isAnimating());
    busy->show();
    EXPECT_TRUE(busy->isAnimating());
    busy->hide();
    EXPECT_FALSE(busy->isAnimating());
    busy->show();
    // The indicator itself stays shown; hiding only its window must also stop the animation.
    window->hide();
    EXPECT_FALSE(busy->isAnimating()) << "a hidden window stops it too";
}

TEST(DayChipRow, ShowsTheMaskAndWritesEachPressAtOnce)
{
    Weekdays mask = Weekdays::mondayToFriday();
    std::vector<Weekdays> written;
    // The row reads the mask through the first function and writes through the second; this writer
    // also stores into mask, so the row's next read sees what it wrote.
    kit::DayChipRow row([&] { return mask; },
                        [&](Weekdays days) {
                            written.push_back(days);
                            mask = days;
                        });
    row.show();
    test::settle();
    // Sunday first, left to right, 32 x 24.
    for (int i = 0; i < 7; ++i) {
        QPushButton *chip = row.chip(i);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->text(), kit::DayChipRow::dayLabels()[i]);
        EXPECT_EQ(chip->objectName(), QStringLiteral("dayChip") + kit::DayChipRow::dayLabels()[i]);
        EXPECT_EQ(chip->size(), QSize(32, 24));
        // Monday to Friday are chips 1 to 5, so only they start checked and Sunday and Saturday do
        // not.
        EXPECT_EQ(chip->isChecked(), i >= 1 && i <= 5) << i;
        if (i > 0) {
            EXPECT_GT(chip->x(), row.chip(i - 1)->x());
        }
    }
    EXPECT_EQ(row.chip(7), nullptr);

    // "Sun" on: 63, written once.
    QTest::mouseClick(row.chip(0), Qt::LeftButton);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.back().rawValue, 63);
    EXPECT_TRUE(row.chip(0)->isChecked());

    // Monday cleared elsewhere while the chip still shows it on: pressing it leaves the mask as it is,
    // but still writes it.
    mask = Weekdays(61);
    QTest::mouseClick(row.chip(1), Qt::LeftButton);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.back().rawValue, 61);
    EXPECT_FALSE(row.chip(1)->isChecked());

    // Every day can be switched off.
    for (int i = 0; i < 7; ++i) {
        if (row.chip(i)->isChecked()) {
            QTest::mouseClick(row.chip(i), Qt::LeftButton);
        }
    }
    EXPECT_EQ(mask.rawValue, 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(row.chip(i)->isChecked());
    }
    // A change made elsewhere shows after refresh().
    mask = Weekdays::allDays();
    row.refresh();
    EXPECT_TRUE(row.chip(6)->isChecked());
}

TEST(Sheets, OpenWindowModalWithoutBlockingAndConfirmOnlyWhenAccepted)
{
    auto window = test::shownWindow();
    bool ready = false;
    int confirmed = 0;
    // QPointer turns null once the sheet is deleted, which lets the test see the delete-on-close
    // take effect.
    QPointer<QDialog> sheet = new QDialog(window.get());
    auto *layout = new QVBoxLayout(sheet);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(layout, sheet, QStringLiteral("Save"), QStringLiteral("saveButton"), 8);
    // The callback runs on each confirm press and its result decides whether the sheet is
    // accepted; false keeps it open.
    kit::connectSheetButtons(sheet, buttons.cancel, buttons.confirm, [&] {
        ++confirmed;
        return ready;
    });
    kit::openSheet(sheet);
    // open() returned: nothing blocked.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_DeleteOnClose));

    QTest::mouseClick(buttons.confirm, Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(sheet->isVisible()) << "not ready: the sheet stays";
    ready = true;
    QTest::mouseClick(buttons.confirm, Qt::LeftButton);
    EXPECT_EQ(confirmed, 2);
    // With WA_DeleteOnClose, close schedules the deletion, so events have to be processed before
    // the pointer goes null.
    test::settle();
    EXPECT_TRUE(sheet.isNull()) << "accepted, closed and deleted";

    // Cancel closes without confirming.
    sheet = new QDialog(window.get());
    auto *second = new QVBoxLayout(sheet);
    const kit::SheetButtons more = kit::addSheetButtons(second, sheet, QStringLiteral("Add"), QStringLiteral("add"), 8);
    int result = -1;
    QObject::connect(sheet, &QDialog::finished, [&](int r) { result = r; });
    kit::connectSheetButtons(sheet, more.cancel, more.confirm, [&] {
        ++confirmed;
        return true;
    });
    kit::openSheet(sheet);
    QTest::mouseClick(more.cancel, Qt::LeftButton);
    EXPECT_EQ(result, QDialog::Rejected);
    // Cancel finishes the sheet as Rejected without calling the callback, so confirmed is still 2.
    EXPECT_EQ(confirmed, 2);
}

TEST(FileManager, OpensTheFolderOfAFileOrTheFolderItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The canonical path is used because the expected folders are compared with it; a temporary
    // path reached through a symbolic link would otherwise not match.
    const QString folder = QDir(dir.path()).canonicalPath();
    QFile file(folder + QStringLiteral("/report.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case
    {
        QString path;
        QString expected;
    };
    // Cases: the folder itself, with a trailing slash, an existing file, a file that does not
    // exist, a path through a "sub" folder that does not exist, and an empty path, which gives an
    // empty result.
    const Case cases[] = {
        {folder, folder},
        {folder + QStringLiteral("/"), folder},
        {folder + QStringLiteral("/report.txt"), folder},
        {folder + QStringLiteral("/missing.zip"), folder},
        {folder + QStringLiteral("/sub/../report.txt"), folder},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kit::fileManagerFolder(c.path), c.expected) << c.path.toStdString();
    }
    // An empty path opens nothing and reports false.
    EXPECT_FALSE(kit::openInDesktopFileManager(QString()));
}

TEST(SymbolIcons, TableHasTheSymbolsOfTheConsolePages)
{
    // Each symbol name the console pages ask for must be in the kit's table.
    for (const char *name : {"arrow.triangle.swap", "clock.badge", "clock.arrow.counterclockwise", "gear",
                             "laptopcomputer", "lock.open", "pin"}) {
        EXPECT_TRUE(kit::hasSymbol(QString::fromLatin1(name))) << name;
    }
}
