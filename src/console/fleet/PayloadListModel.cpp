/*
 * Shows a copy of the payload vector as a flat list. Every setPayloads call is a full model reset,
 * not a row-by-row update.
 */
#include "console/fleet/PayloadListModel.h"

#include "console/kit/Formatters.h"
#include "console/kit/ToolTip.h"

namespace vigilex {

void PayloadListModel::setPayloads(const std::vector<RemotePayload> &payloads)
{
    beginResetModel();
    m_payloads = payloads;
    endResetModel();
}

int PayloadListModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has children, which keeps the model flat.
    return parent.isValid() ? 0 : static_cast<int>(m_payloads.size());
}

QString PayloadListModel::detailText(const RemotePayload &payload)
{
    return payload.targetPath + QStringLiteral(" · ") + kit::fileSizeText(payload.sizeBytes);
}

QVariant PayloadListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty variant instead of indexing out of range.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const RemotePayload &payload = m_payloads[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return payload.name + QLatin1Char('\n') + detailText(payload);
    case Qt::AccessibleTextRole:
        // The same text as the display role, but joined by a comma instead of a line break, so it
        // reads as one phrase.
        return payload.name + QStringLiteral(", ") + detailText(payload);
    case Qt::ToolTipRole:
        return kit::plainTextToolTip(payload.name);
    default:
        return {};
    }
}

} // namespace vigilex
