#pragma once

#include <QStyledItemDelegate>

namespace vigilex::alerts {

// Paints one alert card of an AlertListModel row: the severity symbol, the title with its time, the message,
// the category and the machine, and the "Handled by" line, on a rounded tint of the severity colour. All
// texts are drawn as plain text.
class AlertRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vigilex::alerts
