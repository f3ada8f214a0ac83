#pragma once

#include "records/FleetDataRecords.h"

#include <QAbstractListModel>

#include <vector>

namespace vigilex {

// The fleet's payloads as a list: the name, then the target path and the size joined by " · ".
class PayloadListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows (in the order given).
    void setPayloads(const std::vector<RemotePayload> &payloads);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // "<target path> · <size>".
    static QString detailText(const RemotePayload &payload);

private:
    std::vector<RemotePayload> m_payloads;
};

} // namespace vigilex
