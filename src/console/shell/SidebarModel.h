#pragma once

#include "console/shell/SidebarRows.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace vigilex {

// The sidebar as an item model: top-level rows (page rows, section headers, machine group headers) holding
// their rows (pages of a section; a group's filter row, machine rows and no-match text).
//
// `apply()` takes the rows `sidebarRows()` worked out and tells the views only what changed: rows that left
// are removed, new rows inserted, changed rows get `dataChanged`, each list matched by its rows' keys. The
// model is never reset, so the view keeps its scroll position, open editor and expanded groups; filtering
// and collapsing only hide rows. A machine row's health and check-in text are worked out in data() at the
// time `now` gives, so only painted rows pay for them and a repaint shows them aged.
class SidebarModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // SidebarRow::Kind as int
        KeyRole,
        SymbolRole,
        SelectionKeyRole, // SidebarSelection::key() of a page or machine row
        BadgeRole,
        DotRole, // SidebarRow::Dot as int
        DimmedRole,
        GroupKeyRole,
        GroupTitleRole,
        ExpandedRole,
        FilterInForceRole,
        MachineCountRole,
        SerialRole,
        IsThisMacRole,
        HealthRole,      // ReportingHealth::Value as int
        CheckInTextRole, // "Today", "Yesterday", ...
        PlaceholderRole, // a filter row's "Filter <title>"
        ToggleAccessibleNameRole,
        ToggleHelpRole,
    };

    using Now = std::function<QDateTime()>;

    explicit SidebarModel(Now now, QObject *parent = nullptr);
    ~SidebarModel() override;

    // The rows of `roster` (their machine rows point into it; the model keeps it while it shows them).
    void apply(std::vector<SidebarRow> rows, std::shared_ptr<const SidebarRoster> roster);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The row of a page or machine (the first when a serial is listed twice), or an invalid index.
    QModelIndex indexOf(const SidebarSelection &selection) const;
    // The header of a group, or an invalid index.
    QModelIndex groupIndex(const QString &groupKey) const;
    // The row behind an index (null for an invalid one).
    const SidebarRow *rowAt(const QModelIndex &index) const;

    // Tells the views of the machine rows whose health or check-in text now is not the one at the last call.
    // Both only move one way as time passes, so a row painted at any moment between the two shows what it
    // did at the last call when the two agree, and needs no repaint. False, telling nothing, when that cannot
    // be known: on the first call and when the clock went back; the views then repaint every row.
    bool announceAging();

Q_SIGNALS:
    // The user typed into a group's filter field.
    void groupFilterEdited(const QString &groupKey, const QString &text);

private:
    struct Node;
    void syncTop(std::vector<SidebarRow> &next);
    void syncChildren(Node &node, const QModelIndex &parent, std::vector<SidebarRow> &next);
    void reindexTop();
    void buildLookup() const;
    QString accessibleText(const SidebarRow &row) const;

    Now m_now;
    QDateTime m_agedAt; // when announceAging() last looked
    std::vector<std::unique_ptr<Node>> m_top;
    std::shared_ptr<const SidebarRoster> m_roster;
    // Page key -> (top row, child row or -1); group key -> top row. Rebuilt lazily after a change.
    mutable QHash<QString, std::pair<int, int>> m_tagLookup;
    mutable QHash<QString, int> m_groupLookup;
    mutable bool m_lookupValid = false;
};

} // namespace vigilex
