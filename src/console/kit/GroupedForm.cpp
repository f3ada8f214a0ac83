/*
 * Puts the form inside a frameless scroll area whose content is resized to fit it. The content
 * column holds two inner columns, fixed then rebuilt, with a stretch below them that keeps the
 * sections at the top. addSection writes only to the first column and setRebuiltSections only to
 * the second, so the two kinds stay in that order whatever order the calls come in.
 */
#include "console/kit/GroupedForm.h"

#include "console/kit/CardFrame.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vigilex::kit {

namespace {
constexpr int kMargin = 16;
constexpr int kSectionSpacing = 12;

QVBoxLayout *sectionColumn(QWidget *owner, int margin)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(kSectionSpacing);
    return column;
}
} // namespace

GroupedForm::GroupedForm(QWidget *parent) : QWidget(parent)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("groupedFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(scroll);
    QVBoxLayout *form = sectionColumn(m_content, kMargin);

    auto *fixed = new QWidget(m_content);
    m_fixedLayout = sectionColumn(fixed, 0);
    auto *rebuilt = new QWidget(m_content);
    m_rebuiltLayout = sectionColumn(rebuilt, 0);
    form->addWidget(fixed);
    form->addWidget(rebuilt);
    form->addStretch(1);
    scroll->setWidget(m_content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void GroupedForm::addSection(QWidget *section)
{
    m_fixedLayout->addWidget(section);
}

void GroupedForm::setRebuiltSections(const QList<CardFrame *> &sections)
{
    // Each old section leaves the layout and is hidden before deleteLater, so it is gone from view
    // at once while its deletion waits for the event loop.
    for (CardFrame *old : std::as_const(m_rebuilt)) {
        old->hide();
        m_rebuiltLayout->removeWidget(old);
        old->deleteLater();
    }
    m_rebuilt = sections;
    for (CardFrame *section : sections) {
        m_rebuiltLayout->addWidget(section);
    }
}

} // namespace vigilex::kit
