/*
 * Builds a dashboard card with a header row (symbol, headline title, red capsule badge), a
 * divider, and an empty body layout that callers fill through body(). The badge starts hidden.
 * setBadge() sets its text and accessible name and shows it only for non-empty text; badge() reads
 * the text back.
 */
#include "console/dashboard/CardView.h"

#include "console/dashboard/DashboardTone.h"
#include "console/kit/AssistiveName.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::dashboard {

CardView::CardView(const QString &title, const QString &symbol, QWidget *parent) : kit::CardFrame(QString(), parent)
{
    // The card's accessible name is the title, so assistive tech announces the card by what its
    // header shows.
    setAccessibleName(title);
    auto *header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::primary), 13, this));
    QLabel *titleLabel = kit::plainLabel(QString(), this);
    titleLabel->setText(title);
    kit::styleLabel(titleLabel, kit::TextStyle::headline);
    header->addWidget(titleLabel);
    header->addStretch(1);
    m_badge = new kit::CapsuleBadge(QString(), this);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setColors(Qt::white, kit::color(kit::SystemColor::red));
    m_badge->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Bold));
    m_badge->hide();
    header->addWidget(m_badge);
    contentLayout()->addLayout(header);
    contentLayout()->addWidget(kit::divider(this));
    m_body = new QVBoxLayout();
    m_body->setSpacing(4);
    contentLayout()->addLayout(m_body);
    // The trailing stretch keeps the header and body at the top when the grid makes the card
    // taller than its content.
    contentLayout()->addStretch(1);
}

void CardView::setBadge(const QString &text)
{
    m_badge->setText(text);
    kit::nameForAssistiveTech(m_badge, text);
    m_badge->setVisible(!text.isEmpty());
}

QString CardView::badge() const
{
    // isVisibleTo(this) tests only the badge's own hidden state relative to the card. So badge()
    // still returns the text while the card itself is off screen, and a hidden badge reads as "".
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

} // namespace vigilex::dashboard
