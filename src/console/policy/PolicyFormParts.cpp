/*
 * Shared pieces for the policy form: subheadings, header rows, cards, plus and trash buttons, and
 * input controls that report edits through a caller's callback. The text and time helpers save
 * only when the value differs from the last one saved. They save after an idle delay from the
 * given clock, or at once when editing finishes. The hour picker instead reports each choice from
 * its list right away.
 */
#include "console/policy/PolicyFormParts.h"

#include "console/base/DelayedCall.h"
#include "console/base/ViewRules.h"
#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/ToolTip.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyEditorRules.h"
#include "console/policy/PolicyWarningLine.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace vigilex::policyform {

using namespace policyeditor;

QLabel *subheading(const QString &text, QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(QStringLiteral("subheading"));
    made->setFont(kit::textFont(kit::TextStyle::subheadline, QFont::Medium));
    return made;
}

// The baseline is the text at wiring time, so a field filled before this call does not commit its
// starting value.
void commitText(Clock &clock, QLineEdit *edit, std::function<void(const QString &)> commit)
{
    // Shared by the delayed call and the editingFinished handler, so whichever commits first turns
    // the other into a no-op.
    auto last = std::make_shared<QString>(edit->text());
    const auto commitChange = [edit, last, commit = std::move(commit)] {
        // If "abc" was saved and the user types "abcd" then deletes back to "abc", nothing is
        // committed.
        if (edit->text() != *last) {
            *last = edit->text();
            commit(*last);
        }
    };
    auto *pending = new view::DelayedCall(clock, idleCommit, commitChange, edit);
    QObject::connect(edit, &QLineEdit::textEdited, pending, &view::DelayedCall::trigger);
    QObject::connect(edit, &QLineEdit::editingFinished, pending, [pending, commitChange] {
        // Cancelling first keeps the pending call from running again after the immediate commit.
        pending->cancel();
        commitChange();
    });
}

QWidget *timePicker(Clock &clock, qint64 hour, qint64 minute, const QString &name, const QString &accessibleName,
                    std::function<void(const QTime &)> commit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name + QStringLiteral("Box"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *edit = new QTimeEdit(box);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // When the stored hour and minute form no valid time, the editor shows 00:00 while the
    // baseline stays empty. Finishing editing then commits 00:00 even if the user changed nothing.
    const std::optional<QTime> time = timeOfDay(hour, minute);
    edit->setTime(time.value_or(QTime(0, 0)));
    edit->setMaximumWidth(100);
    row->addWidget(edit);
    auto *warning = new PolicyWarningLine(name + QStringLiteral("Warning"), box);
    // The warning about the stored value is shown until the first commit clears it.
    warning->show(storedTimeWarning(hour, minute));
    row->addWidget(warning);
    auto last = std::make_shared<std::optional<QTime>>(time);
    const auto commitChange = [edit, warning, last, commit = std::move(commit)] {
        if (*last != edit->time()) {
            *last = edit->time();
            warning->show(std::nullopt);
            commit(edit->time());
        }
    };
    auto *pending = new view::DelayedCall(clock, idleCommit, commitChange, edit);
    // Connected after setTime, so the initial value does not start a delayed commit.
    QObject::connect(edit, &QTimeEdit::timeChanged, pending, &view::DelayedCall::trigger);
    QObject::connect(edit, &QTimeEdit::editingFinished, pending, [pending, commitChange] {
        pending->cancel();
        commitChange();
    });
    return box;
}

QWidget *hourPicker(qint64 hour, const QString &name, const QString &accessibleName, std::function<void(qint64)> commit,
                    QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessibleName);
    combo->setFixedWidth(120);
    // Item index equals the hour, so index 7 holds hour 7 as its data.
    for (int h = 0; h < 24; ++h) {
        combo->addItem(hourLabel(h), h);
    }
    // An hour outside 0–23 leaves the combo with no selection rather than a wrong hour.
    combo->setCurrentIndex(isHourOfDay(hour) ? int(hour) : -1);
    // activated fires only on user choice, not on setCurrentIndex, and it commits even when the
    // same hour is picked again.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo, commit = std::move(commit)](int index) { commit(combo->itemData(index).toInt()); });
    return combo;
}

QPushButton *addButton(const QString &text, const QString &accessibleName, const QString &name, QWidget *parent)
{
    QPushButton *button = kit::captionButton(text, name, parent);
    button->setIcon(kit::symbolIcon(QStringLiteral("plus")));
    button->setAccessibleName(accessibleName);
    return button;
}

QToolButton *addItemButton(const QString &text, const QString &accessibleName, const QString &name, QWidget *parent)
{
    QToolButton *button =
        kit::plainSymbolButton(text, QStringLiteral("plus.circle"), kit::color(kit::SystemColor::blue), name, parent);
    button->setAccessibleName(accessibleName);
    return button;
}

QToolButton *trashButton(const QString &accessibleName, const QString &name, QWidget *parent)
{
    QToolButton *button =
        kit::plainSymbolButton(QString(), QStringLiteral("trash"), kit::color(kit::SystemColor::red), name, parent);
    button->setAccessibleName(accessibleName);
    // The button is icon-only, so the tooltip repeats the accessible name for sighted users.
    kit::setPlainTextToolTip(button, accessibleName);
    return button;
}

QHBoxLayout *headerRow(QVBoxLayout *layout, const QString &text, QWidget *parent)
{
    // The row is returned so callers can add trailing controls after the stretch, right-aligned
    // beside the title.
    auto *row = new QHBoxLayout;
    row->addWidget(kit::titleLabel(text, parent));
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

kit::CardFrame *card(const QString &name, QWidget *parent)
{
    // Cards carry no frame title; sections add their own header rows inside.
    auto *made = new kit::CardFrame(QString(), parent);
    made->setObjectName(name);
    made->setCornerRadius(10);
    made->contentLayout()->setSpacing(12);
    return made;
}

} // namespace vigilex::policyform
