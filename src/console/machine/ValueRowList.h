#pragma once

#include "console/machine/ScoutCardRules.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace vigilex::machinepage {

// A column of label / value rows ("labeledValueRow"s), updated in place while the labels stay the same.
class ValueRowList : public QWidget
{
    Q_OBJECT
public:
    ValueRowList(const QString &objectName, QWidget *parent = nullptr);
    void setRows(const std::vector<scoutcards::ValueRow> &rows);
    // The value label of the row with that label (tests); null when none.
    QLabel *valueLabel(const QString &label) const;

private:
    std::vector<scoutcards::ValueRow> m_rows;
    std::vector<QLabel *> m_labels;
    std::vector<QLabel *> m_values;
};

} // namespace vigilex::machinepage
