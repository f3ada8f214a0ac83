/*
 * Builds one warning row of the policy editor: a symbol and a caption label share one orange
 * colour, and the widget starts hidden. show() sets the text and accessible name together and
 * takes visibility from whether a text is given. text() reads back only while the line would be
 * visible in its parent.
 */
#include "console/policy/PolicyWarningLine.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyEditorRules.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vigilex {

PolicyWarningLine::PolicyWarningLine(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor orange = kit::color(kit::SystemColor::orange);
    row->addWidget(
        new kit::SymbolLabel(policyeditor::warningSymbol, orange, kit::designPointSize(kit::TextStyle::caption), this));
    m_text = kit::textLabel(QString(), kit::TextStyle::caption, kit::Foreground::secondary,
                            name + QStringLiteral("Text"), this);
    kit::styleLabel(m_text, kit::TextStyle::caption, orange);
    row->addWidget(m_text, 1);
    hide();
}

void PolicyWarningLine::show(const std::optional<QString> &text)
{
    // An empty optional clears the label and the accessible name, so a hidden line keeps no old
    // text.
    m_text->setText(text.value_or(QString()));
    setAccessibleName(text.value_or(QString()));
    setVisible(text.has_value());
}

QString PolicyWarningLine::text() const
{
    // isVisibleTo ignores whether the parent itself is on screen, so a shown line reports its text
    // even inside a hidden editor.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

} // namespace vigilex
