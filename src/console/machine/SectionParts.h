#pragma once

#include "console/machine/MachineSectionTexts.h"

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

namespace vigilex::machinepage {

// The palette colour of a section tint.
QColor tintColor(Tint tint);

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

// A card of a section: a rounded rectangle filled with its tint at 6 % opacity, outlined at 20 %.
class TintedCard : public QFrame
{
    Q_OBJECT
public:
    explicit TintedCard(QWidget *parent = nullptr);
    void setTint(const QColor &tint);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

// A grey rounded panel (notes and log entries).
class PlainCard : public QFrame
{
    Q_OBJECT
public:
    explicit PlainCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A three-column grid of cards keyed by an identifier (fewer columns when the width holds fewer cards). setKeys keeps
// the card of every identifier that stays and lays the grid out again only when the order of the identifiers changes,
// so a periodic reload of the same list changes no widget; the caller then updates each card in place through card().
class AppCardGrid : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(const QString &key, QWidget *parent)>;
    AppCardGrid(Factory factory, QWidget *parent = nullptr);
    void setKeys(const QStringList &keys);
    QWidget *card(const QString &key) const { return m_cards.value(key); }
    const QStringList &keys() const { return m_keys; }
    // How many times the grid was laid out (for the check that a reload keeps it).
    int layoutCount() const { return m_layouts; }
    // How many columns the cards take now: three, or fewer where three would not fit the width.
    int columns() const { return m_columns; }
    // One card's width: the grid takes fewer columns rather than widen the page.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    int cardMinimumWidth() const;

    Factory m_factory;
    int m_columns = 3;
    QGridLayout *m_grid;
    QStringList m_keys;
    QHash<QString, QWidget *> m_cards;
    int m_layouts = 0;
};

// The keys of a card grid for identifiers in their order: each identifier itself, and for the second and
// later time an identifier comes, the identifier with "#" and its count, so that every card keeps its place.
QStringList cardKeys(const QStringList &identifiers);

// Fills a menu with a card's actions; `run` gets the kind of the chosen one.
void fillActionMenu(QMenu *menu, const std::vector<AppAction> &actions, std::function<void(AppAction::Kind)> run);

// A button that opens its menu below itself when pressed, without waiting for it to close (no nested event
// loop, so assistive technology and the page's loads go on while it is open).
class PopupMenuButton : public QToolButton
{
    Q_OBJECT
public:
    explicit PopupMenuButton(QWidget *parent = nullptr);
    QMenu *popupMenu() const { return m_menu; }

private:
    QMenu *m_menu;
};

// The borderless menu button of an app card ("appActions").
PopupMenuButton *cardMenuButton(const QString &accessibleName, QWidget *parent);

} // namespace vigilex::machinepage
