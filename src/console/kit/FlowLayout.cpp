/*
 * arrange is the one place positions are computed. heightForWidth, sizeHint and setGeometry call
 * it with the content width, or with no limit, and work the margins in around its result. The
 * layout owns the QLayoutItems in m_items. Any change to the items or the spacing calls
 * invalidate, so the next layout pass arranges again.
 */
#include "console/kit/FlowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace vigilex::kit {

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing) {}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty. Only the items are deleted here, not the
    // widgets they hold.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

int FlowLayout::spacing() const
{
    if (m_spacing >= 0) {
        return m_spacing;
    }
    // The style's spacing between neighbours, as the other layouts of the widget get it.
    const QWidget *widget = parentWidget();
    const QStyle *style = widget ? widget->style() : nullptr;
    if (!style) {
        return 0;
    }
    const int fromStyle = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    return fromStyle >= 0 ? fromStyle
                          : style->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType, Qt::Horizontal,
                                                 nullptr, widget);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    // addChildWidget makes the widget a child of the layout's widget. The clamp puts an index of
    // -3 first and any index past count() last.
    m_items.insert(std::clamp(index, 0, count()), new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

FlowLayout::Arrangement FlowLayout::arrange(std::optional<int> width) const
{
    // With no width the line is as long as an int allows, so no item ever starts a new line.
    const int available = width ? std::max(0, *width) : std::numeric_limits<int>::max();
    const int gap = spacing();
    Arrangement result;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    int widest = 0;
    bool any = false;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue; // a hidden widget takes no place
        }
        any = true;
        QSize ideal = item->sizeHint();
        // 64-bit sums: an unlimited width plus a width must not wrap around.
        if (x > 0 && qint64(x) + ideal.width() > available) {
            y += lineHeight + gap;
            x = 0;
            lineHeight = 0;
        }
        if (ideal.width() > available) {
            // Alone on its line and still too wide: as narrow as the line, or as its minimum allows.
            ideal.setWidth(std::max(available, item->minimumSize().width()));
        }
        result.frames.append(QRect(QPoint(x, y), ideal));
        lineHeight = std::max(lineHeight, ideal.height());
        // x carries a trailing gap that widest leaves out. With widths 40 and 30 and a gap of 6: x
        // becomes 46 and widest 40, then x becomes 82 and widest 76.
        x += ideal.width() + gap;
        widest = std::max(widest, x - gap);
    }
    result.size = any ? QSize(widest, y + lineHeight) : QSize(0, 0);
    return result;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The width less the margins may be negative; arrange treats that as 0.
    return arrange(width - margins.left() - margins.right()).size.height() + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    // Unlimited width: every item on one line.
    const QMargins margins = contentsMargins();
    return arrange(std::nullopt).size.grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item can be (it then sits alone on its line).
    QSize size(0, 0);
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect content = rect.marginsRemoved(contentsMargins());
    const Arrangement arrangement = arrange(content.width());
    int next = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        // Frames exist only for non-empty items, so `next` counts those alone and skips the same
        // items arrange skipped.
        item->setGeometry(arrangement.frames.at(next++).translated(content.topLeft()));
    }
}

} // namespace vigilex::kit
