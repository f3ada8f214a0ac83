#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace vigilex {

// One result line of a batch.
struct BatchResult
{
    QString machineName;
    bool success = false;
    QString message;
    bool operator==(const BatchResult &) const = default;

    // "<machine name>: <message>".
    QString line() const;
};

// The results of the batch under way or last sent, in the order the replies came. Rows are only
// appended while a batch runs; a new batch starts from an empty list.
class BatchResultListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SuccessRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const std::vector<BatchResult> &results() const { return m_results; }
    void append(BatchResult result);
    void clear();

private:
    std::vector<BatchResult> m_results;
};

} // namespace vigilex
