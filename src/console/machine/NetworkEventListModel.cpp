/*
 * Holds at most networklog::kShownEvents events as a flat list and serves them by role. Time texts
 * are computed from m_now at each data call, so refreshTimes only has to tell the views to ask
 * again.
 */
#include "console/machine/NetworkEventListModel.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/ScoutCardRules.h"

namespace vigilex::machinepage {

NetworkEventListModel::NetworkEventListModel(std::function<QDateTime()> now, QObject *parent)
    : QAbstractListModel(parent), m_now(std::move(now))
{
}

void NetworkEventListModel::setEvents(const std::vector<NetworkEvent> &events)
{
    // Longer lists are cut, keeping the leading events, and a reset is used because the whole list
    // is replaced.
    const size_t shown = std::min<size_t>(events.size(), networklog::kShownEvents);
    beginResetModel();
    m_events.assign(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(shown));
    endResetModel();
}

void NetworkEventListModel::refreshTimes()
{
    // With no rows, index(rowCount() - 1) would not be a valid index, so nothing is signalled.
    if (m_events.empty()) {
        return;
    }
    Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole, Qt::AccessibleTextRole, TimeRole});
}

int NetworkEventListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_events.size());
}

QVariant NetworkEventListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const NetworkEvent &event = m_events[static_cast<size_t>(index.row())];
    // The time is relative to m_now() at the moment of the call, which is why aged rows need only
    // a dataChanged to read correctly.
    const QString time = telemetryRelativeTimeText(event.timestamp, m_now());
    switch (role) {
    case Qt::DisplayRole:
        return event.title + QStringLiteral("  ") + event.detail + QStringLiteral("  ") + time;
    case Qt::AccessibleTextRole:
        return event.title + QStringLiteral(", ") + event.detail + QStringLiteral(", ") + time;
    case Qt::DecorationRole:
        return kit::symbolIcon(event.icon, eventColor(event.color));
    case Qt::BackgroundRole:
        return kit::withOpacity(eventColor(event.color), 0.08);
    case TitleRole:
        return event.title;
    case DetailRole:
        return event.detail;
    case TimeRole:
        return time;
    case ColorRole:
        return event.color;
    default:
        return {};
    }
}

} // namespace vigilex::machinepage
