/*
 * Keeps batch result lines in a list model: append() adds one row at the end, clear() empties the
 * list with a model reset, and data() renders each row as its line with a green check or red cross
 * icon.
 */
#include "console/commands/BatchResultListModel.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"

namespace vigilex {

QString BatchResult::line() const
{
    return machineName + QStringLiteral(": ") + message;
}

int BatchResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant BatchResultListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const BatchResult &result = m_results[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return result.line();
    case Qt::DecorationRole:
        // success picks both the symbol and its colour; SuccessRole exposes the same flag.
        return result.success ? kit::symbolIcon(QStringLiteral("checkmark.circle"), kit::color(kit::SystemColor::green))
                              : kit::symbolIcon(QStringLiteral("xmark.circle"), kit::color(kit::SystemColor::red));
    case SuccessRole:
        return result.success;
    default:
        return {};
    }
}

void BatchResultListModel::append(BatchResult result)
{
    const int row = int(m_results.size());
    // The insert notifications let views add the row and fire rowsInserted, which the sheet uses
    // to show its results block.
    beginInsertRows({}, row, row);
    m_results.push_back(std::move(result));
    endInsertRows();
}

void BatchResultListModel::clear()
{
    // Clearing an empty list emits no reset, so views are not refreshed for nothing.
    if (m_results.empty()) {
        return;
    }
    beginResetModel();
    m_results.clear();
    endResetModel();
}

// --- the sheet's state --------------------------------------------------------------------------------

} // namespace vigilex
