#pragma once

#include "console/dashboard/DashboardTexts.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace vigilex {
namespace kit {
class ColorDot;
} // namespace kit

namespace dashboard {

// Label / value rows (the value with an optional dot before it and a note after it).
class SummaryRowsView : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryRowsView(QWidget *parent = nullptr);
    void setRows(const std::vector<SummaryRow> &rows);
    // The value label of the row with this label, or null.
    QLabel *valueLabel(const QString &label) const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }

private:
    struct Row
    {
        QWidget *line;
        QLabel *label;
        kit::ColorDot *dot;
        QLabel *value;
        QLabel *note;
    };
    QVBoxLayout *m_layout;
    std::vector<Row> m_rows;
};

} // namespace dashboard
} // namespace vigilex
