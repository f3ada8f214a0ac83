/*
 * Builds the frame shared by every page section: a zero-margin column holding a header row and an
 * empty body layout for subclasses to fill. The header holds a 13 pt primary symbol, the title in
 * the headline font and a trailing stretch. The object name and accessible name come from the
 * constructor arguments.
 */
#include "console/machine/SectionSlot.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

SectionSlot::SectionSlot(const QString &objectName, const QString &title, const QString &symbol, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *head = m_head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::primary), 13, this));
    auto *label = sectionLabel(QStringLiteral("sectionTitle"), this);
    setLabelText(label, title);
    label->setFont(kit::textFont(kit::TextStyle::headline));
    head->addWidget(label);
    // The stretch goes in last, so widgets a subclass appends to head() stand after it at the
    // trailing edge, as the Scout Trends range picker does.
    head->addStretch(1);
    column->addLayout(head);
    m_body = new QVBoxLayout();
    m_body->setSpacing(12);
    column->addLayout(m_body);
}

} // namespace vigilex::machinepage
