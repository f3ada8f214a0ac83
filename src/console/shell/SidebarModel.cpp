/*
 * Keeps the sidebar as a two-level tree of rows and brings it in line with each new row list
 * without ever resetting. apply() hands the list to syncTop(), which matches the top rows by key
 * through matchByKey() and, for each top row that stayed, runs syncChildren() on its children the
 * same way. Each match step turns into one begin/end removal, insertion or dataChanged. A top-row
 * index carries a null internal pointer; a child's carries the Node that owns it, and parent()
 * reads that Node's topRow. indexOf() and groupIndex() read key tables that buildLookup() refills
 * lazily after each apply().
 */
#include "console/shell/SidebarModel.h"

#include "console/base/ReportingHealth.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/ToolTip.h"
#include "console/shell/MachineRowView.h"

#include <QSet>

#include <utility>

namespace vigilex {

struct SidebarModel::Node
{
    // Its children live in `children`, not here: the insert and update steps move them out before
    // storing the row.
    SidebarRow row; // without children
    std::vector<SidebarRow> children;
    // The node's position in m_top, which parent() returns for its children; reindexTop() rewrites
    // it after every top-level insertion or removal.
    int topRow = 0;
};

namespace {

using Kind = SidebarRow::Kind;

// keyOf() has one overload per list type, so matchByKey() runs on the children (plain rows) and on
// the top level (owned nodes) alike.
const QString &keyOf(const SidebarRow &row)
{
    return row.key;
}

// For the top level, whose items are owned Nodes.
template<typename Node> const QString &keyOf(const std::unique_ptr<Node> &node)
{
    return node->row.key;
}

// Matches `current` to `next` by key with the fewest structural changes this simple walk finds: rows
// whose key left are removed (a contiguous run at a time), rows that stayed but moved are removed from
// the first one out of order and inserted again, new rows are inserted where they belong (a run at a time),
// and rows that stayed are handed to `update`. The callbacks wrap the model's begin/end calls.
template<typename Item, typename Remove, typename Insert, typename Update>
void matchByKey(std::vector<Item> &current, std::vector<SidebarRow> &next, Remove remove, Insert insert, Update update)
{
    // The usual case (another group's filter, a figure changed): the same rows, at most changed in place.
    if (current.size() == next.size()) {
        // Only when every key stands at the same position is the list updated in place, with no
        // removal or insertion.
        bool same = true;
        for (size_t i = 0; i < next.size() && same; ++i) {
            same = keyOf(current[i]) == next[i].key;
        }
        if (same) {
            for (size_t i = 0; i < next.size(); ++i) {
                update(static_cast<int>(i), next[i]);
            }
            return;
        }
    }

    // Position in `next` of each key; a key given twice maps to its last position, as
    // QHash::insert replaces.
    QHash<QString, int> nextRow;
    nextRow.reserve(static_cast<qsizetype>(next.size()));
    for (size_t i = 0; i < next.size(); ++i) {
        nextRow.insert(next[i].key, static_cast<int>(i));
    }

    // 1. Rows that left, bottom up, a run at a time.
    for (int row = static_cast<int>(current.size()) - 1; row >= 0;) {
        // Working bottom up keeps the positions of the rows above valid after each removal.
        // Example: current A B C D E, next B D F removes E (4..4), then C (2..2), then A (0..0),
        // leaving B D. The callbacks must erase the same range from `current`, since the walk
        // reads it after each call.
        if (nextRow.contains(keyOf(current[static_cast<size_t>(row)]))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !nextRow.contains(keyOf(current[static_cast<size_t>(first - 1)]))) {
            --first;
        }
        // Here `first`..`row` is the longest run of rows ending at `row` whose keys are all
        // missing from `next`.
        remove(first, row);
        row = first - 1;
    }

    // 2. Rows out of order: from the first one that breaks the order to the end.
    for (size_t row = 1; row < current.size(); ++row) {
        // After step 1 every key still in `current` is in `next`, so value() never falls back to
        // its default. Example: current B D C, next B C D: C (1) comes before D (2), so C and
        // everything after it is removed and step 3 puts it back.
        if (nextRow.value(keyOf(current[row])) < nextRow.value(keyOf(current[row - 1]))) {
            // The removed rows come back in step 3 as new rows, not updated ones.
            remove(static_cast<int>(row), static_cast<int>(current.size()) - 1);
            break;
        }
    }

    // 3. Every row left now stands in `next` in the same order: walk both, inserting what is missing.
    QSet<QString> present;
    // Built after steps 1 and 2, so it holds only the rows still shown; a row removed as out of
    // order is missing here and gets inserted again.
    present.reserve(static_cast<qsizetype>(current.size()));
    for (const Item &item : current) {
        present.insert(keyOf(item));
    }
    // Each row before `row` already matches `next` at the same position, so an insertion at `row`
    // in `current` takes `next`'s rows at the same positions. The insert callback must put exactly
    // next[first..last] at current[first..].
    for (int row = 0; row < static_cast<int>(next.size());) {
        if (row < static_cast<int>(current.size()) &&
            keyOf(current[static_cast<size_t>(row)]) == next[static_cast<size_t>(row)].key) {
            // With current B D and next B C D, row 0 is updated, row 1 inserts C (1..1) since D is
            // present, then row 2 updates D.
            update(row, next[static_cast<size_t>(row)]);
            ++row;
            continue;
        }
        int last = row;
        // A run of new rows ends before the next key already present, which then stands at
        // current[last + 1].
        while (last + 1 < static_cast<int>(next.size()) && !present.contains(next[static_cast<size_t>(last + 1)].key)) {
            ++last;
        }
        insert(row, last);
        row = last + 1;
    }
}

} // namespace

// `now` is called for each health, check-in text and aging check, so a machine row's figures
// follow the clock rather than the moment of apply().
SidebarModel::SidebarModel(Now now, QObject *parent) : QAbstractItemModel(parent), m_now(std::move(now)) {}

SidebarModel::~SidebarModel() = default;

void SidebarModel::apply(std::vector<SidebarRow> rows, std::shared_ptr<const SidebarRoster> roster)
{
    // The rows shown until now point into the previous roster: it stays until they are replaced.
    const std::shared_ptr<const SidebarRoster> previous = std::move(m_roster);
    m_roster = std::move(roster);
    syncTop(rows);
    // Row positions may have changed, so indexOf() and groupIndex() rebuild their tables at their
    // next call.
    m_lookupValid = false;
}

void SidebarModel::reindexTop()
{
    for (size_t i = 0; i < m_top.size(); ++i) {
        m_top[i]->topRow = static_cast<int>(i);
    }
}

void SidebarModel::syncTop(std::vector<SidebarRow> &next)
{
    matchByKey(
        m_top, next,
        [this](int first, int last) {
            // reindexTop() runs before endRemoveRows() so that parent() already gives the new
            // positions when views react to the removal.
            beginRemoveRows({}, first, last);
            m_top.erase(m_top.begin() + first, m_top.begin() + last + 1);
            reindexTop();
            endRemoveRows();
        },
        [this, &next](int first, int last) {
            beginInsertRows({}, first, last);
            std::vector<std::unique_ptr<Node>> nodes;
            for (int i = first; i <= last; ++i) {
                auto node = std::make_unique<Node>();
                // The children are taken before the row itself is moved; moving the row first
                // would leave nothing to take. The clear after the move leaves the stored row with
                // no children.
                node->children = std::move(next[static_cast<size_t>(i)].children);
                node->row = std::move(next[static_cast<size_t>(i)]);
                node->row.children.clear();
                nodes.push_back(std::move(node));
            }
            m_top.insert(m_top.begin() + first, std::make_move_iterator(nodes.begin()),
                         std::make_move_iterator(nodes.end()));
            reindexTop();
            endInsertRows();
        },
        [this](int row, SidebarRow &wanted) {
            // The children are moved out before the comparison so the copy into node.row carries
            // none; syncChildren() then matches them under this row's index.
            Node &node = *m_top[static_cast<size_t>(row)];
            std::vector<SidebarRow> children = std::move(wanted.children);
            wanted.children.clear();
            // A changed top row gets one dataChanged; its children are still matched even when the
            // row itself is unchanged.
            if (!node.row.sameContent(wanted)) {
                node.row = wanted;
                const QModelIndex changed = index(row, 0);
                Q_EMIT dataChanged(changed, changed);
            }
            syncChildren(node, index(row, 0), children);
        });
}

void SidebarModel::syncChildren(Node &node, const QModelIndex &parent, std::vector<SidebarRow> &next)
{
    matchByKey(
        node.children, next,
        [this, &node, &parent](int first, int last) {
            beginRemoveRows(parent, first, last);
            node.children.erase(node.children.begin() + first, node.children.begin() + last + 1);
            endRemoveRows();
        },
        [this, &node, &parent, &next](int first, int last) {
            beginInsertRows(parent, first, last);
            // The range taken from `next` has the same positions as the one inserted, as
            // matchByKey() guarantees at its step 3.
            node.children.insert(node.children.begin() + first, std::make_move_iterator(next.begin() + first),
                                 std::make_move_iterator(next.begin() + last + 1));
            endInsertRows();
        },
        [this, &node, &parent](int row, SidebarRow &wanted) {
            SidebarRow &current = node.children[static_cast<size_t>(row)];
            if (!current.sameContent(wanted)) {
                current = std::move(wanted);
                const QModelIndex changed = index(row, 0, parent);
                Q_EMIT dataChanged(changed, changed);
            } else {
                // Even an unchanged row must take the new entry: its old one points into the
                // previous roster, released when apply() returns.
                current.entry = wanted.entry; // the same machine, in the roster now in force
            }
        });
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex &parent) const
{
    // The model has a single column; any other column or a negative row gives an invalid index.
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(m_top.size()) ? createIndex(row, 0, nullptr) : QModelIndex();
    }
    // A parent with an internal pointer is a child row, and children never have children.
    if (parent.internalPointer() || parent.row() >= static_cast<int>(m_top.size())) {
        return {}; // children have no children
    }
    Node *node = m_top[static_cast<size_t>(parent.row())].get();
    return row < static_cast<int>(node->children.size()) ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex SidebarModel::parent(const QModelIndex &child) const
{
    // A top row, whose index carries no pointer, has no parent.
    if (!child.isValid() || !child.internalPointer()) {
        return {};
    }
    const Node *node = static_cast<const Node *>(child.internalPointer());
    return createIndex(node->topRow, 0, nullptr);
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return static_cast<int>(m_top.size());
    }
    // A child row or a column other than 0 has no rows under it.
    if (parent.internalPointer() || parent.column() != 0 || parent.row() >= static_cast<int>(m_top.size())) {
        return 0;
    }
    return static_cast<int>(m_top[static_cast<size_t>(parent.row())]->children.size());
}

int SidebarModel::columnCount(const QModelIndex &) const
{
    return 1;
}

const SidebarRow *SidebarModel::rowAt(const QModelIndex &index) const
{
    // An index of another model, or one past the end after a removal, gives null rather than a
    // row.
    if (!index.isValid() || index.model() != this) {
        return nullptr;
    }
    if (!index.internalPointer()) {
        return index.row() < static_cast<int>(m_top.size()) ? &m_top[static_cast<size_t>(index.row())]->row : nullptr;
    }
    const Node *node = static_cast<const Node *>(index.internalPointer());
    return index.row() < static_cast<int>(node->children.size()) ? &node->children[static_cast<size_t>(index.row())]
                                                                 : nullptr;
}

bool SidebarModel::announceAging()
{
    // The time read now becomes the baseline of the next call, also when this call returns false.
    const QDateTime before = std::exchange(m_agedAt, m_now());
    const QDateTime &now = m_agedAt;
    // The first call finds m_agedAt invalid and a clock gone back gives now < before; in both
    // cases nothing can be compared.
    if (!before.isValid() || !now.isValid() || now < before) {
        return false;
    }
    const auto aged = [&](const SidebarRow &row) {
        // Only machine rows carry a health and a check-in text; every other row is never
        // announced.
        if (row.kind != Kind::machine) {
            return false;
        }
        const std::optional<QDateTime> &lastCheckIn = row.machine().lastCheckIn;
        return ReportingHealth::fromLastSeen(lastCheckIn, before) != ReportingHealth::fromLastSeen(lastCheckIn, now) ||
               lastCheckInText(lastCheckIn, before) != lastCheckInText(lastCheckIn, now);
    };
    // Only the roles worked out from the time are announced, so views need not refetch the rest.
    const QList<int> roles{HealthRole, CheckInTextRole, Qt::AccessibleTextRole};
    for (size_t top = 0; top < m_top.size(); ++top) {
        const Node &node = *m_top[top];
        const QModelIndex parent = index(static_cast<int>(top), 0);
        if (aged(node.row)) {
            Q_EMIT dataChanged(parent, parent, roles);
        }
        for (size_t child = 0; child < node.children.size(); ++child) {
            if (aged(node.children[child])) {
                const QModelIndex changed = index(static_cast<int>(child), 0, parent);
                Q_EMIT dataChanged(changed, changed, roles);
            }
        }
    }
    return true;
}

QString SidebarModel::accessibleText(const SidebarRow &row) const
{
    switch (row.kind) {
    case Kind::page:
        // A badge of 0 is not spoken: an "Alerts" row with badge 3 reads "Alerts, 3", with badge 0
        // just "Alerts".
        if (row.badge > 0) {
            return row.text + QStringLiteral(", ") + QString::number(row.badge);
        }
        return row.text;
    case Kind::group:
        // The header's button, painted beside the title, is spoken with it: "London (30), Show London machines".
        return row.text + QStringLiteral(", ") + groupToggleAccessibleName(row.groupTitle, row.expanded);
    case Kind::filter:
        // The field, what it holds and, while a filter is in force, the clear button beside it.
        if (row.filterInForce) {
            // What is spoken is the trimmed filter text, as used for matching, not the text typed
            // with its blanks.
            return QStringLiteral("Filter ") + row.groupTitle + QStringLiteral(", ") + trimmedGroupFilter(row.text) +
                   QStringLiteral(", Clear filter");
        }
        return QStringLiteral("Filter ") + row.groupTitle;
    case Kind::machine:
        return MachineRowView::content(row.machine(), row.isThisMac, m_now()).accessibleText;
    case Kind::section:
    case Kind::message:
        break;
    }
    // Section headers and message rows are spoken as their text.
    return row.text;
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    const SidebarRow *row = rowAt(index);
    if (!row) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return row->text;
    case Qt::EditRole:
        return row->text;
    case Qt::AccessibleTextRole:
        return accessibleText(*row);
    case Qt::ToolTipRole:
        if (row->kind == Kind::group) {
            return groupToggleHelp(row->expanded);
        }
        if (row->kind == Kind::machine) {
            // A machine row with no shown name uses its serial as tooltip.
            return kit::plainTextToolTip(row->text.isEmpty() ? row->machine().serialNumber : row->text);
        }
        return {};
    case KindRole:
        return static_cast<int>(row->kind);
    case KeyRole:
        return row->key;
    case SymbolRole:
        return row->symbol;
    case SelectionKeyRole:
        // A machine row's key equals SidebarSelection::key() of that machine (both are the machine
        // prefix and the serial); page rows give their tag's key; rows with no tag give an empty
        // string.
        return row->kind == Kind::machine ? row->key : row->tag ? row->tag->key() : QString();
    case BadgeRole:
        return row->badge;
    case DotRole:
        return static_cast<int>(row->dot);
    case DimmedRole:
        return row->dimmed;
    case GroupKeyRole:
        return row->groupKey;
    case GroupTitleRole:
        return row->groupTitle;
    case ExpandedRole:
        return row->expanded;
    case FilterInForceRole:
        return row->filterInForce;
    case MachineCountRole:
        return row->machineCount;
    case SerialRole:
        // On a row without a roster entry, machine() gives an empty machine record, so the machine
        // roles still return a value.
        return row->machine().serialNumber;
    case IsThisMacRole:
        return row->isThisMac;
    case HealthRole:
        // Worked out at each call from the time `now` gives, not stored in the row.
        return static_cast<int>(ReportingHealth::fromLastSeen(row->machine().lastCheckIn, m_now()));
    case CheckInTextRole:
        return lastCheckInText(row->machine().lastCheckIn, m_now());
    case PlaceholderRole:
        return QStringLiteral("Filter ") + row->groupTitle;
    case ToggleAccessibleNameRole:
        return groupToggleAccessibleName(row->groupTitle, row->expanded);
    case ToggleHelpRole:
        return groupToggleHelp(row->expanded);
    default:
        return {};
    }
}

bool SidebarModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const SidebarRow *row = rowAt(index);
    // Only the text of a filter row can be edited; every other row or role is refused.
    if (!row || row->kind != Kind::filter || role != Qt::EditRole) {
        return false;
    }
    const QString text = value.toString();
    // The model does not store the text: it only tells which group's filter changed, and the new
    // text comes back through the next apply(). Unchanged text emits nothing but still counts as
    // accepted.
    if (text != row->text) {
        Q_EMIT groupFilterEdited(row->groupKey, text);
    }
    return true;
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    const SidebarRow *row = rowAt(index);
    if (!row) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // Every child row is a leaf; of the top rows only pages are, as sections and groups hold rows.
    if (index.internalPointer()) {
        flags |= Qt::ItemNeverHasChildren;
    }
    switch (row->kind) {
    case Kind::page:
    case Kind::machine:
        // Only page and machine rows can be selected; the list view leaves the selection as it is
        // on clicks on the other rows.
        flags |= Qt::ItemIsSelectable;
        if (!index.internalPointer()) {
            flags |= Qt::ItemNeverHasChildren;
        }
        break;
    case Kind::filter:
        flags |= Qt::ItemIsEditable;
        break;
    case Kind::section:
    case Kind::group:
    case Kind::message:
        break;
    }
    return flags;
}

void SidebarModel::buildLookup() const
{
    // The tables stay valid until apply() clears m_lookupValid.
    if (m_lookupValid) {
        return;
    }
    // Page rows and group headers only (a few hundred at most); machine rows are found through their group.
    m_tagLookup.clear();
    m_groupLookup.clear();
    for (size_t top = 0; top < m_top.size(); ++top) {
        const Node &node = *m_top[top];
        // A page row is stored as (top row, -1) under its tag's key, a page within a section as
        // (section row, child row).
        if (node.row.tag) {
            m_tagLookup.insert(node.row.tag->key(), {static_cast<int>(top), -1});
        }
        if (node.row.kind == Kind::group) {
            m_groupLookup.insert(node.row.groupKey, static_cast<int>(top));
            // A group's children are machine, filter and message rows, none of them pages, so they
            // are not walked.
            continue;
        }
        for (size_t child = 0; child < node.children.size(); ++child) {
            const SidebarRow &row = node.children[child];
            if (row.tag) {
                m_tagLookup.insert(row.tag->key(), {static_cast<int>(top), static_cast<int>(child)});
            }
        }
    }
    m_lookupValid = true;
}

QModelIndex SidebarModel::indexOf(const SidebarSelection &selection) const
{
    if (selection.page == SidebarSelection::Page::machine) {
        // Under the group of the serial's first roster entry.
        const SidebarRoster::Entry *entry = m_roster ? m_roster->firstEntry(selection.serial) : nullptr;
        const QModelIndex group = entry ? groupIndex(entry->locationCode) : QModelIndex();
        // Invalid when there is no roster, the serial is not in it, or its group is not listed (a
        // search left it out).
        if (!group.isValid()) {
            return {};
        }
        const std::vector<SidebarRow> &children = m_top[static_cast<size_t>(group.row())]->children;
        for (size_t child = 0; child < children.size(); ++child) {
            // A machine hidden by its group's filter is not among the children, so its index is
            // invalid.
            if (children[child].key == entry->rowKey) {
                return index(static_cast<int>(child), 0, group);
            }
        }
        return {};
    }
    buildLookup();
    const auto found = m_tagLookup.constFind(selection.key());
    if (found == m_tagLookup.constEnd()) {
        return {};
    }
    const auto [top, child] = *found;
    // A child of -1 marks a top-level page row; otherwise the page is under the section at `top`.
    return child < 0 ? index(top, 0) : index(child, 0, index(top, 0));
}

QModelIndex SidebarModel::groupIndex(const QString &groupKey) const
{
    buildLookup();
    const auto found = m_groupLookup.constFind(groupKey);
    return found == m_groupLookup.constEnd() ? QModelIndex() : index(*found, 0);
}

} // namespace vigilex
