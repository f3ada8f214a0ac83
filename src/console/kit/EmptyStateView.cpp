#include "console/kit/EmptyStateView.h"

#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::kit {

EmptyStateView::EmptyStateView(const QString &title, const QString &symbolName, const QString &message,
                               QWidget *parent)
    : QWidget(parent)
{
    m_symbol = new SymbolLabel(symbolName, secondaryLabelColor(), 34, this);
    m_symbol->setObjectName(QStringLiteral("emptyStateSymbol"));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    styleLabel(m_title, TextStyle::title3, Foreground::primary);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    styleLabel(m_message, TextStyle::body, Foreground::secondary);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch(1);

    setContent(title, symbolName, message);
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::symbolName() const
{
    return m_symbol->symbolName();
}

QString EmptyStateView::message() const
{
    return m_message->text();
}

void EmptyStateView::setContent(const QString &title, const QString &symbolName, const QString &message)
{
    m_title->setText(title);
    m_symbol->setSymbol(symbolName);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

} // namespace vigilex::kit
