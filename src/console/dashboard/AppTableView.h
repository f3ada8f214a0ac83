#pragma once

#include "console/dashboard/DashboardTexts.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace vigilex {
namespace kit {
class CapsuleBadge;
class ColorDot;
} // namespace kit

namespace dashboard {

// The running apps of the maker's list: a table, or "No QUAV apps running".
class AppTableView : public QWidget
{
    Q_OBJECT
public:
    explicit AppTableView(QWidget *parent = nullptr);
    void setRows(const std::vector<AppRow> &rows);

private:
    struct Row
    {
        kit::ColorDot *dot;
        QLabel *name;
        kit::CapsuleBadge *hung;
        QLabel *cpu;
        QLabel *ram;
        QLabel *up;
    };
    QLabel *m_empty;
    QWidget *m_table;
    QGridLayout *m_grid;
    std::vector<Row> m_rows;
};

} // namespace dashboard
} // namespace vigilex
