/*
 * Shows the dashboard's alert rows under an "All clear" placeholder and above a "more" caption,
 * and reuses the row widgets across updates. The constructor builds the placeholder, an empty
 * inner layout for the rows, and the caption. setList() shows the placeholder only for an empty
 * list. It then trims or grows the rows until their count matches the list, and rewrites each
 * row's symbol, tint, title and accessible name in list order.
 */
#include "console/dashboard/AlertRowsView.h"

#include "console/dashboard/DashboardTone.h"
#include "console/kit/AssistiveName.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::dashboard {

AlertRowsView::AlertRowsView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_allClear = new QWidget(this);
    m_allClear->setObjectName(QStringLiteral("allClear"));
    auto *clear = new QHBoxLayout(m_allClear);
    clear->setContentsMargins(0, 0, 0, 0);
    clear->setSpacing(6);
    // The stretches on both sides keep the check mark and its text centred as one group.
    clear->addStretch(1);
    clear->addWidget(new kit::SymbolLabel(QStringLiteral("checkmark.circle.fill"), kit::color(kit::SystemColor::green),
                                          kit::designPointSize(kit::TextStyle::callout), m_allClear));
    QLabel *text = kit::plainLabel(QString(), m_allClear);
    text->setText(QStringLiteral("All clear"));
    kit::styleLabel(text, kit::TextStyle::callout, kit::Foreground::secondary);
    clear->addWidget(text);
    clear->addStretch(1);
    layout->addWidget(m_allClear);
    // Rows go into this inner layout so they always sit between the placeholder and the caption,
    // whatever their count.
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);
    m_more = kit::plainLabel(QString(), this);
    m_more->setObjectName(QStringLiteral("moreAlerts"));
    kit::styleLabel(m_more, kit::TextStyle::caption2, kit::Foreground::tertiary);
    layout->addWidget(m_more);
}

void AlertRowsView::setList(const AlertsList &list)
{
    m_allClear->setVisible(list.rows.empty());
    // Surplus rows are removed from the end. Deleting a row's line widget also destroys its symbol
    // and title, which are its children.
    while (m_rows.size() > list.rows.size()) {
        delete m_rows.back().line;
        m_rows.pop_back();
    }
    // New rows start with no symbol and an invalid colour. The loop below fills every row, so a
    // newly added row is never shown empty.
    while (m_rows.size() < list.rows.size()) {
        Row row{};
        row.line = new QWidget(this);
        auto *layout = new QHBoxLayout(row.line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        row.symbol = new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::caption), row.line);
        row.title = kit::plainLabel(QString(), row.line);
        row.title->setFont(kit::textFont(kit::TextStyle::caption));
        layout->addWidget(row.symbol);
        layout->addWidget(row.title, 1);
        m_rowsLayout->addWidget(row.line);
        m_rows.push_back(row);
    }
    for (size_t i = 0; i < list.rows.size(); ++i) {
        m_rows[i].symbol->setSymbolAndColor(list.rows[i].symbol, toneColor(list.rows[i].tone));
        m_rows[i].title->setText(list.rows[i].title);
        kit::nameForAssistiveTech(m_rows[i].title, list.rows[i].title);
    }
    // An empty `more` hides the caption, so it only takes space when the list reports hidden
    // alerts.
    m_more->setText(list.more);
    m_more->setVisible(!list.more.isEmpty());
}

} // namespace vigilex::dashboard
