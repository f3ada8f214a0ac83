#pragma once

#include <QStyledItemDelegate>

namespace vigilex::machinepage {

// Paints one row of the Network Scout Log (NetworkEventListModel): a lightly tinted rounded panel in the
// event's colour, the event's symbol in that colour in a 24-point column, then the title (callout, medium),
// the detail (caption, dimmed) and the time (caption2, most dimmed) one under another. Rows stand 12 points
// apart.
class NetworkEventDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vigilex::machinepage
