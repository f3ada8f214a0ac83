#pragma once

#include "console/machine/NetworkEvents.h"

#include <QAbstractListModel>
#include <QDateTime>

#include <functional>
#include <vector>

namespace vigilex::machinepage {

// The events of the Network Scout Log, the first 20 of them, as rows (symbol, title, detail, time).
class NetworkEventListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, TimeRole, ColorRole };
    explicit NetworkEventListModel(std::function<QDateTime()> now, QObject *parent = nullptr);
    void setEvents(const std::vector<NetworkEvent> &events);
    // The rows' times are relative to now: tells the views that they aged (the page's minute tick).
    void refreshTimes();
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::function<QDateTime()> m_now;
    std::vector<NetworkEvent> m_events;
};

} // namespace vigilex::machinepage
