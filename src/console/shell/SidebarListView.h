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

    // Whether the list is handling the user's mouse or keyboard now: a selection change made meanwhile is the
    // user's, one made otherwise comes from elsewhere (an assistive tool's action on a row).
    bool isHandlingInput() const { return m_handlingInput; }

protected:
    bool viewportEvent(QEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_handlingInput = false;
};

} // namespace vigilex
