#include "console/policy/PolicyEditorSection.h"

#include <QVBoxLayout>

namespace vigilex {

PolicyEditorSection::PolicyEditorSection(const QString &objectName, Build build, QWidget *parent)
    : QWidget(parent), m_build(std::move(build))
{
    setObjectName(objectName);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void PolicyEditorSection::rebuild()
{
    // The old controls may hold the button whose click led here: hidden now, deleted later.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_build(layout, m_content);
    m_layout->addWidget(m_content);
}

} // namespace vigilex
