/*
 * Shows a column of label/value rows. setRows compares the new rows with the last ones it was
 * given: identical rows change nothing, and row widgets are rebuilt only when the number or text
 * of the labels differs. Otherwise each value's text, accessible description and tone colour are
 * updated in place. m_rows, m_labels and m_values stay parallel by index, which valueLabel relies
 * on.
 */
#include "console/machine/ValueRowList.h"

#include "console/kit/TextStyles.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

namespace {

// A labeled value row: the label dimmed at the leading edge, the value at the trailing edge.
QWidget *valueRow(const QString &label, QLabel **labelOut, QLabel **valueOut, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = sectionLabel(QStringLiteral("rowLabel"), row);
    kit::styleLabel(name, kit::TextStyle::callout, kit::Foreground::secondary);
    setLabelText(name, label);
    layout->addWidget(name);
    // The stretch pushes the value label to the trailing edge, however long the label is.
    layout->addStretch(1);
    auto *value = sectionLabel(QStringLiteral("rowValue"), row);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value);
    *labelOut = name;
    *valueOut = value;
    return row;
}

} // namespace

ValueRowList::ValueRowList(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
}

void ValueRowList::setRows(const std::vector<scoutcards::ValueRow> &rows)
{
    if (rows == m_rows) {
        return;
    }
    bool sameLabels = rows.size() == m_rows.size();
    for (size_t i = 0; sameLabels && i < rows.size(); ++i) {
        sameLabels = rows[i].label == m_rows[i].label;
    }
    if (!sameLabels) {
        // Removes every layout item and deletes its row widget with it, which also destroys that
        // row's labels.
        while (QLayoutItem *item = layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_labels.clear();
        m_values.clear();
        for (const scoutcards::ValueRow &row : rows) {
            QLabel *label = nullptr;
            QLabel *value = nullptr;
            layout()->addWidget(valueRow(row.label, &label, &value, this));
            m_labels.push_back(label);
            m_values.push_back(value);
        }
    }
    // After a rebuild, or with the same labels, m_values has one entry per row, so indexing by i
    // stays in range.
    for (size_t i = 0; i < rows.size(); ++i) {
        setLabelText(m_values[i], rows[i].value);
        // The trimmed label of the row becomes the value's accessible description.
        m_values[i]->setAccessibleDescription(rows[i].label.trimmed());
        kit::styleLabel(m_values[i], kit::TextStyle::callout, toneColor(rows[i].tone));
    }
    m_rows = rows;
}

QLabel *ValueRowList::valueLabel(const QString &label) const
{
    // With duplicate labels, the first matching row's value is returned.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].label == label) {
            return m_values[i];
        }
    }
    return nullptr;
}

} // namespace vigilex::machinepage
