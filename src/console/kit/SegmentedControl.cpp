/*
 * Lays out one checkable button per title in an exclusive QButtonGroup whose ids are the segment
 * indexes. m_current holds the chosen index and is changed only by setCurrentIndex or by a click
 * that picks another segment; only that click emits currentIndexChanged. The style sheets are
 * rebuilt from the palette at construction and on every palette change. The first control built
 * installs an accessibility factory, which makes every SegmentButton read as a radio button.
 */
#include "console/kit/SegmentedControl.h"

#include "console/base/ViewRules.h"
#include "console/kit/Palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPalette>

namespace vigilex::kit {

namespace {

// A segment as assistive technology reads it: a radio button named by its title, checked while chosen, whose
// press chooses it.
class SegmentAccessible : public QAccessibleWidget
{
public:
    explicit SegmentAccessible(SegmentButton *button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAccessible::State state() const override
    {
        // The base state is kept, with the checked state taken from the button each time it is
        // asked for.
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = segment()->isChecked();
        return state;
    }

    // The press action is listed first, ahead of the widget's own actions.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            // A press on a disabled segment is swallowed: it neither clicks nor reaches the base
            // class.
            if (segment()->isEnabled()) {
                segment()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    SegmentButton *segment() const { return static_cast<SegmentButton *>(widget()); }
};

QAccessibleInterface *segmentAccessible(const QString &className, QObject *object)
{
    // Qt asks the factory for every object; matching the exact class name and returning null for
    // anything else leaves other widgets to Qt's own interfaces.
    if (className == QLatin1String(SegmentButton::staticMetaObject.className()) && object && object->isWidgetType()) {
        return new SegmentAccessible(static_cast<SegmentButton *>(object));
    }
    return nullptr;
}

} // namespace

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent) : QWidget(parent)
{
    // A function-local static runs its initialiser once per process, so the factory is installed
    // once however many controls are built.
    static const bool readAsRadioButtons = [] {
        QAccessible::installFactory(segmentAccessible);
        return true;
    }();
    Q_UNUSED(readAsRadioButtons);
    m_group = new QButtonGroup(this);
    // With an exclusive group, checking one segment unchecks the one checked before.
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    for (int i = 0; i < titles.size(); ++i) {
        // "&" is a title's own character, not a mnemonic ("Images & Videos").
        auto *button = new SegmentButton(view::menuText(titles[i]), this);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        button->setAccessibleName(titles[i]);
        button->setCheckable(true);
        button->setAutoDefault(false);
        // Tab focus only: a mouse click on a segment does not take keyboard focus.
        button->setFocusPolicy(Qt::TabFocus);
        // The id is the segment's index, so idClicked and button(id) work with indexes directly.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    applyStyle();
    // idClicked also fires for a click from the accessibility press action. A click on the segment
    // already chosen emits nothing.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_current) {
            return;
        }
        m_current = id;
        Q_EMIT currentIndexChanged(id);
    });
    // setCurrentIndex emits nothing, so building the control never signals. A control with no
    // titles starts at -1.
    setCurrentIndex(titles.isEmpty() ? -1 : 0);
}

void SegmentedControl::setCurrentIndex(int index)
{
    // Any index outside 0 to count() - 1 becomes -1, so -5 and count() both select none.
    m_current = (index >= 0 && index < count()) ? index : -1;
    if (m_current >= 0) {
        m_group->button(m_current)->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted just
        // for the uncheck and then restored.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyStyle();
    }
}

// Joined segments: shared borders, rounded outer corners, the selected one in the highlight colour.
void SegmentedControl::applyStyle()
{
    const QPalette pal = palette();
    // Opaque shades: translucent borders overlap at the rounded ends and show as dots on high-density screens.
    const QColor window = pal.color(QPalette::Window);
    const QColor ink = pal.color(QPalette::WindowText);
    // A straight blend from the window colour (0) to the text colour (1): on a white window with
    // black text, 0.25 gives the grey 0.75, 0.75, 0.75.
    const auto shade = [&window, &ink](qreal amount) {
        return QColor::fromRgbF(window.redF() + (ink.redF() - window.redF()) * amount,
                                window.greenF() + (ink.greenF() - window.greenF()) * amount,
                                window.blueF() + (ink.blueF() - window.blueF()) * amount);
    };
    const QString border = styleSheetColor(shade(0.25));
    const QString fill = styleSheetColor(shade(0.07));
    const QString text = styleSheetColor(pal.color(QPalette::ButtonText));
    const QString checkedFill = styleSheetColor(pal.color(QPalette::Highlight));
    const QString checkedText = styleSheetColor(pal.color(QPalette::HighlightedText));
    // With no segments `last` is -1 and nothing is styled.
    const int last = count() - 1;
    for (int i = 0; i <= last; ++i) {
        // Every segment after the first drops its left border, so neighbours share one line. Only
        // the outer ends are rounded, and a single segment gets both radii of 6.
        segment(i)->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; %2 background: %3; color: %4; padding: 3px 12px;"
                           " border-top-left-radius: %5px; border-bottom-left-radius: %5px;"
                           " border-top-right-radius: %6px; border-bottom-right-radius: %6px; }"
                           " QPushButton:checked { background: %7; color: %8; }")
                .arg(border, i == 0 ? QString() : QStringLiteral("border-left: none;"), fill, text)
                .arg(i == 0 ? 6 : 0)
                .arg(i == last ? 6 : 0)
                .arg(checkedFill, checkedText));
    }
}

int SegmentedControl::count() const
{
    return static_cast<int>(m_group->buttons().size());
}

QPushButton *SegmentedControl::segment(int index) const
{
    // button() returns null for an unknown id, so an index out of range gives null here.
    return qobject_cast<QPushButton *>(m_group->button(index));
}

} // namespace vigilex::kit
