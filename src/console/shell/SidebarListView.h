#pragma once

#include <QTreeView>

#include <functional>

class QKeyEvent;

namespace vigilex {

// The sidebar's list: a tree view whose header rows never take the selection and whose layout can be
// batched while the sidebar applies a change.
class SidebarListView : public QTreeView
{
    Q_OBJECT
public:
    explicit SidebarListView(QWidget *parent = nullptr);

    // Lays the rows out now (normally done at the next paint).
    void layoutNow() { executeDelayedItemsLayout(); }
    void deferLayout() { scheduleDelayedItemsLayout(); }

    // Offered every key pressed on the current row before the tree's own handling, unless a filter field is
    // open; true when it acted.
    std::function<bool(const QModelIndex &current, const QKeyEvent &event)> rowKeyHandler;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace vigilex
