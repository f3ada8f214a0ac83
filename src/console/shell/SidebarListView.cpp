#include "console/shell/SidebarListView.h"

#include <QKeyEvent>

namespace vigilex {

SidebarListView::SidebarListView(QWidget *parent) : QTreeView(parent) {}

QItemSelectionModel::SelectionFlags SidebarListView::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const
{
    // A click on a header, filter or text row leaves the selection as it is.
    if (index.isValid() && !(index.flags() & Qt::ItemIsSelectable)) {
        return QItemSelectionModel::NoUpdate;
    }
    return QTreeView::selectionCommand(index, event);
}

void SidebarListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && state() != EditingState && rowKeyHandler && rowKeyHandler(current, *event)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace vigilex
