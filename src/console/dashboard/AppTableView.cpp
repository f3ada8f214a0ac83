/*
 * Shows the dashboard's running-apps table, or a "No QUAV apps running" label when the list is
 * empty. The grid keeps its headers in row 0 and a divider spanning all four columns in row 1, so
 * data row i sits at grid row i + 2. setRows() switches between the label and the table, then adds
 * or removes whole grid rows at the end until they match the data. It then writes each row's dot
 * colour, name, HUNG badge, CPU text and tone, RAM and uptime.
 */
#include "console/dashboard/AppTableView.h"

#include "console/dashboard/DashboardTone.h"
#include "console/kit/AssistiveName.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::dashboard {

AppTableView::AppTableView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_empty = kit::plainLabel(QString(), this);
    m_empty->setText(QStringLiteral("No QUAV apps running"));
    m_empty->setObjectName(QStringLiteral("noApps"));
    kit::styleLabel(m_empty, kit::TextStyle::callout, kit::Foreground::secondary);
    layout->addWidget(m_empty);
    m_table = new QWidget(this);
    m_grid = new QGridLayout(m_table);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(4);
    const QStringList headers{QStringLiteral("App"), QStringLiteral("CPU"), QStringLiteral("RAM"),
                              QStringLiteral("Up")};
    for (int column = 0; column < headers.size(); ++column) {
        QLabel *header = kit::plainLabel(QString(), m_table);
        header->setText(headers[column]);
        kit::styleLabel(header, kit::TextStyle::caption2, kit::Foreground::tertiary);
        // The App header keeps left alignment and gets medium weight. The three figure headers are
        // right-aligned to sit over their right-aligned values.
        if (column == 0) {
            header->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Medium));
        } else {
            header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_grid->addWidget(header, 0, column);
    }
    m_grid->addWidget(kit::divider(m_table), 1, 0, 1, 4);
    // Column 0 takes all the spare width, so the CPU, RAM and Up columns stay as narrow as their
    // content.
    m_grid->setColumnStretch(0, 1);
    layout->addWidget(m_table);
    // The table starts hidden, so before the first setRows() only the empty label is visible.
    m_table->hide();
}

void AppTableView::setRows(const std::vector<AppRow> &rows)
{
    m_empty->setVisible(rows.empty());
    m_table->setVisible(!rows.empty());
    while (m_rows.size() > rows.size()) {
        const Row &row = m_rows.back();
        // Each row owns four grid cells. The app cell is the name's parent and holds the dot, name
        // and badge, so deleting it removes all three. `row` refers into m_rows and is read before
        // pop_back().
        for (QWidget *cell : std::initializer_list<QWidget *>{row.name->parentWidget(), row.cpu, row.ram, row.up}) {
            m_grid->removeWidget(cell);
            delete cell;
        }
        m_rows.pop_back();
    }
    // One monospaced font serves the names and all figures, so digits line up down each column.
    const QFont font = kit::monospacedFont(kit::TextStyle::caption);
    while (m_rows.size() < rows.size()) {
        // Rows are only added or removed at the end, so the current count gives the next row's
        // position. With 3 rows present, the new one goes to grid row 5.
        const int gridRow = static_cast<int>(m_rows.size()) + 2;
        Row row{};
        auto *app = new QWidget(m_table);
        auto *appLayout = new QHBoxLayout(app);
        appLayout->setContentsMargins(0, 0, 0, 0);
        appLayout->setSpacing(6);
        row.dot = new kit::ColorDot(QColor(), 6, app);
        row.name = kit::plainLabel(QString(), app);
        row.name->setFont(font);
        row.hung = new kit::CapsuleBadge(QStringLiteral("HUNG"), app);
        row.hung->setColors(Qt::white, kit::color(kit::SystemColor::red));
        row.hung->setFont(kit::systemFont(9, QFont::Bold));
        appLayout->addWidget(row.dot);
        appLayout->addWidget(row.name);
        appLayout->addWidget(row.hung);
        appLayout->addStretch(1);
        row.cpu = kit::plainLabel(QString(), m_table);
        row.ram = kit::plainLabel(QString(), m_table);
        row.up = kit::plainLabel(QString(), m_table);
        for (QLabel *cell : {row.cpu, row.ram, row.up}) {
            cell->setFont(font);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // RAM and uptime get a fixed colour once, at creation. Only the CPU cell changes tone on
        // each update.
        kit::setForegroundColor(row.ram, kit::color(kit::Foreground::secondary));
        kit::setForegroundColor(row.up, kit::color(kit::Foreground::tertiary));
        m_grid->addWidget(app, gridRow, 0);
        m_grid->addWidget(row.cpu, gridRow, 1);
        m_grid->addWidget(row.ram, gridRow, 2);
        m_grid->addWidget(row.up, gridRow, 3);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const AppRow &data = rows[i];
        Row &row = m_rows[i];
        // A green dot means responding and a red dot means not responding. The HUNG badge below
        // follows the same flag.
        row.dot->setColor(kit::color(data.responding ? kit::SystemColor::green : kit::SystemColor::red));
        row.name->setText(data.name);
        // A hung app is announced as its name followed by ", hung", because the visible badge is a
        // separate widget.
        kit::nameForAssistiveTech(row.name, data.name + (data.responding ? QString() : QStringLiteral(", hung")));
        row.hung->setVisible(!data.responding);
        row.cpu->setText(data.cpu.text);
        setTone(row.cpu, data.cpu.tone);
        row.ram->setText(data.ram);
        row.up->setText(data.up);
    }
}

} // namespace vigilex::dashboard
