#include "console/shell/Sidebar.h"

#include "console/kit/Widgets.h"
#include "console/shell/SidebarDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace vigilex {

using Kind = SidebarRow::Kind;

Sidebar::Sidebar(SidebarModel::Now now, QWidget *parent)
    : QWidget(parent), m_model(new SidebarModel(std::move(now), this)), m_delegate(new SidebarDelegate(this)),
      m_list(new SidebarListView(this)), m_search(new QLineEdit(this))
{
    setObjectName(QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_search->setObjectName(QStringLiteral("sidebarSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search machines"));
    m_search->setAccessibleName(QStringLiteral("Search machines"));
    kit::showClearButton(m_search, QStringLiteral("Clear search"), QStringLiteral("clearSearchButton"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 0, 8, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setAccessibleName(QStringLiteral("Sidebar"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setExpandsOnDoubleClick(false);
    m_list->setIndentation(0);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list has one column, so an item is its row. Items, not rows: the action an assistive tool carries out
    // on a row's accessible cell selects that item, where with whole rows it selected the row with the same
    // number counted over the whole list (a page inside a section, or a machine in its group, chose a top-level
    // page instead).
    m_list->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Only filter rows are editable: typing on one edits it, as F2 does.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    layout->addWidget(m_list, 1);

    m_delegate->onClearFilter = [this](const QString &groupKey) { clearGroupFilter(groupKey); };
    m_list->rowKeyHandler = [this](const QModelIndex &index, const QKeyEvent &event) { return onRowKey(index, event); };
    connect(m_search, &QLineEdit::textChanged, this, &Sidebar::setSearchText);
    connect(m_model, &SidebarModel::groupFilterEdited, this, &Sidebar::setGroupFilter);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Sidebar::onListSelectionChanged);
    connect(m_list, &QAbstractItemView::clicked, this, &Sidebar::onClicked);
    connect(m_list, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { onExpansionChangedByView(index, true); });
    connect(m_list, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { onExpansionChangedByView(index, false); });

    rebuild();
}

void Sidebar::setRoster(const std::vector<RosterMachine> &machines, const QString &thisMacSerial)
{
    m_roster = std::make_shared<const SidebarRoster>(machines, thisMacSerial);
    rebuild();
}

void Sidebar::setFigures(const SidebarFigures &figures)
{
    if (figures == m_figures) {
        return;
    }
    m_figures = figures;
    rebuild();
}

void Sidebar::setVisibility(const SidebarVisibility &visibility)
{
    if (visibility == m_visibility) {
        return;
    }
    m_visibility = visibility;
    rebuild();
}

void Sidebar::setSearchText(const QString &text)
{
    if (m_search->text() != text) {
        // The field's own signal comes back here.
        m_search->setText(text);
        return;
    }
    if (text == m_state.searchText) {
        return;
    }
    m_state.searchText = text;
    rebuild();
}

void Sidebar::toggleGroup(const QString &groupKey)
{
    int count = 0;
    if (const SidebarRow *header = m_model->rowAt(m_model->groupIndex(groupKey))) {
        count = header->machineCount;
    }
    vigilex::toggleGroup(m_state, groupKey, count);
    rebuild();
}

void Sidebar::setGroupFilter(const QString &groupKey, const QString &text)
{
    m_state.groupFilters.insert(groupKey, text);
    rebuild();
}

void Sidebar::clearGroupFilter(const QString &groupKey)
{
    vigilex::clearGroupFilter(m_state, groupKey);
    rebuild();
}

void Sidebar::resetState()
{
    m_state = SidebarState();
    m_selection = SidebarSelection{};
    {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
    if (QWidget *editor = m_list->indexWidget(m_list->currentIndex())) {
        editor->clearFocus();
    }
    rebuild();
    m_list->scrollToTop();
}

void Sidebar::repaintRows()
{
    if (!m_model->announceAging()) {
        m_list->viewport()->update();
    }
}

void Sidebar::rebuild()
{
    const QScopedValueRollback applying(m_applying, true);
    m_list->deferLayout();
    m_model->apply(sidebarRows(m_visibility, m_figures, *m_roster, m_state), m_roster);
    applyExpansion();
    showSelection();
}

void Sidebar::applyExpansion()
{
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const SidebarRow *header = m_model->rowAt(index);
        if (!header || m_model->rowCount(index) == 0) {
            continue;
        }
        const bool wanted = header->kind == Kind::group ? header->expanded : true;
        if (m_list->isExpanded(index) != wanted) {
            m_list->setExpanded(index, wanted);
        }
    }
}

void Sidebar::showSelection()
{
    QItemSelectionModel *selection = m_list->selectionModel();
    const QModelIndex wanted = m_selection ? m_model->indexOf(*m_selection) : QModelIndex();
    if (!wanted.isValid()) {
        if (selection->hasSelection()) {
            selection->clearSelection();
        }
        return;
    }
    if (selection->isSelected(wanted)) {
        return;
    }
    // While a group's filter row is current (its field open, the user typing), the chosen row is only shown
    // selected: moving the current index would close the field, and the next letters would go to the list.
    const QModelIndex currentIndex = m_list->currentIndex();
    const SidebarRow *current = m_model->rowAt(currentIndex);
    if (m_list->indexWidget(currentIndex) || (current && current->kind == Kind::filter)) {
        selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void Sidebar::onListSelectionChanged()
{
    if (m_applying) {
        return;
    }
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty() && !m_list->isHandlingInput()) {
        // Only the user clears the choice (a Ctrl-click on the chosen row). An assistive tool's action empties the
        // selection before it selects its row, and selects nothing on the chosen row (which it deselects) or on a
        // header: once that action is over, the chosen row is shown selected again and its page stays.
        QMetaObject::invokeMethod(this, &Sidebar::showChoiceAgain, Qt::QueuedConnection);
        return;
    }
    std::optional<SidebarSelection> chosen;
    if (!selected.isEmpty()) {
        chosen = SidebarSelection::fromKey(selected.first().data(SidebarModel::SelectionKeyRole).toString());
    }
    if (!selected.isEmpty() && m_list->currentIndex() != selected.first()) {
        // The keyboard goes on from the row an assistive tool chose, as from a clicked one.
        m_list->selectionModel()->setCurrentIndex(selected.first(), QItemSelectionModel::NoUpdate);
    }
    if (chosen == m_selection) {
        return;
    }
    m_selection = chosen;
    Q_EMIT selectionChanged(m_selection);
}

void Sidebar::showChoiceAgain()
{
    if (!m_list->selectionModel()->selectedIndexes().isEmpty()) {
        return;
    }
    const QScopedValueRollback applying(m_applying, true);
    showSelection();
}

void Sidebar::onClicked(const QModelIndex &index)
{
    const SidebarRow *row = m_model->rowAt(index);
    if (!row) {
        return;
    }
    if (row->kind == Kind::group) {
        toggleGroup(row->groupKey);
    } else if (row->kind == Kind::filter) {
        m_list->edit(index);
    }
}

bool Sidebar::onRowKey(const QModelIndex &index, const QKeyEvent &event)
{
    const SidebarRow *row = m_model->rowAt(index);
    if (!row || (event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        return false;
    }
    const int key = event.key();
    const bool open = key == Qt::Key_Right || key == Qt::Key_Plus;
    const bool close = key == Qt::Key_Left || key == Qt::Key_Minus;
    const bool activate = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (row->kind == Kind::group) {
        // Right on an open group and Left on a closed one move as in any tree.
        if (activate || (open && !row->expanded) || (close && row->expanded)) {
            toggleGroup(row->groupKey);
            return true;
        }
        return false;
    }
    if (row->kind == Kind::filter) {
        if (activate) {
            m_list->edit(index);
            return true;
        }
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            if (row->filterInForce || !row->text.isEmpty()) {
                clearGroupFilter(row->groupKey);
            }
            return true;
        }
    }
    return false;
}

void Sidebar::onExpansionChangedByView(const QModelIndex &index, bool expanded)
{
    if (m_applying) {
        return;
    }
    // A disclosure control other than the header's button (an assistive tool's expand or collapse action)
    // stores its value as the button does.
    const SidebarRow *row = m_model->rowAt(index);
    if (!row || row->kind != Kind::group) {
        return;
    }
    m_state.expandedGroups.insert(row->groupKey, expanded);
    if (!expanded) {
        m_state.groupFilters.insert(row->groupKey, QString());
    }
    QMetaObject::invokeMethod(this, &Sidebar::rebuild, Qt::QueuedConnection);
}

} // namespace vigilex
