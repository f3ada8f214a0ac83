#pragma once

#include "console/dashboard/DashboardTexts.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace vigilex {
namespace kit {
class SymbolLabel;
} // namespace kit

namespace dashboard {

// The first four active alerts and "+n more", or "All clear".
class AlertRowsView : public QWidget
{
    Q_OBJECT
public:
    explicit AlertRowsView(QWidget *parent = nullptr);
    void setList(const AlertsList &list);

private:
    struct Row
    {
        QWidget *line;
        kit::SymbolLabel *symbol;
        QLabel *title;
    };
    QWidget *m_allClear;
    QVBoxLayout *m_rowsLayout;
    std::vector<Row> m_rows;
    QLabel *m_more;
};

} // namespace dashboard
} // namespace vigilex
