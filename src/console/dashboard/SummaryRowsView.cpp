/*
 * Shows a list of label and value rows, keeping one line widget per row and reusing the lines
 * across calls to setRows, which adds or deletes lines only when the count changes. valueLabel
 * looks rows up by their label text.
 */
#include "console/dashboard/SummaryRowsView.h"

#include "console/dashboard/DashboardTone.h"
#include "console/kit/AssistiveName.h"
#include "console/kit/ColorDot.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::dashboard {

SummaryRowsView::SummaryRowsView(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

void SummaryRowsView::setRows(const std::vector<SummaryRow> &rows)
{
    // Surplus lines are deleted from the end, taking their labels and dot with them as children:
    // going from 3 rows to 1 deletes two lines.
    while (m_rows.size() > rows.size()) {
        delete m_rows.back().line;
        m_rows.pop_back();
    }
    while (m_rows.size() < rows.size()) {
        Row row{};
        row.line = new QWidget(this);
        auto *layout = new QHBoxLayout(row.line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        row.label = kit::plainLabel(QString(), row.line);
        kit::styleLabel(row.label, kit::TextStyle::callout, kit::Foreground::secondary);
        row.dot = new kit::ColorDot(QColor(), 8, row.line);
        row.value = kit::plainLabel(QString(), row.line);
        row.value->setFont(kit::textFont(kit::TextStyle::callout));
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.note = kit::plainLabel(QString(), row.line);
        kit::styleLabel(row.note, kit::TextStyle::callout, kit::Foreground::tertiary);
        layout->addWidget(row.label);
        layout->addStretch(1);
        layout->addWidget(row.dot);
        layout->addWidget(row.value);
        layout->addWidget(row.note);
        m_layout->addWidget(row.line);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const SummaryRow &data = rows[i];
        Row &row = m_rows[i];
        row.label->setText(data.label);
        row.value->setText(data.value);
        // The value label is named after the row's label, so it can be found by that name.
        row.value->setObjectName(data.label);
        kit::nameForAssistiveTech(row.value, figureAccessibleName(data.label, data.value));
        setTone(row.value, data.tone);
        // A row without a dot tone hides its dot, and an empty note hides its note label.
        row.dot->setVisible(data.dot.has_value());
        if (data.dot) {
            row.dot->setColor(toneColor(*data.dot));
        }
        row.note->setText(data.note);
        row.note->setVisible(!data.note.isEmpty());
    }
}

QLabel *SummaryRowsView::valueLabel(const QString &label) const
{
    // With two rows of the same label, the first one's value is returned.
    for (const Row &row : m_rows) {
        if (row.label->text() == label) {
            return row.value;
        }
    }
    return nullptr;
}

} // namespace vigilex::dashboard
