/*
 * Shared building blocks for the machine page sections: tone and tint colours, scheduling date
 * fields, labels whose accessible name follows their text, header rows, rounded card backgrounds,
 * a width-responsive grid of app cards and popup action menus. AppCardGrid keeps one card widget
 * per key, made by a factory, and re-places the cards in one to three columns whenever the keys or
 * the width change. setLabelText and setShown touch a widget only when its value differs, so an
 * unchanged refresh leaves it alone.
 */
#include "console/machine/SectionParts.h"

#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/ToolTip.h"
#include "console/kit/Widgets.h"
#include "console/machine/ScoutCardRules.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex::machinepage {

// Tone::primary breaks out of the switch to the shared return below, which also answers any value
// outside the enum.
QColor toneColor(scoutcards::Tone tone)
{
    switch (tone) {
    case scoutcards::Tone::green:
        return kit::color(kit::SystemColor::green);
    case scoutcards::Tone::orange:
        return kit::color(kit::SystemColor::orange);
    case scoutcards::Tone::red:
        return kit::color(kit::SystemColor::red);
    case scoutcards::Tone::secondary:
        return kit::color(kit::Foreground::secondary);
    case scoutcards::Tone::primary:
        break;
    }
    return kit::color(kit::Foreground::primary);
}

QColor tintColor(Tint tint)
{
    switch (tint) {
    case Tint::green:
        return kit::color(kit::SystemColor::green);
    case Tint::yellow:
        return kit::color(kit::SystemColor::yellow);
    case Tint::orange:
        return kit::color(kit::SystemColor::orange);
    case Tint::red:
        return kit::color(kit::SystemColor::red);
    case Tint::gray:
        return kit::color(kit::SystemColor::gray);
    case Tint::blue:
        return kit::color(kit::SystemColor::blue);
    case Tint::purple:
        return kit::color(kit::SystemColor::purple);
    }
    // The switch has no default, so this gray return covers any value outside the enum.
    return kit::color(kit::SystemColor::gray);
}

QDateTimeEdit *scheduleDateField(const QString &objectName, const QString &accessibleName, const QDateTime &value,
                                 const QDateTime &minimum, QWidget *parent)
{
    auto *field = new QDateTimeEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setCalendarPopup(true);
    // Both value and minimum are converted to local time, matching the spec the field displays in;
    // the format shows minutes but no seconds.
    field->setTimeSpec(Qt::LocalTime);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The minimum is set before the value, so a value earlier than the minimum is raised to it.
    field->setMinimumDateTime(minimum.toLocalTime());
    field->setDateTime(value.toLocalTime());
    return field;
}

void moveEarliestToNow(QDateTimeEdit *field, const QDateTime &now)
{
    const QDateTime earliest = now.toLocalTime();
    // Only ever raises the minimum: a field whose earliest time is already later than now keeps
    // it.
    if (field->minimumDateTime() < earliest) {
        field->setMinimumDateTime(earliest);
    }
}

// Example: {"a", "b", "a", "a"} gives {"a", "b", "a#2", "a#3"}; seen counts earlier appearances,
// and value() gives 0 for one not seen yet.
QStringList cardKeys(const QStringList &identifiers)
{
    QStringList keys;
    keys.reserve(identifiers.size());
    QHash<QString, int> seen;
    for (const QString &identifier : identifiers) {
        const int earlier = seen.value(identifier);
        seen.insert(identifier, earlier + 1);
        keys << (earlier == 0 ? identifier : identifier + QLatin1Char('#') + QString::number(earlier + 1));
    }
    return keys;
}

void limitLabelLines(QLabel *label, int lines)
{
    label->setWordWrap(true);
    // The cap is lineSpacing times lines, for example 3 lines at 16 px spacing gives a 48 px
    // maximum height.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
}

QLabel *sectionLabel(const QString &objectName, QWidget *parent)
{
    QLabel *label = kit::plainLabel(objectName, parent);
    // The text can be neither selected nor clicked.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QLabel *symbolCaptionRow(const QString &symbol, const QString &objectName, QWidget *parent)
{
    auto *rowWidget = new QWidget(parent);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // A 10 pt secondary symbol; the caption gets stretch 1 so it takes the rest of the row.
    row->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::secondary), 10, rowWidget));
    QLabel *label = sectionLabel(objectName, rowWidget);
    kit::styleLabel(label, kit::TextStyle::caption, kit::Foreground::secondary);
    row->addWidget(label, 1);
    return label;
}

void setLabelText(QLabel *label, const QString &text)
{
    // Skipping an equal text avoids a relayout; the accessible name is still assigned on every
    // call.
    if (label->text() != text) {
        label->setText(text);
    }
    label->setAccessibleName(text);
}

void setShown(QWidget *widget, bool shown)
{
    // Compares visibility relative to the parent rather than isVisible(), so the check still holds
    // while the page itself is hidden.
    if (widget->isVisibleTo(widget->parentWidget()) != shown) {
        widget->setVisible(shown);
    }
}

QHBoxLayout *sectionHeader(const QString &title, const QString &symbol, QWidget *parent)
{
    // The row has no parent; the caller must add it to a layout. Its widgets are parented to
    // `parent`.
    auto *row = new QHBoxLayout();
    row->setSpacing(6);
    if (!symbol.isEmpty()) {
        row->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::primary), 13, parent));
    }
    auto *label = sectionLabel(QStringLiteral("sectionTitle"), parent);
    setLabelText(label, title);
    label->setFont(kit::textFont(kit::TextStyle::headline));
    row->addWidget(label);
    return row;
}

TintedCard::TintedCard(QWidget *parent) : QFrame(parent), m_tint(kit::color(kit::SystemColor::gray))
{
    // The card's look comes from paintEvent alone.
    setAttribute(Qt::WA_StyledBackground, false);
}

void TintedCard::setTint(const QColor &tint)
{
    // Repaints only when the colour actually changes.
    if (m_tint != tint) {
        m_tint = tint;
        update();
    }
}

TintedCard::AppCardLayout TintedCard::layOutAsAppCard(int spacing)
{
    AppCardLayout card{};
    // Installs the card's top layout, so this is meant for a card that has no layout yet. The dot
    // starts with an invalid colour and the name empty, for the caller to fill.
    card.column = new QVBoxLayout(this);
    card.column->setContentsMargins(12, 12, 12, 12);
    card.column->setSpacing(spacing);
    card.title = new QHBoxLayout();
    card.title->setSpacing(8);
    card.dot = new kit::ColorDot(QColor(), 8, this);
    card.title->addWidget(card.dot);
    card.name = new kit::ElidedLabel(QString(), Qt::ElideRight, this);
    card.name->setObjectName(QStringLiteral("appName"));
    card.name->setFont(kit::textFont(kit::TextStyle::body, QFont::DemiBold));
    card.title->addWidget(card.name, 1);
    card.column->addLayout(card.title);
    return card;
}

void TintedCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px stroke lands on pixel centres and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    // Fill at 6% of the tint, border at 20%, corner radius 10.
    painter.fillPath(path, kit::withOpacity(m_tint, 0.06));
    painter.setPen(QPen(kit::withOpacity(m_tint, 0.2), 1));
    painter.drawPath(path);
}

PlainCard::PlainCard(QWidget *parent) : QFrame(parent) {}

void PlainCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // Borderless: quaternary foreground at 35% opacity, corner radius 8.
    painter.fillPath(path, kit::withOpacity(kit::color(kit::Foreground::quaternary), 0.35));
}

AppCardGrid::AppCardGrid(Factory factory, QWidget *parent) : QWidget(parent), m_factory(std::move(factory))
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    // Three columns at most; all start with stretch and a 10 px minimum until place() sets them
    // from m_columns.
    for (int column = 0; column < 3; ++column) {
        m_grid->setColumnStretch(column, 1);
        m_grid->setColumnMinimumWidth(column, 10);
    }
}

void AppCardGrid::setKeys(const QStringList &keys)
{
    // Equal keys in equal order do nothing; a mere reorder still goes on to re-place the cards.
    if (keys == m_keys) {
        return;
    }
    // Cards of identifiers that left go; the others are kept and placed again.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!keys.contains(it.key())) {
            m_grid->removeWidget(it.value());
            delete it.value();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &key : keys) {
        if (!m_cards.contains(key)) {
            // New cards come from the factory with the grid as parent; existing cards keep their
            // widgets and state.
            m_cards.insert(key, m_factory(key, this));
        }
    }
    m_keys = keys;
    place();
    // Counts placements caused by key changes only; placements caused by resizing do not count.
    ++m_layouts;
}

void AppCardGrid::place()
{
    // All cards come out first and go back in key order. Index i lands at row i / m_columns,
    // column i % m_columns. For example, with 2 columns the fifth key (index 4) sits at row 2,
    // column 0.
    for (QWidget *card : std::as_const(m_cards)) {
        m_grid->removeWidget(card);
    }
    int index = 0;
    for (const QString &key : std::as_const(m_keys)) {
        m_grid->addWidget(m_cards.value(key), index / m_columns, index % m_columns, Qt::AlignTop);
        ++index;
    }
    // Columns past m_columns lose their stretch and minimum width, so unused columns take no
    // space.
    for (int column = 0; column < 3; ++column) {
        m_grid->setColumnStretch(column, column < m_columns ? 1 : 0);
        m_grid->setColumnMinimumWidth(column, column < m_columns ? 10 : 0);
    }
}

// The widest card's minimum size hint, or 0 when there are no cards.
int AppCardGrid::cardMinimumWidth() const
{
    int widest = 0;
    for (const QWidget *card : std::as_const(m_cards)) {
        widest = std::max(widest, card->minimumSizeHint().width());
    }
    return widest;
}

QSize AppCardGrid::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    // One card wide, since resizeEvent can fall back to a single column.
    size.setWidth(cardMinimumWidth());
    return size;
}

void AppCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int card = cardMinimumWidth();
    const int spacing = m_grid->horizontalSpacing();
    // Adding one spacing to the width accounts for n cards needing n−1 gaps. Example: width 500,
    // spacing 12, card 150 gives 512 / 162 = 3 columns, and width 300 gives 312 / 162 = 1. With no
    // cards (width 0) there are 3.
    const int columns = card <= 0 ? 3 : std::clamp((width() + spacing) / (card + spacing), 1, 3);
    if (columns != m_columns) {
        m_columns = columns;
        place();
    }
}

void fillActionMenu(QMenu *menu, const std::vector<AppAction> &actions, std::function<void(AppAction::Kind)> run)
{
    // Clearing first makes each fill replace the previous items. A divider becomes a separator
    // with no handler.
    menu->clear();
    for (const AppAction &action : actions) {
        if (action.kind == AppAction::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(kit::symbolIcon(action.symbol), action.text);
        const AppAction::Kind kind = action.kind;
        // The kind is captured by value; the connection's context is the menu, so the handler
        // lives no longer than the menu.
        QObject::connect(item, &QAction::triggered, menu, [run, kind] { run(kind); });
    }
}

PopupMenuButton::PopupMenuButton(QWidget *parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    connect(this, &QToolButton::clicked, this, [this] {
        if (!m_menu->isEmpty()) {
            // Opens under the button's bottom-left corner; an empty menu never pops up.
            m_menu->popup(mapToGlobal(QPoint(0, height())));
        }
    });
}

PopupMenuButton *cardMenuButton(QWidget *parent)
{
    auto *button = new PopupMenuButton(parent);
    button->setObjectName(QStringLiteral("appActions"));
    button->setAutoRaise(true);
    // A flat 24 px button that shows its frame only when hovered.
    button->setFixedWidth(24);
    return button;
}

void nameCardMenu(PopupMenuButton *button, const QString &appName)
{
    const QString name = QStringLiteral("Actions for ") + appName;
    // An unchanged name returns early. Otherwise the button's name, its tooltip and its menu's
    // name are all set to the same text.
    if (button->accessibleName() == name) {
        return;
    }
    button->setAccessibleName(name);
    kit::setPlainTextToolTip(button, name);
    button->popupMenu()->setAccessibleName(name);
}

} // namespace vigilex::machinepage
