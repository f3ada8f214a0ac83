#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace vigilex {

// Paints every row of the sidebar from the SidebarModel's roles: page rows with their symbol, badge, dot
// and dimming; section and group headers (a group's with its chevron); machine rows (MachineRowView); a
// group's filter field, opened as a line edit when clicked; caption texts. One delegate, no widget per row.
class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SidebarDelegate(QObject *parent = nullptr);

    // Called with the group's key when the filter row's clear button is clicked.
    std::function<void(const QString &groupKey)> onClearFilter;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The field and clear-button areas of a filter row painted in `rect`.
    static QRect filterFieldRect(const QRect &rect);
    static QRect clearButtonRect(const QRect &rect);
    // The chevron of a group header painted in `rect`.
    static QRect chevronRect(const QRect &rect);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintPage(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintHeader(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index, bool group) const;
    void paintFilter(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintMessage(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintKeyboardFocus(QPainter &painter, const QStyleOptionViewItem &option) const;
};

} // namespace vigilex
