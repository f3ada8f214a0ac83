#pragma once

#include "console/machine/AppCardGrid.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/PlainCard.h"
#include "console/machine/PopupMenuButton.h"
#include "console/machine/TintedCard.h"

#include <QFrame>
#include <QHash>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace vigilex::scoutcards {
enum class Tone;
}

namespace vigilex::machinepage {

// The palette colour of a section tint.
QColor tintColor(Tint tint);
// The palette colour of a scout card's tone.
QColor toneColor(scoutcards::Tone tone);

// The date and time field of a scheduling sheet: local time, minutes, a calendar popup; times before
// `minimum` are not offered (a value before it shows as `minimum`).
QDateTimeEdit *scheduleDateField(const QString &objectName, const QString &accessibleName, const QDateTime &value,
                                 const QDateTime &minimum, QWidget *parent);
// Moves the earliest time a scheduling field offers on to `now` (a value now past moves with it, and the
// field reports the change).
void moveEarliestToNow(QDateTimeEdit *field, const QDateTime &now);

// A label for outside text: plain text, its accessible name following the text.
QLabel *sectionLabel(const QString &objectName, QWidget *parent);
void setLabelText(QLabel *label, const QString &text);
// Wraps a label and makes it at most `lines` lines of its font high.
void limitLabelLines(QLabel *label, int lines);
// Shows or hides a widget, touching it only when that changes.
void setShown(QWidget *widget, bool shown);
// A row of a small secondary symbol and a caption: gives the caption's label, whose parent is the row.
QLabel *symbolCaptionRow(const QString &symbol, const QString &objectName, QWidget *parent);

// A section's header row: its symbol (when one is named) and title in the headline font (the caller adds what
// follows).
QHBoxLayout *sectionHeader(const QString &title, const QString &symbol, QWidget *parent);

// The keys of a card grid for identifiers in their order: each identifier itself, and for the second and
// later time an identifier comes, the identifier with "#" and its count, so that every card keeps its place.
QStringList cardKeys(const QStringList &identifiers);

// Fills a menu with a card's actions; `run` gets the kind of the chosen one.
void fillActionMenu(QMenu *menu, const std::vector<AppAction> &actions, std::function<void(AppAction::Kind)> run);

// The borderless menu button of an app card ("appActions"); named by its app with nameCardMenu.
PopupMenuButton *cardMenuButton(QWidget *parent);
// Names the card's menu button and its menu by the app the card shows ("Actions for QUAV Tether"), so that the
// buttons of a page's many cards are told apart by ear.
void nameCardMenu(PopupMenuButton *button, const QString &appName);

} // namespace vigilex::machinepage
