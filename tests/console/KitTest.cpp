// The console kit: symbol table, status images, palette, text styles, empty state, badge, card, prompter.
#include "support/RecordingPrompter.h"

#include "console/kit/Buttons.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/CardFrame.h"
#include "console/kit/ConsoleStyle.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/GroupedForm.h"
#include "console/kit/Palette.h"
#include "console/kit/Prompter.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include "support/Async.h"
#include "support/ChildProbe.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vigilex;

namespace {

// Sums up how much of a rendered image is covered, so tests can check a symbol's shape and colour
// without comparing exact pixels.
struct InkStats
{
    int inked = 0;    // pixels with any coverage
    int opaque = 0;   // pixels fully covered
    QColor strongest; // colour of the most covered pixel, un-premultiplied
};

// Walks every pixel once, counting pixels with some coverage and with full coverage, and keeps the
// colour of the first pixel with the highest alpha.
InkStats inkOf(const QImage &image)
{
    // Non-premultiplied ARGB32 makes the RGB of a partly covered pixel equal to the drawing
    // colour, so strongest.rgb() can be compared with the colour asked for.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    InkStats stats;
    // The start value of -1 means even a fully transparent image records its first pixel. For an
    // image with no pixels, strongest stays an invalid QColor.
    int bestAlpha = -1;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = argb.pixelColor(x, y);
            if (c.alpha() > 0) {
                ++stats.inked;
            }
            if (c.alpha() == 255) {
                ++stats.opaque;
            }
            // The strict comparison keeps the first pixel, in row order, among pixels that tie at
            // the same alpha.
            if (c.alpha() > bestAlpha) {
                bestAlpha = c.alpha();
                stats.strongest = c;
            }
        }
    }
    return stats;
}

// Sets the process-wide theme-icon switch for one scope and puts back the earlier value when
// destroyed, so a test's choice does not carry into later tests.
class ThemeIcons
{
public:
    explicit ThemeIcons(bool enabled) : m_saved(kit::themeIconsEnabled()) { kit::setThemeIconsEnabled(enabled); }
    ~ThemeIcons() { kit::setThemeIconsEnabled(m_saved); }

private:
    bool m_saved;
};

} // namespace

// The capitalised name fails even though "checkmark.circle" is a known symbol, so names are
// matched exactly. Each of the four lookups must give nothing, empty or null.
TEST(SymbolIcons, UnknownNamesGiveNothing)
{
    for (const QString &name : {QStringLiteral("no.such.symbol"), QString(), QStringLiteral("Checkmark.circle")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(kit::hasSymbol(name));
        EXPECT_TRUE(kit::symbolIcon(name, Qt::red).isNull());
        EXPECT_TRUE(kit::renderSymbol(name, Qt::red, 24).isNull());
        EXPECT_FALSE(kit::makeStatusItemImage(name, Qt::red).has_value());
    }
}

// Every listed symbol must render in the asked colour, both from the theme and from the kit's own
// drawing.
TEST(SymbolIcons, EveryKnownSymbolDrawsInTheAskedColourWithOrWithoutTheme)
{
    const QColor orange(255, 149, 0);
    for (const bool theme : {false, true}) {
        // The guard is built inside the loop, so the setting is restored after each pass.
        ThemeIcons themeIcons(theme);
        for (const QString &name : kit::symbolNames()) {
            SCOPED_TRACE(name.toStdString() + (theme ? " (theme)" : " (own drawing)"));
            const QImage image = kit::renderSymbol(name, orange, 32);
            ASSERT_FALSE(image.isNull());
            const InkStats ink = inkOf(image);
            // Something substantial is drawn, but not a full square.
            EXPECT_GT(ink.opaque, 20);
            EXPECT_LT(ink.inked, 32 * 32 * 9 / 10);
            // rgb() drops alpha, so only the hue of the strongest pixel is compared with orange.
            EXPECT_EQ(ink.strongest.rgb(), orange.rgb());
        }
    }
}

// Each of these names must be in the symbol table, whether or not a test here draws it.
TEST(SymbolIcons, TableCoversTheNamesTheTrayAndCredentialViewsUse)
{
    for (const char *name : {"shield.checkered",
                             "exclamationmark.triangle.fill",
                             "checkmark.circle.fill",
                             "xmark.octagon.fill",
                             "xmark.circle.fill",
                             "clock.fill",
                             "clock.badge.exclamationmark.fill",
                             "exclamationmark.circle.fill",
                             "nosign",
                             "questionmark.circle.fill",
                             "desktopcomputer",
                             "bell",
                             "gearshape",
                             "circle",
                             "circle.inset.filled",
                             "pencil",
                             "trash",
                             "doc.badge.plus",
                             "folder.badge.questionmark",
                             "arrow.clockwise"}) {
        // The name is streamed on failure because EXPECT_TRUE alone would not say which one is
        // missing.
        EXPECT_TRUE(kit::hasSymbol(QString::fromLatin1(name))) << name;
    }
}

// The theme is turned off, so the kit's own drawings are compared.
TEST(SymbolIcons, FilledVariantKnocksTheMarkOutOfASolidShape)
{
    ThemeIcons themeIcons(false);
    const InkStats outline = inkOf(kit::renderSymbol(QStringLiteral("checkmark.circle"), Qt::black, 48));
    const InkStats filled = inkOf(kit::renderSymbol(QStringLiteral("checkmark.circle.fill"), Qt::black, 48));
    const InkStats disc = inkOf(kit::renderSymbol(QStringLiteral("circle.fill"), Qt::black, 48));
    // The filled shape has more than twice the solid pixels of the outline.
    EXPECT_GT(filled.opaque, 2 * outline.opaque);
    EXPECT_LT(filled.opaque, disc.opaque); // the checkmark is cut out
    // The radio marks differ: the selected one has a filled centre.
    const QImage off = kit::renderSymbol(QStringLiteral("circle"), Qt::black, 48);
    const QImage on = kit::renderSymbol(QStringLiteral("circle.inset.filled"), Qt::black, 48);
    EXPECT_EQ(qAlpha(off.pixel(24, 24)), 0);
    EXPECT_EQ(qAlpha(on.pixel(24, 24)), 255);
}

// The theme is turned off, so the kit's own semibold drawing is measured.
TEST(SymbolIcons, StatusItemImageIsSemiboldAndKeepsItsColour)
{
    ThemeIcons themeIcons(false);
    const QColor green = kit::color(kit::SystemColor::green);
    const std::optional<QImage> image = kit::makeStatusItemImage(QStringLiteral("shield.checkered"), green);
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->isNull());
    // The logical size is 20 by 20 at any device pixel ratio.
    EXPECT_EQ(image->deviceIndependentSize().toSize(), QSize(20, 20));
    EXPECT_EQ(inkOf(*image).strongest.rgb(), green.rgb());
    // Semibold strokes cover more than the regular weight at the same size.
    const QImage regular = kit::renderSymbol(QStringLiteral("shield.checkered"), green, 20, image->devicePixelRatio());
    EXPECT_GT(inkOf(*image).inked, inkOf(regular).inked);
}

// The icon carries its tint, fades when disabled, and falls back to the palette's text colour
// without a tint.
TEST(SymbolIcons, IconFollowsTintAndDimsWhenDisabled)
{
    ThemeIcons themeIcons(false);
    const QIcon icon = kit::symbolIcon(QStringLiteral("trash"), kit::color(kit::SystemColor::red));
    ASSERT_FALSE(icon.isNull());
    const InkStats normal = inkOf(icon.pixmap(QSize(24, 24)).toImage());
    const InkStats disabled = inkOf(icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage());
    EXPECT_EQ(normal.strongest.rgb(), kit::color(kit::SystemColor::red).rgb());
    EXPECT_EQ(normal.strongest.alpha(), 255);
    // A disabled pixmap's strongest pixel must stay under half coverage, against a full 255 when
    // the icon is enabled.
    EXPECT_LT(disabled.strongest.alpha(), 128);
    // Without a tint the palette's text colour is used.
    const QIcon plain = kit::symbolIcon(QStringLiteral("trash"));
    // The palette colour is read at the time of the check, so this holds for any active style.
    EXPECT_EQ(inkOf(plain.pixmap(QSize(24, 24)).toImage()).strongest.rgb(),
              QApplication::palette().color(QPalette::WindowText).rgb());
}

// The name is kept even when it is unknown, and only the picture is cleared.
TEST(SymbolLabel, ShowsNothingForAnUnknownSymbolAndTheSymbolOtherwise)
{
    kit::SymbolLabel label(QStringLiteral("bell"), kit::color(kit::SystemColor::blue), 14);
    EXPECT_FALSE(label.pixmap().isNull());
    label.setSymbol(QStringLiteral("not.a.symbol"));
    EXPECT_TRUE(label.pixmap().isNull());
    EXPECT_EQ(label.symbolName(), QStringLiteral("not.a.symbol"));
}

// Each foreground step has strictly lower alpha than the one before it. The four status colours
// must differ pairwise.
TEST(Palette, ForegroundStylesFadeAndStatusColoursAreDistinct)
{
    EXPECT_GT(kit::color(kit::Foreground::primary).alpha(), kit::color(kit::Foreground::secondary).alpha());
    EXPECT_GT(kit::color(kit::Foreground::secondary).alpha(), kit::color(kit::Foreground::tertiary).alpha());
    EXPECT_GT(kit::color(kit::Foreground::tertiary).alpha(), kit::color(kit::Foreground::quaternary).alpha());
    const QList<QColor> status{kit::color(kit::SystemColor::green), kit::color(kit::SystemColor::yellow),
                               kit::color(kit::SystemColor::orange), kit::color(kit::SystemColor::red)};
    // The inner loop starts after i, so each of the six pairs is checked once.
    for (int i = 0; i < status.size(); ++i) {
        for (int j = i + 1; j < status.size(); ++j) {
            EXPECT_NE(status[i], status[j]);
        }
    }
    // Half opacity is 0.5 times 255, or 127.5, which is expected to round up to 128.
    EXPECT_EQ(kit::withOpacity(QColor(10, 20, 30), 0.5).alpha(), 128);
}

TEST(ConsoleStyle, PlaceholderTextStaysReadableOnItsField)
{
    // A placeholder that can hardly be told from the field's base takes the field's text at half strength;
    // a readable one (the light default, a theme's own) stays as it is.
    const struct
    {
        QColor base;
        QColor text;
        QColor placeholder;
        bool replaced;
    } cases[] = {
        {QColor(27, 30, 32), QColor(252, 252, 252), QColor(0, 0, 0, 128), true},
        {QColor(27, 30, 32), QColor(252, 252, 252), QColor(40, 40, 40), true},
        {QColor(27, 30, 32), QColor(252, 252, 252), QColor(150, 150, 155), false},
        {QColor(255, 255, 255), QColor(0, 0, 0), QColor(0, 0, 0, 128), false},
        {QColor(255, 255, 255), QColor(0, 0, 0), QColor(240, 240, 240), true},
    };
    // Reading the rows: a black half-alpha placeholder is unreadable on a dark base but readable
    // on white. A near-white placeholder on white is replaced. A mid grey on the dark base is
    // kept.
    for (const auto &c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        palette.setColor(QPalette::PlaceholderText, c.placeholder);
        // The replacement is expected to be the field's text colour at alphaF 0.5, built here the
        // same way.
        const QPalette mended = kit::withReadablePlaceholder(palette);
        QColor expected = c.text;
        expected.setAlphaF(0.5);
        SCOPED_TRACE(c.placeholder.name(QColor::HexArgb).toStdString());
        // A palette set without a colour group sets all groups, so every group must come out the
        // same.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(mended.color(group, QPalette::PlaceholderText), c.replaced ? expected : c.placeholder);
        }
        // The other roles are left alone.
        EXPECT_EQ(mended.color(QPalette::Base), c.base);
        EXPECT_EQ(mended.color(QPalette::Text), c.text);
    }
}

namespace {

// Reads the process's memory map from the Linux /proc file and reports whether any library from an
// "imageformats" directory is loaded. Where the file cannot be opened it returns false.
bool imagePluginsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// In a process of its own, before any test could read a picture: widgets built with the style ask for icons they
// may never show. The answer says whether an image format plugin was loaded before they were built and after.
[[maybe_unused]] const bool standardIconsProbe =
    test::registerProbe(QStringLiteral("standard-icons-asked-for"), [](const QString &) {
        QStringList answers;
        // This answer is taken before this probe process has built a style or any widget.
        answers << (imagePluginsMapped() ? QStringLiteral("read before") : QStringLiteral("nothing read before"));
        // The application takes ownership of the new style.
        QApplication::setStyle(new kit::ConsoleStyle);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // A menu bar and a line edit with a clear button are both widgets that ask the style for
        // icons while they are being built.
        auto *menus = new QMenuBar(&window);
        menus->addMenu(QStringLiteral("File"));
        layout->addWidget(menus);
        auto *search = new QLineEdit(&window);
        search->setClearButtonEnabled(true);
        layout->addWidget(search);
        // The clear icon is also asked for explicitly, which still must not read a picture.
        const QIcon clear = window.style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, search);
        answers << (imagePluginsMapped() ? QStringLiteral("read when asked for")
                                         : QStringLiteral("nothing read when asked for"));
        // One joined string lets the parent compare both answers at once.
        return answers.join(QStringLiteral(", "));
    });

} // namespace

TEST(ConsoleStyle, StandardIconsAreReadFromTheirPicturesOnlyWhenDrawn)
{
    // Widgets built with the style ask for icons they may never show: nothing is read for them. Seen in a new
    // process, since a picture read by an earlier test leaves its plugin loaded in this one.
    const test::ProbeResult asked = test::runProbe(QStringLiteral("standard-icons-asked-for"), QString());
    ASSERT_TRUE(asked.finished);
    EXPECT_EQ(asked.output, QStringLiteral("nothing read before, nothing read when asked for"));

    // The style is restored by name in a scope guard, so a failed ASSERT that returns early still
    // puts back the style for later tests.
    const QString savedStyle = QApplication::style()->name();
    QApplication::setStyle(new kit::ConsoleStyle);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(savedStyle); });
    QWidget window;
    auto *search = new QLineEdit(&window);
    search->setClearButtonEnabled(true);
    // This icon is fetched before any drawing and is only turned into a pixmap at the end.
    const QIcon clear = window.style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, search);

    // Drawn, each is the base style's own picture.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which : {QStyle::SP_LineEditClearButton, QStyle::SP_ToolBarHorizontalExtensionButton,
                             QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton}) {
        SCOPED_TRACE(static_cast<int>(which));
        const QIcon deferred = window.style()->standardIcon(which);
        const QIcon original = fusion->standardIcon(which);
        EXPECT_FALSE(deferred.isNull());
        // The comparison covers the listed sizes, the size chosen for 32 px, a 24 px pixmap and a
        // disabled 16 px pixmap at ratio 2.0, so the deferred icon matches in size, mode and pixel
        // ratio.
        EXPECT_EQ(deferred.availableSizes(), original.availableSizes());
        EXPECT_EQ(deferred.actualSize(QSize(32, 32)), original.actualSize(QSize(32, 32)));
        EXPECT_EQ(deferred.pixmap(24).toImage(), original.pixmap(24).toImage());
        EXPECT_EQ(deferred.pixmap(QSize(16, 16), 2.0, QIcon::Disabled).toImage(),
                  original.pixmap(QSize(16, 16), 2.0, QIcon::Disabled).toImage());
    }
    // A style with no such icon gives a null one.
    EXPECT_TRUE(window.style()->standardIcon(QStyle::SP_CustomBase).isNull());
    // The icon asked for before anything was drawn still gives a pixmap when it is finally drawn.
    EXPECT_FALSE(clear.pixmap(16).isNull());
}

TEST(TextStyles, SizesFollowTheApplicationFont)
{
    // EXPECT failures do not return, so the font is always restored at the end. The cases show
    // title3 at body plus 2, and caption at 20 when the base font is 26.
    const QFont saved = QApplication::font();
    QFont big = saved;
    big.setPointSizeF(13);
    QApplication::setFont(big);
    EXPECT_DOUBLE_EQ(kit::textFont(kit::TextStyle::body).pointSizeF(), 13.0);
    EXPECT_DOUBLE_EQ(kit::textFont(kit::TextStyle::title3).pointSizeF(), 15.0);
    EXPECT_DOUBLE_EQ(kit::systemFont(11).pointSizeF(), 11.0);
    EXPECT_EQ(kit::textFont(kit::TextStyle::headline).weight(), QFont::DemiBold);
    big.setPointSizeF(26);
    QApplication::setFont(big);
    EXPECT_DOUBLE_EQ(kit::textFont(kit::TextStyle::caption).pointSizeF(), 20.0);
    QApplication::setFont(saved);
}

TEST(EmptyStateView, ShowsTitleSymbolAndSentenceAsPlainText)
{
    // The markup in the title must show as literal characters.
    kit::EmptyStateView view(QStringLiteral("No <b>Alerts</b>"), QStringLiteral("bell.slash"),
                             QStringLiteral("Everything is quiet."));
    auto *title = view.findChild<QLabel *>(QStringLiteral("emptyStateTitle"));
    auto *message = view.findChild<QLabel *>(QStringLiteral("emptyStateMessage"));
    auto *symbol = view.findChild<kit::SymbolLabel *>(QStringLiteral("emptyStateSymbol"));
    ASSERT_TRUE(title && message && symbol);
    EXPECT_EQ(title->text(), QStringLiteral("No <b>Alerts</b>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(symbol->symbolName(), QStringLiteral("bell.slash"));
    EXPECT_FALSE(symbol->pixmap().isNull());
    // An empty sentence must hide the message label. The view is shown first because an unshown
    // widget is never visible.
    view.setContent(QStringLiteral("T"), QStringLiteral("bell"), QString());
    view.show();
    EXPECT_FALSE(message->isVisible());
}

TEST(CapsuleBadge, SizesToItsTextWithPaddingAndUsesTheQuietColours)
{
    kit::CapsuleBadge badge(QStringLiteral("Yearly"));
    const QFontMetrics metrics(badge.font());
    // The expected size is the text's advance plus 12 in width and the font height plus 4.
    EXPECT_EQ(badge.sizeHint(), QSize(metrics.horizontalAdvance(QStringLiteral("Yearly")) + 12, metrics.height() + 4));
    EXPECT_EQ(badge.fillColor(), kit::color(kit::Foreground::quaternary));
    EXPECT_EQ(badge.textColor(), kit::color(kit::Foreground::secondary));
    EXPECT_EQ(badge.textFormat(), Qt::PlainText);
}

TEST(CardFrame, HidesAnEmptyTitleAndHoldsContent)
{
    kit::CardFrame card;
    card.addWidget(new QLabel(QStringLiteral("row")));
    // Showing the card lets isVisible reflect whether the title label was hidden.
    card.show();
    EXPECT_FALSE(card.titleLabel()->isVisible());
    card.setTitle(QStringLiteral("This Mac"));
    EXPECT_TRUE(card.titleLabel()->isVisible());
    EXPECT_EQ(card.contentLayout()->count(), 1);
}

TEST(MessageBoxPrompter, OpensWindowModalWithoutBlockingAndReportsTheButton)
{
    QWidget window;
    window.show();
    kit::MessageBoxPrompter prompter;
    struct Case
    {
        const char *press; // button text, or nullptr for Escape
        int expected;
    };
    // Escape must give the cancelButton index, 1, just as pressing "Cancel" does.
    for (const Case &c : {Case{"Remove", 0}, Case{"Cancel", 1}, Case{nullptr, 1}}) {
        // -2 matches no button index, so it shows whether the callback has run yet.
        int answered = -2;
        kit::AlertRequest request;
        request.title = QStringLiteral("Remove the rule?");
        request.message = QStringLiteral("<i>not markup</i>");
        request.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
        request.cancelButton = 1;
        // The call must return with the box open and no answer given: it does not block.
        prompter.showAlert(&window, request, [&](int index) { answered = index; });
        // showAlert returned: nothing blocked.
        auto *box = window.findChild<QMessageBox *>(QStringLiteral("alert"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(answered, -2);
        if (c.press) {
            QPushButton *button = nullptr;
            // The button is found by its text, because the box holds only the button texts.
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QLatin1String(c.press)) {
                    button = qobject_cast<QPushButton *>(b);
                }
            }
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
        // The click or key is handled at once, so the answer is already set.
        EXPECT_EQ(answered, c.expected);
        // Deleted on close.
        ASSERT_TRUE(
            test::waitUntil([&] { return window.findChild<QMessageBox *>(QStringLiteral("alert")) == nullptr; }));
    }
}

TEST(MessageBoxPrompter, ShowsTitleAndMessageAsPlainTextThatOpensNoLinks)
{
    QWidget window;
    window.show();
    kit::MessageBoxPrompter prompter;
    kit::AlertRequest request;
    request.title = QStringLiteral("<b>Update</b> failed");
    // Text from elsewhere that looks like markup, a link included.
    request.message = QStringLiteral("<h1>Server said</h1><a href=\"https://example.com/\">click</a> <i>now</i>");
    // An empty callback is allowed when no answer is needed.
    prompter.showAlert(&window, request, {});
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("alert"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(), request.message);
    int textLabels = 0;
    // Only the labels showing the title or the message are checked. Each must be plain text with
    // external links off.
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text() == request.title || label->text() == request.message) {
            SCOPED_TRACE(label->text().toStdString());
            ++textLabels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_FALSE(label->openExternalLinks());
        }
    }
    EXPECT_EQ(textLabels, 2); // the main label and the informative label
    // Closing leaves no open box behind once the window is destroyed.
    box->close();
}

TEST(RecordingPrompter, ConfirmRunsOnlyOnTheConfirmingButton)
{
    test::RecordingPrompter prompter;
    int confirmed = 0;
    // The confirm call must put "Cancel" after the confirming button, and only answering with the
    // confirming button text may run the action.
    prompter.confirm(nullptr, QStringLiteral("Delete?"), QStringLiteral("Gone for good."), QStringLiteral("Delete"),
                     [&] { ++confirmed; });
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    prompter.answer(QStringLiteral("Cancel"));
    EXPECT_EQ(confirmed, 0);
    prompter.confirm(nullptr, QStringLiteral("Delete?"), QString(), QStringLiteral("Delete"), [&] { ++confirmed; });
    prompter.answer(QStringLiteral("Delete"));
    EXPECT_EQ(confirmed, 1);
}

TEST(SegmentedControl, OneSegmentIsSelectedAndOnlyUserChoicesAreSignalled)
{
    kit::SegmentedControl control({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    control.show();
    QList<int> signalled;
    // The handler records every signalled index, so a count of one shows that the repeat click and
    // the programmatic change were silent.
    QObject::connect(&control, &kit::SegmentedControl::currentIndexChanged, [&](int index) { signalled << index; });
    EXPECT_EQ(control.currentIndex(), 0);
    QTest::mouseClick(control.segment(2), Qt::LeftButton);
    QTest::mouseClick(control.segment(2), Qt::LeftButton); // already selected: stays, no signal
    EXPECT_EQ(signalled, QList<int>{2});
    EXPECT_TRUE(control.segment(2)->isChecked());
    EXPECT_FALSE(control.segment(0)->isChecked());
    // Setting the index from code moves the check mark but sends no signal.
    control.setCurrentIndex(1);
    EXPECT_EQ(signalled, QList<int>{2});
    EXPECT_TRUE(control.segment(1)->isChecked());
    EXPECT_FALSE(control.segment(2)->isChecked());
}

TEST(GroupedForm, RebuiltSectionsFollowTheFixedOnesAndOldOnesGoOnlyAfterTheirClick)
{
    kit::GroupedForm form;
    auto *fixed = new kit::CardFrame(QStringLiteral("Fixed"), form.content());
    form.addSection(fixed);
    auto *first = new kit::CardFrame(QStringLiteral("One"), form.content());
    auto *button = new QPushButton(QStringLiteral("Rebuild"), first);
    first->addWidget(button);
    form.setRebuiltSections({first});
    form.resize(400, 400);
    form.show();
    // Waiting for exposure and then processing events lets the layout run before any geometry is
    // compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    // The rebuilt card is mapped into the content widget, because it may sit inside another widget
    // and its own geometry would be relative to that one.
    EXPECT_LT(fixed->geometry().top(), first->mapTo(form.content(), QPoint(0, 0)).y());

    // A click inside a rebuilt section replaces it: the clicked button must live until its click is done.
    QPointer<kit::CardFrame> old(first);
    QPointer<QPushButton> clicked(button);
    QList<kit::CardFrame *> made;
    QObject::connect(button, &QPushButton::clicked, &form, [&] {
        made = {new kit::CardFrame(QStringLiteral("Two"), form.content()),
                new kit::CardFrame(QStringLiteral("Three"), form.content())};
        form.setRebuiltSections(made);
        // The button that was clicked must still exist while its own click handler replaces the
        // section.
        EXPECT_FALSE(clicked.isNull());
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Right after the click, the old section is hidden but still alive.
    EXPECT_FALSE(old.isNull());
    EXPECT_FALSE(old->isVisible());
    EXPECT_EQ(form.rebuiltSections(), made);
    // Running the pending deferred deletions must delete the old section, so it is removed through
    // a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    QApplication::processEvents();
    // The new sections keep the order they were given in.
    EXPECT_LT(made[0]->mapTo(form.content(), QPoint(0, 0)).y(), made[1]->mapTo(form.content(), QPoint(0, 0)).y());
}

TEST(Buttons, CaptionButtonKeepsRoomAroundAChangingTitleAndSheetButtonsCloseTheSheet)
{
    QWidget parent;
    QPushButton *button = kit::captionButton(QStringLiteral("Rescan"), QStringLiteral("b"), &parent);
    // The button must not be auto-default, so pressing Enter in the window does not press it.
    EXPECT_FALSE(button->autoDefault());
    for (const QString &title : {QStringLiteral("Rescan"), QStringLiteral("+ Add Credential Set With A Long Title")}) {
        button->setText(title);
        // The width must leave at least 24 pixels beyond the text, and still does after the title
        // changes.
        EXPECT_GE(button->sizeHint().width(), button->fontMetrics().horizontalAdvance(title) + 24)
            << title.toStdString();
    }

    QDialog sheet;
    auto *layout = new QVBoxLayout(&sheet);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(layout, &sheet, QStringLiteral("Add"), QStringLiteral("addButton"), 16);
    kit::connectSheetButtons(&sheet, buttons.cancel, buttons.confirm);
    kit::makeProminent(buttons.confirm);
    EXPECT_TRUE(buttons.confirm->isDefault());
    EXPECT_FALSE(buttons.cancel->autoDefault());
    EXPECT_EQ(buttons.cancel->objectName(), QStringLiteral("cancelButton"));
    // The confirm button must be at least as tall as the cancel button's preferred height.
    EXPECT_EQ(buttons.confirm->minimumHeight(), buttons.cancel->sizeHint().height());
    // open() shows the dialog without blocking, so the click can be sent next.
    sheet.open();
    QTest::mouseClick(buttons.cancel, Qt::LeftButton);
    // Cancel must reject the dialog and hide it.
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(sheet.isVisible());
}
