// The wrapping layout: where items go for a width, the height for a width, hidden items.
#include "console/kit/FlowLayout.h"

#include "ConsoleTestHelpers.h"

#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace vigilex;

namespace {

// A container with a flow layout of fixed-size children.
struct Flow
{
    QWidget container;
    kit::FlowLayout *layout;
    std::vector<QWidget *> children;

    explicit Flow(const std::vector<QSize> &sizes, int spacing = 8) : layout(new kit::FlowLayout(&container, spacing))
    {
        layout->setContentsMargins(0, 0, 0, 0);
        for (const QSize &size : sizes) {
            auto *child = new QWidget(&container);
            child->setFixedSize(size);
            layout->addWidget(child);
            children.push_back(child);
        }
    }
    std::vector<QPoint> positions(std::optional<int> width) const
    {
        std::vector<QPoint> result;
        for (const QRect &frame : layout->arrange(width).frames) {
            result.push_back(frame.topLeft());
        }
        return result;
    }
};

} // namespace

TEST(FlowLayout, WrapsWhenTheNextItemNoLongerFits)
{
    // Three items 50 wide, 8 apart, in 120: two share the first line, the third starts the second.
    Flow flow({{50, 20}, {50, 30}, {50, 10}});
    const kit::FlowLayout::Arrangement arrangement = flow.layout->arrange(120);
    EXPECT_EQ(flow.positions(120), (std::vector<QPoint>{{0, 0}, {58, 0}, {0, 38}}));
    EXPECT_EQ(arrangement.size, QSize(108, 30 + 8 + 10));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(arrangement.frames[i].size(), flow.children[i]->size()) << "items keep their size";
    }
}

TEST(FlowLayout, EdgesOfTheWidth)
{
    struct Case
    {
        const char *what;
        std::vector<QSize> sizes;
        std::optional<int> width;
        std::vector<QPoint> positions;
        QSize size;
    };
    const Case cases[] = {
        // A right edge exactly on the width stays on the line; one pixel less and it wraps.
        {"exact fit", {{50, 20}, {50, 20}, {50, 20}}, 108, {{0, 0}, {58, 0}, {0, 28}}, {108, 48}},
        {"one short", {{50, 20}, {50, 20}}, 107, {{0, 0}, {0, 28}}, {50, 48}},
        // No width: one line.
        {"unlimited", {{50, 20}, {50, 20}, {50, 20}}, std::nullopt, {{0, 0}, {58, 0}, {116, 0}}, {166, 20}},
        // A first item wider than the width stays alone on the first line, not shrunk; the next starts a new one.
        {"too wide first", {{200, 20}, {50, 20}}, 120, {{0, 0}, {0, 28}}, {200, 48}},
        // A line is as tall as its tallest item; the others sit at its top.
        {"mixed heights", {{40, 10}, {40, 30}, {40, 20}}, 100, {{0, 0}, {48, 0}, {0, 38}}, {88, 58}},
        {"no items", {}, 100, {}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Flow flow(c.sizes);
        EXPECT_EQ(flow.positions(c.width), c.positions);
        EXPECT_EQ(flow.layout->arrange(c.width).size, c.size);
    }
}

TEST(FlowLayout, HiddenItemsTakeNoPlace)
{
    Flow flow({{50, 20}, {50, 20}, {50, 20}});
    flow.container.show();
    flow.children[1]->hide();
    // The third item moves up beside the first.
    EXPECT_EQ(flow.positions(120), (std::vector<QPoint>{{0, 0}, {58, 0}}));
    EXPECT_EQ(flow.layout->arrange(120).size, QSize(108, 20));
    flow.children[0]->hide();
    flow.children[2]->hide();
    EXPECT_EQ(flow.layout->arrange(120).size, QSize(0, 0));
}

TEST(FlowLayout, HeightForWidthAndPlacementInAWidget)
{
    Flow flow({{50, 20}, {50, 20}, {50, 20}, {50, 20}});
    flow.layout->setContentsMargins(4, 6, 4, 6);
    EXPECT_TRUE(flow.layout->hasHeightForWidth());
    // 130 wide leaves 122 inside: two per line, two lines.
    EXPECT_EQ(flow.layout->heightForWidth(130), 6 + 20 + 8 + 20 + 6);
    // Wide enough for all four on one line.
    EXPECT_EQ(flow.layout->heightForWidth(4 + 224 + 4), 6 + 20 + 6);
    // The size hint is the single line; the minimum is the widest item.
    EXPECT_EQ(flow.layout->sizeHint(), QSize(4 + 224 + 4, 6 + 20 + 6));
    EXPECT_EQ(flow.layout->minimumSize(), QSize(4 + 50 + 4, 6 + 20 + 6));

    // The widget places its children where the arrangement says, inside the margins.
    flow.container.resize(130, flow.layout->heightForWidth(130));
    flow.container.show();
    test::settle();
    EXPECT_EQ(flow.children[0]->geometry(), QRect(4, 6, 50, 20));
    EXPECT_EQ(flow.children[1]->geometry(), QRect(62, 6, 50, 20));
    EXPECT_EQ(flow.children[2]->geometry(), QRect(4, 34, 50, 20));
    EXPECT_EQ(flow.children[3]->geometry(), QRect(62, 34, 50, 20));
}

namespace {

// An item that would like `hint` but can do with less, down to its minimum width.
class ShrinkableItem : public QWidget
{
public:
    ShrinkableItem(QSize hint, int minimumWidth, QWidget *parent) : QWidget(parent), m_hint(hint)
    {
        setMinimumWidth(minimumWidth);
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

} // namespace

TEST(FlowLayout, AnItemWiderThanTheLineShrinksToItAsFarAsItsMinimumAllows)
{
    struct Case
    {
        const char *what;
        int minimumWidth;
        int width;
        int placedWidth;
    };
    const Case cases[] = {
        {"shrinks to the line", 40, 120, 120},
        {"not below its minimum", 150, 120, 150},
        {"fits: keeps its hint", 40, 250, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A 50-wide item, then one that would like 200: it starts the second line.
        Flow flow({{50, 20}});
        auto *item = new ShrinkableItem({200, 20}, c.minimumWidth, &flow.container);
        flow.layout->addWidget(item);
        const kit::FlowLayout::Arrangement arrangement = flow.layout->arrange(c.width);
        ASSERT_EQ(arrangement.frames.size(), 2);
        EXPECT_EQ(arrangement.frames[1], QRect(0, 28, c.placedWidth, 20));
        EXPECT_EQ(arrangement.size, QSize(std::max(50, c.placedWidth), 48));
        // The layout can be as narrow as its widest minimum.
        EXPECT_EQ(flow.layout->minimumSize(), QSize(std::max(50, c.minimumWidth), 20));
    }
}

TEST(FlowLayout, WithoutASpacingTheStylesIsUsed)
{
    Flow flow({{50, 20}, {50, 20}}, -1);
    const int fromStyle = flow.container.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    const int gap = flow.layout->spacing();
    EXPECT_GE(gap, 0);
    if (fromStyle >= 0) {
        EXPECT_EQ(gap, fromStyle);
    }
    EXPECT_EQ(flow.positions(std::nullopt), (std::vector<QPoint>{{0, 0}, {50 + gap, 0}}));
    flow.layout->setSpacing(3);
    EXPECT_EQ(flow.positions(std::nullopt), (std::vector<QPoint>{{0, 0}, {53, 0}}));
}
