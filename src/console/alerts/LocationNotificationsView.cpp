/*
 * Builds the location rules sheet and keeps its cards in step with the roster and the rules model.
 * The constructor lays out a header with a "Done" button over a stacked widget: page 0 is the
 * empty state, page 1 a scrolling column of cards. It loads the stored rules once, builds one card
 * per location, and rebuilds whenever the roster's machines change. Each card is drawn by
 * fillCard, which empties and refills it from the model's current state. Every button writes
 * through the model and then redraws only its own card.
 */
#include "console/alerts/LocationNotificationsView.h"

#include "console/alerts/AlertTexts.h"
#include "console/base/ViewRules.h"
#include "console/kit/Buttons.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/roster/MachineRosterProvider.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex::alerts {

namespace {

// Empties a card's layout, however deeply its rows nest, so that nothing of the old card stays behind.
void clearLocationCard(QLayout *layout)
{
    // takeAt(0) returns null once the layout is empty, which ends the loop; nested row and grid
    // layouts are emptied by the recursion below.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The widget is hidden now and deleted later because a refill can start from a click
            // on this very card's button, whose handler is still running when the card is cleared.
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout *inner = item->layout()) {
            clearLocationCard(inner);
        }
        // For a nested layout the item is the layout itself, already emptied above, so deleting it
        // drops the whole branch.
        delete item;
    }
}

} // namespace

LocationNotificationsView::LocationNotificationsView(FleetSettingsStore &store, MachineRosterProvider &roster, Now now,
                                                     QWidget *parent)
    : QDialog(parent), m_roster(roster), m_now(std::move(now)), m_model(store)
{
    setObjectName(QStringLiteral("locationNotificationsSheet"));
    setAccessibleName(locationSheetTitle());
    setWindowTitle(locationSheetTitle());
    setMinimumSize(480, 440);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(kit::sheetTitle(locationSheetTitle(), this));
    auto *subtitle = new QLabel(locationSheetSubtitle(), this);
    subtitle->setWordWrap(true);
    kit::styleLabel(subtitle, kit::TextStyle::caption, kit::Foreground::secondary);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done, 0, Qt::AlignTop);
    page->addLayout(header);
    page->addWidget(kit::divider(this));

    m_content = new QStackedWidget(this);
    auto *empty = new kit::EmptyStateView(noLocationsTitle(), QStringLiteral("building.2"), noLocationsMessage(), this);
    empty->setObjectName(QStringLiteral("noLocations"));
    empty->setAccessibleName(noLocationsTitle());
    m_content->addWidget(empty);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("locationList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *cards = new QWidget(scroll);
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(16, 16, 16, 16);
    m_cardColumn->setSpacing(12);
    // The trailing stretch holds the cards at the top of the scroll area; cards are inserted
    // before it.
    m_cardColumn->addStretch(1);
    scroll->setWidget(cards);
    m_content->addWidget(scroll);
    page->addWidget(m_content, 1);

    // The rules are read before the first build so that the first cards already show stored mutes
    // and switched-off categories.
    m_model.loadRules();
    rebuildLocations();
    connect(&m_roster, &MachineRosterProvider::machinesChanged, this, &LocationNotificationsView::rebuildLocations);
}

void LocationNotificationsView::rebuildLocations()
{
    std::vector<Location> locations = deriveLocations(m_roster.machines());
    // An unchanged location list with cards already built keeps the existing cards and their
    // widgets. With no cards yet, for example on the first call with an empty roster, it falls
    // through so the stack still picks its page.
    if (locations == m_locations && !m_cards.isEmpty()) {
        return;
    }
    m_locations = std::move(locations);
    // Deleting a card widget also takes it out of the column layout, so only the stretch remains
    // before the new cards are inserted.
    for (QWidget *card : std::as_const(m_cards)) {
        delete card;
    }
    m_cards.clear();
    QWidget *cards = m_cardColumn->parentWidget();
    for (const Location &location : m_locations) {
        auto *card = new QFrame(cards);
        card->setObjectName(QStringLiteral("locationCard"));
        card->setAccessibleName(location.name);
        card->setFrameShape(QFrame::StyledPanel);
        // Each card gets a fresh vertical layout, which fillCard reads back and fills.
        new QVBoxLayout(card);
        fillCard(card, location);
        // Inserting at count() - 1 puts each card just before the stretch. With two cards already
        // placed, count() is 3 and the new card goes to index 2.
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, card);
        m_cards.insert(location.code, card);
    }
    // Index 0 is the empty state and index 1 the card list, in the order they were added above.
    m_content->setCurrentIndex(m_locations.empty() ? 0 : 1);
}

void LocationNotificationsView::fillCard(QWidget *card, const Location &location)
{
    // The cast relies on rebuildLocations having given every card a QVBoxLayout. Clearing first
    // lets a refill replace the card's contents instead of adding to them.
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    clearLocationCard(column);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    // One reading of the time serves the whole card, so isMuted and statusText agree about whether
    // the mute is still running.
    const QDateTime at = now();
    auto *row = new QHBoxLayout;
    row->addWidget(
        new kit::SymbolLabel(QStringLiteral("building.2"), kit::color(kit::Foreground::secondary), 13, card));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *name = new QLabel(location.name, card);
    name->setObjectName(QStringLiteral("locationName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(kit::textFont(kit::TextStyle::callout, QFont::Bold));
    names->addWidget(name);
    auto *count = new QLabel(machineCountText(location.machineCount), card);
    count->setObjectName(QStringLiteral("machineCount"));
    kit::styleLabel(count, kit::TextStyle::caption2, kit::Foreground::tertiary);
    names->addWidget(count);
    row->addLayout(names);
    row->addStretch(1);
    column->addLayout(row);

    // A card for machines without a location shows only its name, its count and a note, then
    // returns before any control is added.
    if (!LocationRulesModel::offersControls(location)) {
        auto *note = new QLabel(noLocationNote(), card);
        note->setObjectName(QStringLiteral("noLocationNote"));
        note->setWordWrap(true);
        kit::styleLabel(note, kit::TextStyle::caption, kit::Foreground::secondary);
        column->addWidget(note);
        return;
    }

    // The lambda copies the card pointer and the location, so a later click redraws exactly this
    // card with this location.
    const auto refill = [this, card, location] { fillCard(card, location); };
    // A muted location shows the time left, an Unmute button and a note; its category toggles are
    // left out until it is unmuted.
    if (m_model.isMuted(location, at)) {
        auto *status = new QLabel(m_model.statusText(location, at), card);
        status->setObjectName(QStringLiteral("muteStatus"));
        kit::styleLabel(status, kit::TextStyle::caption2, kit::color(kit::SystemColor::orange));
        row->addWidget(status);
        QPushButton *unmute = kit::actionButton(QStringLiteral("Unmute"), QStringLiteral("unmuteLocation"), card);
        unmute->setIcon(kit::symbolIcon(QStringLiteral("bell")));
        unmute->setFont(kit::textFont(kit::TextStyle::caption));
        // Unmuting writes through the model, then redraws the card. The redraw clears the card
        // that holds this button, which is why clearLocationCard defers deletion.
        connect(unmute, &QPushButton::clicked, this, [this, location, refill] {
            m_model.unmuteLocation(location);
            refill();
        });
        row->addWidget(unmute);
        auto *note = new QLabel(mutedLocationNote(), card);
        note->setObjectName(QStringLiteral("mutedNote"));
        kit::styleLabel(note, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
        column->addWidget(note);
        return;
    }

    auto *mute = new QToolButton(card);
    mute->setObjectName(QStringLiteral("muteLocation"));
    mute->setText(QStringLiteral("Mute"));
    mute->setIcon(kit::symbolIcon(QStringLiteral("bell.slash")));
    mute->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mute->setPopupMode(QToolButton::InstantPopup);
    mute->setAutoRaise(true);
    mute->setFont(kit::textFont(kit::TextStyle::caption));
    mute->setAccessibleName(muteLocationAccessibleName(location));
    auto *menu = new QMenu(mute);
    // Each offered duration becomes one menu action. Its handler reads the time when the action is
    // triggered, not the time the card was drawn.
    for (AlertSuppression::Duration duration : locationMuteDurations()) {
        QAction *action = menu->addAction(locationMuteLabel(duration));
        connect(action, &QAction::triggered, this, [this, location, duration, refill] {
            m_model.muteLocation(location, duration, now());
            refill();
        });
    }
    mute->setMenu(menu);
    row->addWidget(mute);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    // The categories fill a two-column grid: row i / 2, column i % 2. With five categories the
    // fifth, i = 4, lands at row 2, column 0.
    const QList<VigilexAlert::Category> categories = VigilexAlert::allCategories();
    for (int i = 0; i < categories.size(); ++i) {
        const VigilexAlert::Category category = categories[i];
        auto *toggle = new QCheckBox(categoryLabel(category), card);
        // Each checkbox is named "category_" followed by the category's raw value.
        toggle->setObjectName(QStringLiteral("category_") + VigilexAlert::rawValue(category));
        toggle->setIcon(kit::symbolIcon(categorySymbol(category)));
        toggle->setFont(kit::textFont(kit::TextStyle::caption));
        toggle->setChecked(m_model.isCategoryEnabled(location, category));
        // A toggle writes at once but does not redraw the card, since the checkbox already shows
        // its new state.
        connect(toggle, &QCheckBox::toggled, this,
                [this, location, category](bool on) { m_model.toggleCategory(location, category, on, now()); });
        grid->addWidget(toggle, i / 2, i % 2, Qt::AlignLeft);
    }
    column->addLayout(grid);
}

} // namespace vigilex::alerts
