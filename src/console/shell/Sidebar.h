#pragma once

#include "console/shell/SidebarListView.h"
#include "console/shell/SidebarModel.h"
#include "console/shell/SidebarRows.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace vigilex {

class SidebarDelegate;

// The main window's sidebar column below its toolbar: the search field "Search machines" and one list of
// the page rows and the fleet's machine groups, over a SidebarModel painted by a SidebarDelegate.
//
// A leaf view: it takes the roster, the figures and the visibility settings as data, and reports the
// user's choice of row through `selectionChanged`. It owns the sidebar's view state (search text, the
// groups' expansion choices and filters) and the selection, which only the user's click (or keyboard)
// changes (or an assistive tool's action on a row): after a change of the rows it is selected again by its key,
// and while its row is hidden (filtered out) nothing is shown selected, but the selection stays. Only the user
// clears it (a Ctrl-click on the chosen row); an assistive tool's action on a header or on the chosen row keeps it.
//
// From the keyboard, on a group's header: Right or + opens the group, Left or - closes it, Space or Return
// toggles it (as its button does); on a filter row: typing, Return, Space or F2 edits the filter, Delete or
// Backspace clears it (as its clear button does).
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    explicit Sidebar(SidebarModel::Now now, QWidget *parent = nullptr);

    void setRoster(const std::vector<RosterMachine> &machines, const QString &thisMacSerial);
    void setFigures(const SidebarFigures &figures);
    void setVisibility(const SidebarVisibility &visibility);

    const SidebarState &state() const { return m_state; }
    const SidebarRoster &roster() const { return *m_roster; }
    const std::optional<SidebarSelection> &selection() const { return m_selection; }

    // What the search field does with a keystroke.
    void setSearchText(const QString &text);
    // What a group's header button, filter field and clear button do.
    void toggleGroup(const QString &groupKey);
    void setGroupFilter(const QString &groupKey, const QString &text);
    void clearGroupFilter(const QString &groupKey);

    // A fresh window: the dashboard selected, no search, no expansion choices or filters.
    void resetState();
    // Repaints the rows whose health label or check-in text has aged since the last call (all of them on the
    // first call, or when the clock went back).
    void repaintRows();

    SidebarListView *list() const { return m_list; }
    SidebarModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }

Q_SIGNALS:
    // The user chose a row (or cleared the choice).
    void selectionChanged(const std::optional<SidebarSelection> &selection);

private:
    void rebuild();
    void applyExpansion();
    void showSelection();
    void onListSelectionChanged();
    void showChoiceAgain();
    void onClicked(const QModelIndex &index);
    bool onRowKey(const QModelIndex &index, const QKeyEvent &event);
    void onExpansionChangedByView(const QModelIndex &index, bool expanded);

    SidebarModel *m_model;
    SidebarDelegate *m_delegate;
    SidebarListView *m_list;
    QLineEdit *m_search;

    std::shared_ptr<const SidebarRoster> m_roster = std::make_shared<SidebarRoster>();
    SidebarFigures m_figures;
    SidebarVisibility m_visibility;
    SidebarState m_state;
    std::optional<SidebarSelection> m_selection = SidebarSelection{};
    // Set while the sidebar itself changes the rows, expansion or shown selection.
    bool m_applying = false;
};

} // namespace vigilex
