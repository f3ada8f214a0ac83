#include "console/kit/SegmentedControl.h"

#include "console/kit/Palette.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>

namespace vigilex::kit {

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent) : QWidget(parent)
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QPalette pal = palette();
    const QString border = styleSheetColor(withOpacity(pal.color(QPalette::WindowText), 0.25));
    const QString checkedFill = styleSheetColor(pal.color(QPalette::Highlight));
    const QString checkedText = styleSheetColor(pal.color(QPalette::HighlightedText));
    const QString fill = styleSheetColor(withOpacity(pal.color(QPalette::WindowText), 0.07));
    const QString text = styleSheetColor(pal.color(QPalette::ButtonText));
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles[i], this);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        const bool first = i == 0;
        const bool last = i == titles.size() - 1;
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; %2 background: %3; color: %4; padding: 3px 12px;"
                           " border-top-left-radius: %5px; border-bottom-left-radius: %5px;"
                           " border-top-right-radius: %6px; border-bottom-right-radius: %6px; }"
                           " QPushButton:checked { background: %7; color: %8; }")
                .arg(border, first ? QString() : QStringLiteral("border-left: none;"), fill, text)
                .arg(first ? 6 : 0)
                .arg(last ? 6 : 0)
                .arg(checkedFill, checkedText));
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_current) {
            return;
        }
        m_current = id;
        Q_EMIT currentIndexChanged(id);
    });
    setCurrentIndex(titles.isEmpty() ? -1 : 0);
}

void SegmentedControl::setCurrentIndex(int index)
{
    m_current = (index >= 0 && index < count()) ? index : -1;
    if (m_current >= 0) {
        m_group->button(m_current)->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

int SegmentedControl::count() const
{
    return static_cast<int>(m_group->buttons().size());
}

QPushButton *SegmentedControl::segment(int index) const
{
    return qobject_cast<QPushButton *>(m_group->button(index));
}

} // namespace vigilex::kit
