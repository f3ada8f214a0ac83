/*
 * Builds one list model from this computer's alerts and the fleet's alerts, and turns each
 * wholesale replacement into the smallest set of model signals. setAlerts gives every incoming
 * alert a unique key, removes rows whose key vanished, then either emits one layout change when
 * the kept rows were reordered, or walks old and new rows together, inserting runs of new rows and
 * emitting dataChanged for changed ones. m_rowByKey mirrors m_rows and is rebuilt by reindex after
 * every structural change. data() derives every shown text from the Entry, m_names and m_now, so
 * setRoster and refreshTimes only have to announce which roles went stale.
 */
#include "console/alerts/AlertListModel.h"

#include "console/kit/Formatters.h"
#include "console/kit/ToolTip.h"

#include <QSet>

namespace vigilex::alerts {

namespace {

// The kind prefix keeps a local and a fleet alert with equal category, serial and title apart. The
// newline separators keep fields from running into each other, as long as no field itself contains
// a newline.
QString baseKey(AlertListModel::Kind kind, const QString &category, const QString &serial, const QString &title)
{
    return (kind == AlertListModel::Kind::local ? QStringLiteral("L\n") : QStringLiteral("F\n")) + category +
           QLatin1Char('\n') + serial + QLatin1Char('\n') + title;
}

} // namespace

// Decides whether a kept row needs dataChanged. Fleet rows compare the whole FleetAlert; local
// rows compare only the shown values that are not already in the key, since an equal key already
// implies equal category, serial and title.
bool AlertListModel::Entry::sameContent(const Entry &other) const
{
    if (kind != other.kind) {
        return false;
    }
    if (kind == Kind::fleet) {
        return fleet == other.fleet;
    }
    // Each evaluation mints new ids: the id does not make a row change.
    return local.timestamp == other.local.timestamp && local.severity == other.local.severity &&
           local.message == other.local.message;
}

// m_now is read only for the relative time text of local rows, so tests can pass a fixed clock.
AlertListModel::AlertListModel(Now now, QObject *parent) : QAbstractListModel(parent), m_now(std::move(now)) {}

int AlertListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString AlertListModel::machineName(const QString &serial) const
{
    // Falls back to the serial itself when the roster has no entry for it.
    return m_names.value(serial, serial);
}

QVariant AlertListModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes instead of reading past m_rows.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size())) {
        return {};
    }
    const Entry &entry = m_rows[size_t(index.row())];
    const bool local = entry.kind == Kind::local;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return local ? entry.local.title : entry.fleet.title;
    case Qt::AccessibleTextRole:
        return accessibleText(index.row());
    case Qt::ToolTipRole:
        return toolTip(index.row());
    case KindRole:
        return int(entry.kind);
    case SeverityRole:
        return int(local ? entry.local.severity : entry.fleet.severity);
    case MessageRole:
        return local ? entry.local.message : entry.fleet.message;
    case TimeTextRole:
        // Local times are recomputed against m_now on every call, which is why refreshTimes only
        // has to emit a signal; fleet rows keep the server's text verbatim.
        return local ? kit::relativeTimeText(entry.local.timestamp, m_now()) : entry.fleet.createdAt;
    case CategoryTextRole:
        return local ? categoryLabel(entry.local.category) : fleetCategoryText(entry.fleet.category);
    case CategorySymbolRole:
        // Fleet categories are free text with no symbol table, so they all share one generic
        // symbol.
        return local ? categorySymbol(entry.local.category) : QStringLiteral("tag");
    case MachineRole:
        return machineName(local ? entry.local.serial : entry.fleet.serial);
    case SerialRole:
        return local ? entry.local.serial : entry.fleet.serial;
    case StatusTextRole:
        return local ? QString()
                     : (handledBy(entry.fleet) ? QStringLiteral("Handled by ") + *handledBy(entry.fleet) : QString());
    case KeyRole:
        return entry.key;
    default:
        return {};
    }
}

// Built through data(), so it follows the same roster names and relative times as the card.
// removeAll(QString()) also drops empty strings, because a null and an empty QString compare
// equal; a local row's empty status therefore leaves no trailing ", ".
QString AlertListModel::accessibleText(int row) const
{
    const QModelIndex at = index(row);
    QStringList parts{data(at, TitleRole).toString(), data(at, MachineRole).toString(),
                      data(at, MessageRole).toString(), data(at, TimeTextRole).toString(),
                      data(at, StatusTextRole).toString()};
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// A row without a message gets its title alone, with no trailing newline.
QString AlertListModel::toolTip(int row) const
{
    const QModelIndex at = index(row);
    QString text = data(at, TitleRole).toString();
    const QString message = data(at, MessageRole).toString();
    if (!message.isEmpty()) {
        text += QLatin1Char('\n') + message;
    }
    return kit::plainTextToolTip(text);
}

int AlertListModel::rowOf(const QString &key) const
{
    // -1 for a key with no row; callers must check before using the result as a row.
    return m_rowByKey.value(key, -1);
}

// Rebuilds the whole map, because any insertion or removal shifts the positions of every row after
// it. Keys are unique (setAlerts numbers repeats), so each key maps to exactly one row.
void AlertListModel::reindex()
{
    m_rowByKey.clear();
    m_rowByKey.reserve(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rowByKey.insert(m_rows[i].key, int(i));
    }
}

void AlertListModel::setAlerts(const QList<VigilexAlert> &local, const std::vector<FleetAlert> &fleet)
{
    std::vector<Entry> fresh;
    fresh.reserve(size_t(local.size()) + fleet.size());
    QHash<QString, int> repeats;
    // The first time a key appears it stays plain; later repeats become key + "\n#1", "\n#2" and
    // so on. For example, three local alerts with the same category, serial and title get K, K\n#1
    // and K\n#2. Numbering follows the order of the incoming lists, so the n-th repeat lines up
    // with the n-th repeat of the previous call.
    const auto keyed = [&repeats](QString key) {
        const int seen = repeats.value(key, 0);
        repeats.insert(key, seen + 1);
        return seen == 0 ? key : key + QStringLiteral("\n#") + QString::number(seen);
    };
    for (const VigilexAlert &alert : local) {
        Entry entry;
        entry.kind = Kind::local;
        entry.local = alert;
        entry.key = keyed(baseKey(Kind::local, VigilexAlert::rawValue(alert.category), alert.serial, alert.title));
        fresh.push_back(std::move(entry));
    }
    for (const FleetAlert &alert : fleet) {
        Entry entry;
        entry.kind = Kind::fleet;
        entry.fleet = alert;
        entry.key = keyed(baseKey(Kind::fleet, alert.category, alert.serial, alert.title));
        fresh.push_back(std::move(entry));
    }

    // First fill: one insertion covering every row, with no diffing. Empty to empty emits nothing.
    if (m_rows.empty()) {
        if (fresh.empty()) {
            return;
        }
        beginInsertRows({}, 0, int(fresh.size()) - 1);
        m_rows = std::move(fresh);
        reindex();
        endInsertRows();
        return;
    }

    // 1. Rows whose key is gone, in runs from the bottom.
    QSet<QString> freshKeys;
    freshKeys.reserve(qsizetype(fresh.size()));
    for (const Entry &entry : fresh) {
        freshKeys.insert(entry.key);
    }
    bool removed = false;
    // Walks upward, growing each run of vanished rows toward the top and removing it in one call.
    // Working bottom-up keeps the numbers of rows not yet visited valid. Example: old A B C D,
    // fresh keeps A and D; row 3 is kept, row 2 starts a run that grows to row 1, rows 1–2 are
    // removed, and the walk resumes at row 0.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (freshKeys.contains(m_rows[size_t(row)].key)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !freshKeys.contains(m_rows[size_t(first - 1)].key)) {
            --first;
        }
        beginRemoveRows({}, first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        removed = true;
        row = first - 1;
    }
    // Step 2 asks m_rowByKey which fresh keys are already rows, so the map must match the trimmed
    // m_rows first.
    if (removed) {
        reindex();
    }

    // 2. Do the kept rows keep their order? Then only insertions and changed rows remain.
    bool sameOrder = true;
    {
        // After the removals every remaining row's key is in fresh. Skipping new keys, the kept
        // keys must then appear in exactly m_rows order. Example: rows A D, fresh A X D → X
        // skipped, A at 0, D at 1, same order; fresh D A → mismatch at position 0.
        size_t kept = 0;
        for (const Entry &entry : fresh) {
            if (!m_rowByKey.contains(entry.key)) {
                continue;
            }
            if (kept >= m_rows.size() || m_rows[kept].key != entry.key) {
                sameOrder = false;
                break;
            }
            ++kept;
        }
    }
    if (!sameOrder) {
        // Moves: one layout change, the persistent indexes following their keys.
        Q_EMIT layoutAboutToBeChanged();
        // Persistent indexes are recorded as keys before m_rows is replaced, then mapped to their
        // key's new row. A key with no row maps to an invalid index. This branch emits no
        // dataChanged for changed content; views re-read after layoutChanged.
        const QModelIndexList before = persistentIndexList();
        QStringList keys;
        keys.reserve(before.size());
        for (const QModelIndex &at : before) {
            keys.append(m_rows[size_t(at.row())].key);
        }
        // New rows are announced as rows of the new layout; a layout change may also add rows.
        m_rows = std::move(fresh);
        reindex();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QString &key : keys) {
            const int row = rowOf(key);
            after.append(row < 0 ? QModelIndex() : index(row));
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
        return;
    }

    bool inserted = false;
    size_t row = 0;
    // row walks m_rows and i walks fresh. Equal keys are updated in place; otherwise the run of
    // consecutive new keys starting at i is inserted as one block at row. Example: rows A D, fresh
    // A X Y D → A matches, X and Y are inserted as rows 1–2, row becomes 3, and D matches at row
    // 3.
    for (size_t i = 0; i < fresh.size();) {
        if (row < m_rows.size() && m_rows[row].key == fresh[i].key) {
            if (!m_rows[row].sameContent(fresh[i])) {
                m_rows[row] = std::move(fresh[i]);
                const QModelIndex at = index(int(row));
                Q_EMIT dataChanged(at, at);
            } else if (m_rows[row].kind == Kind::local) {
                m_rows[row].local.id = fresh[i].local.id; // keeps the newest id, nothing shown changes
            }
            ++row;
            ++i;
            continue;
        }
        size_t end = i;
        // Only contains() is asked of the map here, so its positions going stale during insertion
        // does not matter.
        while (end < fresh.size() && !m_rowByKey.contains(fresh[end].key)) {
            ++end;
        }
        beginInsertRows({}, int(row), int(row + (end - i)) - 1);
        m_rows.insert(m_rows.begin() + qsizetype(row), std::make_move_iterator(fresh.begin() + qsizetype(i)),
                      std::make_move_iterator(fresh.begin() + qsizetype(end)));
        endInsertRows();
        inserted = true;
        row += end - i;
        i = end;
    }
    // Insertions shifted the later rows, so positions are rebuilt once at the end instead of after
    // each run.
    if (inserted) {
        reindex();
    }
}

void AlertListModel::setRoster(const std::vector<RosterMachine> &machines)
{
    QHash<QString, QString> names;
    names.reserve(qsizetype(machines.size()));
    for (const RosterMachine &machine : machines) {
        // For a serial listed twice, the first roster entry wins. An unchanged name map emits
        // nothing.
        if (!names.contains(machine.serialNumber)) {
            names.insert(machine.serialNumber, machine.shownName());
        }
    }
    if (names == m_names) {
        return;
    }
    QHash<QString, QString> old = std::move(m_names);
    m_names = std::move(names);
    // Compares each row's shown name under the old and new maps, both with the serial fallback, so
    // a serial missing from both is left alone. Only MachineRole and the accessible text are
    // announced; the tool tip does not use the name.
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Entry &entry = m_rows[row];
        const QString &serial = entry.kind == Kind::local ? entry.local.serial : entry.fleet.serial;
        if (old.value(serial, serial) != m_names.value(serial, serial)) {
            const QModelIndex at = index(int(row));
            Q_EMIT dataChanged(at, at, {MachineRole, Qt::AccessibleTextRole});
        }
    }
}

void AlertListModel::refreshTimes()
{
    // One dataChanged over all rows; data() recomputes each time text from m_now when the view
    // asks again.
    if (!m_rows.empty()) {
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {TimeTextRole, Qt::AccessibleTextRole});
    }
}

} // namespace vigilex::alerts
