#pragma once

#include "agent/alerts/VigilexAlert.h"
#include "console/alerts/AlertTexts.h"
#include "records/AlertReport.h"
#include "records/RosterMachine.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>

#include <functional>
#include <vector>

namespace vigilex::alerts {

// The rows of one alert list of the alerts page: this computer's alerts first, then fleet alerts, each
// painted as a card by AlertRowDelegate.
//
// A list may hold thousands of rows (one offline alert per silent machine when a venue closes), and its
// sources are replaced wholesale by every evaluation and every load, with fresh ids. So setAlerts() works
// out what changed by the row's key — kind, category, serial and title (a repeat of the same key is
// numbered) — and tells the views only that: removed rows, inserted rows, a layout change when the order
// of kept rows moved, `dataChanged` for a kept row whose values changed. Nothing changed, nothing emitted.
// Machine names come from a hash built once per roster change.
class AlertListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // Kind as int
        SeverityRole,                // VigilexAlert::Severity as int
        TitleRole,
        MessageRole,
        TimeTextRole,     // relative for this computer's alerts, the server's text for fleet alerts
        CategoryTextRole, // label of the category
        CategorySymbolRole,
        MachineRole, // the machine's name (roster name, else serial)
        SerialRole,
        StatusTextRole, // "Handled by …" of a fleet alert, else empty
        KeyRole,
    };
    enum class Kind { local, fleet };

    struct Entry
    {
        Kind kind = Kind::local;
        QString key;
        VigilexAlert local;
        FleetAlert fleet;
        bool sameContent(const Entry &other) const;
    };

    using Now = std::function<QDateTime()>;

    explicit AlertListModel(Now now, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Replaces the rows in place (see above).
    void setAlerts(const QList<VigilexAlert> &local, const std::vector<FleetAlert> &fleet);
    // Takes the roster's names; rows whose machine name changed are updated.
    void setRoster(const std::vector<RosterMachine> &machines);
    // The rows' relative times changed (a repaint of the time texts).
    void refreshTimes();

    const Entry &entryAt(int row) const { return m_rows[size_t(row)]; }
    int rowOf(const QString &key) const;
    QString machineName(const QString &serial) const;
    // What a screen reader says for a row: title, machine, message, time, status.
    QString accessibleText(int row) const;
    // The row's tool tip: its whole title and message, which the painted card may cut short (escaped).
    QString toolTip(int row) const;

private:
    void reindex();

    Now m_now;
    std::vector<Entry> m_rows;
    QHash<QString, int> m_rowByKey;
    QHash<QString, QString> m_names;
};

} // namespace vigilex::alerts
