#include "console/shell/SidebarListView.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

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

bool SidebarListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const QScopedValueRollback handling(m_handlingInput, true);
        return QTreeView::viewportEvent(event);
    }
    default:
        return QTreeView::viewportEvent(event);
    }
}

void SidebarListView::keyPressEvent(QKeyEvent *event)
{
    const QScopedValueRollback handling(m_handlingInput, true);
    // A key the open filter field leaves to its parents (Return, which ends the editing) comes here too: it is
    // the field's, not the row's. The view's editing state alone cannot tell: rows removed while the field is
    // open (a filter that hides machines) reset it with the field still there.
    const QModelIndex current = currentIndex();
    const bool fieldOpen = state() == EditingState || indexWidget(current);
    if (current.isValid() && !fieldOpen && rowKeyHandler && rowKeyHandler(current, *event)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace vigilex
