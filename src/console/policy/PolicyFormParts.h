#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTime;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vigilex {

class Clock;
namespace kit {
class CardFrame;
}

// The controls the policy editor's sections share.
namespace policyform {

// A text field or time picker commits after this long without typing.
inline constexpr std::chrono::milliseconds idleCommit{1000};

// A subheading inside a section ("Active Days", "Time Windows").
QLabel *subheading(const QString &text, QWidget *parent);

// Commits a field's text when editing finishes (Return, focus leaving) or `idleCommit` on the clock after
// the last key; never the same text twice in a row.
void commitText(Clock &clock, QLineEdit *edit, std::function<void(const QString &)> commit);

// A time-of-day picker ("HH:mm") for a stored hour and minute, committing like a text field. A stored value
// outside the day is shown with a warning beside it (the picker then shows 00:00 and stores nothing until a
// time is picked).
QWidget *timePicker(Clock &clock, qint64 hour, qint64 minute, const QString &name, const QString &accessibleName,
                    std::function<void(const QTime &)> commit, QWidget *parent);

// A picker of the 24 hours by their 12-hour labels; a stored hour outside the day selects nothing.
QWidget *hourPicker(qint64 hour, const QString &name, const QString &accessibleName, std::function<void(qint64)> commit,
                    QWidget *parent);

// The "+" caption button of a section's header ("Add Rule", "Add Share").
QPushButton *addButton(const QString &text, const QString &accessibleName, const QString &name, QWidget *parent);
// The small borderless add label ("Add Time", "Add Pin", "Add Window").
QToolButton *addItemButton(const QString &text, const QString &accessibleName, const QString &name, QWidget *parent);
// The red trash button of a card.
QToolButton *trashButton(const QString &accessibleName, const QString &name, QWidget *parent);
// A section's header: its title, then room for buttons on the right.
QHBoxLayout *headerRow(QVBoxLayout *layout, const QString &text, QWidget *parent);
// A rule's or share's card.
kit::CardFrame *card(const QString &name, QWidget *parent);

} // namespace policyform
} // namespace vigilex
