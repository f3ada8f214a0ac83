/*
 * Builds the empty state as one vertical column: a stretch, the symbol, the title, the message,
 * then a closing stretch, so the group stays centred vertically however tall the view is. The
 * constructor makes the three children and hands the first content to setContent, the one place
 * that writes texts and symbol; the getters read them back from the children. addAction depends on
 * the column's last item being that closing stretch.
 */
#include "console/kit/EmptyStateView.h"

#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::kit {

namespace {
// A wrapping, centred line of plain text.
QLabel *centredLabel(const QString &objectName, TextStyle style, Foreground foreground, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    styleLabel(label, style, foreground);
    return label;
}
} // namespace

EmptyStateView::EmptyStateView(const QString &title, const QString &symbolName, const QString &message, QWidget *parent)
    : QWidget(parent)
{
    m_symbol = new SymbolLabel(symbolName, color(Foreground::secondary), 34, this);
    m_symbol->setObjectName(QStringLiteral("emptyStateSymbol"));

    m_title = centredLabel(QStringLiteral("emptyStateTitle"), TextStyle::title3, Foreground::primary, this);
    // Only the weight changes, on the font the label already has after styleLabel, so the rest of
    // that font is kept.
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_message = centredLabel(QStringLiteral("emptyStateMessage"), TextStyle::body, Foreground::secondary, this);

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

void EmptyStateView::addAction(QWidget *action)
{
    // The cast holds only while layout() is the column the constructor made. The column starts
    // with six items, so the first call puts its spacing at 5 and its action at 6, leaving the
    // stretch at 7; later actions land below earlier ones.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Before the trailing stretch, so that the action stays with the text.
    column->insertSpacing(column->count() - 1, 8);
    column->insertWidget(column->count() - 1, action, 0, Qt::AlignHCenter);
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
    // An empty message is hidden, so no empty line with its spacing is left under the title.
    m_message->setVisible(!message.isEmpty());
}

} // namespace vigilex::kit
