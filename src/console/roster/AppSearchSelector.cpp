/*
 * Builds the app picker: chips for the selected bundle identifiers, a search field with a results
 * list, an offer to add a typed identifier and, for multiple selection, a count with select-all
 * and clear. Every edit of the selection goes through change(), which rebuilds the chips and
 * results, scrolls a newly added chip into view and emits selectionChanged. Matching and texts
 * come from the AppSearchModel member. loadApps() fills its list on each show, first with this
 * computer's apps and then merged with the fleet's. setSelectionHeightLimit wraps the chips in a
 * scroll area, and after that reveal() can scroll.
 */
#include "console/roster/AppSearchSelector.h"

#include "agent/apps/FleetAppDirectory.h"
#include "agent/apps/ThisComputerApps.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/KeyedRows.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/roster/MachineRosterProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex {
namespace {

// The selection's chips up to a height; beyond it they scroll. Its height for a width is the chips' own, up
// to the limit, so the layout around it (a sheet's too) gives it no more and no less than it shows.
class SelectionScrollArea : public QScrollArea
{
public:
    SelectionScrollArea(int limit, QWidget *parent) : QScrollArea(parent), m_limit(limit)
    {
        setObjectName(QStringLiteral("selectedAppsScroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The chips widget follows the area's width, so the flow layout wraps the chips to it.
        setWidgetResizable(true);
        // Tab goes to the chips' remove buttons (and scrolls to them), not to the area around them.
        setFocusPolicy(Qt::NoFocus);
    }

    void setLimit(int limit)
    {
        m_limit = limit;
        // Makes the surrounding layout ask heightForWidth again with the new limit.
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Example: with a limit of 120, chips that need 200 at this width get 120 and scroll, and
        // chips that need 60 get 60. Without a widget the height is 0.
        return widget() ? std::min(m_limit, widget()->heightForWidth(width)) : 0;
    }
    // As narrow as the widest chip beside the scroll bar, and as tall as the chips are at that width.
    QSize minimumSizeHint() const override
    {
        if (!widget()) {
            return {};
        }
        const int chips = widget()->minimumSizeHint().width();
        // The scroll bar's width is reserved up front, so showing the bar later does not squeeze
        // the chips.
        return {chips + verticalScrollBar()->sizeHint().width(), heightForWidth(chips)};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

    // Scrolls to `chip`, laying the chips out first: one just added has no place yet until the layouts'
    // next turn.
    void reveal(QWidget *chip)
    {
        // Without this immediate layout pass, ensureWidgetVisible would work from the chip's old
        // or empty geometry. The margins are 0 across and 8 up and down.
        widget()->layout()->activate();
        QEvent request(QEvent::LayoutRequest);
        QScrollArea::event(&request); // sizes the chips to the width the area gives them
        ensureWidgetVisible(chip, 0, 8);
    }

private:
    int m_limit;
};

// The chip of one selected app: its name above its bundle identifier, each shortened to the room the chip is
// given (whole in the tool tip and for assistive technologies), and its remove button.
class SelectedAppChip : public QFrame
{
public:
    SelectedAppChip(const QString &bundleId, QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("appChip"));
        setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // Both lines start from the bundle identifier, and setName replaces the name line once a
        // name is known.
        m_name =
            kit::chipLine(bundleId, kit::ChipLine::name, kit::Foreground::primary, QStringLiteral("appName"), this);
        texts->addWidget(m_name);
        texts->addWidget(kit::chipLine(bundleId, kit::ChipLine::identifier, kit::Foreground::secondary,
                                       QStringLiteral("appBundleId"), this));
        row->addLayout(texts, 1);
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("removeApp"));
        m_remove->setIcon(kit::symbolIcon(QStringLiteral("xmark.circle.fill")));
        m_remove->setAutoRaise(true);
        row->addWidget(m_remove);
    }

    // The app's name as the picker knows it now (its bundle identifier until the apps are read).
    void setName(const QString &name)
    {
        // The full name is kept for the tool tip while the label shows as much as fits.
        m_name->setFullText(name);
        setAccessibleName(name);
        m_remove->setAccessibleName(QStringLiteral("Remove ") + name);
    }
    QToolButton *removeButton() const { return m_remove; }

private:
    kit::ElidedLabel *m_name;
    QToolButton *m_remove;
};

} // namespace

using software::AppSearchModel;

AppSearchSelector::LocalApps AppSearchSelector::localAppsOf(const ThisComputerApps &apps)
{
    // The function holds `apps` by reference, so that object must outlive every call of loadApps.
    return [&apps] { return apps.appRefs(); };
}

AppSearchSelector::AppSearchSelector(QStringList bundleIds, bool singleSelection, MachineRosterProvider &roster,
                                     FleetAppDirectory &directory, LocalApps localApps, QWidget *parent)
    : QWidget(parent), m_selected(std::move(bundleIds)), m_single(singleSelection), m_roster(roster),
      m_directory(directory), m_localApps(std::move(localApps))
{
    setObjectName(QStringLiteral("appSearchSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("selectedApps"));
    m_chipLayout = new kit::FlowLayout(m_chips, 8);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipRows = std::make_unique<kit::KeyedRows>(m_chipLayout);
    // m_chipArea starts as the chips widget itself and becomes the scroll area only after
    // setSelectionHeightLimit. Comparing the two tells which case applies.
    m_chipArea = m_chips;
    column->addWidget(m_chips);
    m_noSelection = new QLabel(AppSearchModel::noSelectionText(m_single), this);
    m_noSelection->setObjectName(QStringLiteral("noSelection"));
    kit::styleLabel(m_noSelection, kit::TextStyle::caption, kit::Foreground::secondary);
    column->addWidget(m_noSelection);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("appSearchField"));
    m_search->setPlaceholderText(AppSearchModel::placeholder());
    m_search->setAccessibleName(AppSearchModel::placeholder());
    m_search->setMaximumWidth(320);
    column->addWidget(m_search);

    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("appSearchResults"));
    m_results->setAccessibleName(QStringLiteral("Matching apps"));
    m_results->setMaximumHeight(220);
    m_results->setUniformItemSizes(true);
    column->addWidget(m_results);
    m_more = new QLabel(this);
    m_more->setObjectName(QStringLiteral("moreMatches"));
    kit::styleLabel(m_more, kit::TextStyle::caption2, kit::Foreground::tertiary);
    column->addWidget(m_more);
    m_noMatch = new QLabel(this);
    m_noMatch->setObjectName(QStringLiteral("noMatch"));
    // Plain text, so a typed search shows as typed even if it looks like markup.
    m_noMatch->setTextFormat(Qt::PlainText);
    kit::styleLabel(m_noMatch, kit::TextStyle::caption, kit::Foreground::secondary);
    column->addWidget(m_noMatch);
    m_addCustom = new QPushButton(kit::symbolIcon(QStringLiteral("plus.circle")), QString(), this);
    m_addCustom->setObjectName(QStringLiteral("addCustomBundleId"));
    m_addCustom->setFlat(true);
    m_addCustom->setFont(kit::textFont(kit::TextStyle::caption));
    column->addWidget(m_addCustom, 0, Qt::AlignLeft);
    m_addHint = new QLabel(AppSearchModel::addCustomHint(), this);
    kit::styleLabel(m_addHint, kit::TextStyle::caption2, kit::Foreground::tertiary);
    column->addWidget(m_addHint);

    m_bulk = new QWidget(this);
    auto *bulk = new QHBoxLayout(m_bulk);
    bulk->setContentsMargins(0, 0, 0, 0);
    m_count = new QLabel(m_bulk);
    m_count->setObjectName(QStringLiteral("selectedCount"));
    kit::styleLabel(m_count, kit::TextStyle::caption2, kit::Foreground::tertiary);
    bulk->addWidget(m_count);
    bulk->addStretch(1);
    auto *selectAll = new QPushButton(QStringLiteral("Select All QUAV Apps"), m_bulk);
    selectAll->setObjectName(QStringLiteral("selectAllQuavApps"));
    selectAll->setFont(kit::textFont(kit::TextStyle::caption));
    auto *clear = new QPushButton(QStringLiteral("Clear"), m_bulk);
    clear->setObjectName(QStringLiteral("clearSelection"));
    clear->setFont(kit::textFont(kit::TextStyle::caption));
    bulk->addWidget(selectAll);
    bulk->addWidget(clear);
    // The count, select-all and clear are only shown for multiple selection.
    m_bulk->setVisible(!m_single);
    column->addWidget(m_bulk);

    connect(m_search, &QLineEdit::textChanged, this, &AppSearchSelector::refreshResults);
    connect(m_results, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        change([this, id](QStringList &list) { AppSearchModel::toggle(list, id, m_single); });
        // In single selection the pick replaces the list, and clearing the search hides the
        // results.
        if (m_single) {
            m_search->clear();
        }
    });
    // Clicks are forwarded to the activation handler, so both go through the same toggle.
    connect(m_results, &QListWidget::itemClicked, m_results, &QListWidget::itemActivated);
    connect(m_addCustom, &QPushButton::clicked, this, [this] {
        const QString id = AppSearchModel::trimmed(m_search->text());
        // The button is shown only while showsAddCustomOption holds, so this adds a well-formed
        // identifier that is not selected yet.
        change([this, id](QStringList &list) { AppSearchModel::toggle(list, id, m_single); });
        m_search->clear();
    });
    connect(selectAll, &QPushButton::clicked, this,
            [this] { change([](QStringList &list) { AppSearchModel::selectAllQuavApps(list); }); });
    connect(clear, &QPushButton::clicked, this, [this] { change([](QStringList &list) { list.clear(); }); });

    // Built before any apps are loaded, so chip names start as the last-part fallback.
    refreshChips();
    refreshResults();
}

AppSearchSelector::~AppSearchSelector() = default;

void AppSearchSelector::setBundleIds(const QStringList &bundleIds)
{
    // An equal list skips the rebuild, so handing back the list from selectionChanged does no
    // extra work.
    if (m_selected != bundleIds) {
        m_selected = bundleIds;
        refreshChips();
        refreshResults();
    }
}

void AppSearchSelector::setSelectionHeightLimit(int height)
{
    // Later calls only change the limit of the scroll area already in place.
    if (m_chipArea != m_chips) {
        static_cast<SelectionScrollArea *>(m_chipArea)->setLimit(height);
        return;
    }
    auto *scroll = new SelectionScrollArea(height, this);
    // replaceWidget returns the old layout item, which is deleted. The chips widget itself moves
    // into the scroll area through setWidget.
    delete layout()->replaceWidget(m_chips, scroll);
    scroll->setWidget(m_chips);
    // A widget added to a scroll area that is already visible has to be shown explicitly.
    m_chips->show();
    m_chipArea = scroll;
    // Runs again so the show and hide for an empty selection now act on the scroll area.
    refreshChips();
}

void AppSearchSelector::setResultsHeightLimit(int height)
{
    m_results->setMaximumHeight(height);
}

void AppSearchSelector::change(const std::function<void(QStringList &)> &edit)
{
    // A copy of the old list, used to find what the edit added.
    const QStringList before = m_selected;
    edit(m_selected);
    refreshChips();
    refreshResults();
    // The chip of an app just added is brought into view.
    for (auto id = m_selected.crbegin(); id != m_selected.crend(); ++id) {
        if (!before.contains(*id)) {
            reveal(*id);
            break;
        }
    }
    // Emitted after every edit, even one that leaves the list as it was, such as Clear on an empty
    // selection.
    Q_EMIT selectionChanged(m_selected);
}

void AppSearchSelector::refreshChips()
{
    // The chips are kept by bundle identifier: a chip that stays keeps its place in the Tab order and the
    // focus of its remove button.
    m_chipRows->sync(m_selected, [this](const QString &id) -> QWidget * {
        auto *chip = new SelectedAppChip(id, m_chips);
        QToolButton *remove = chip->removeButton();
        connect(remove, &QToolButton::clicked, this, [this, remove, id] {
            // Removed from the keyboard, the focus moves on to the next chip (the one before after the last,
            // the search field when none is left), so the next removal is one key away.
            QString neighbour;
            // Focus moves before change() removes this chip, while the neighbour's remove button
            // still exists.
            if (remove->hasFocus()) {
                const qsizetype index = m_selected.indexOf(id);
                // Example: with [a, b, c], removing b picks c, removing c picks b, and removing a
                // lone entry picks none, so focus goes to the search field.
                neighbour = index + 1 < m_selected.size() ? m_selected.at(index + 1)
                            : index > 0                   ? m_selected.at(index - 1)
                                                          : QString();
                QWidget *next = neighbour.isEmpty() ? static_cast<QWidget *>(m_search) : removeButton(neighbour);
                next->setFocus(Qt::TabFocusReason);
            }
            change([id](QStringList &list) { AppSearchModel::remove(list, id); });
            if (!neighbour.isEmpty()) {
                // Revealed after the change so the neighbour's chip is scrolled to its new place.
                reveal(neighbour);
            }
        });
        chip->show();
        return chip;
    });
    for (const QString &id : std::as_const(m_selected)) {
        // Names are set again on every refresh, so chips made before the apps were read get their
        // real names after loadApps.
        static_cast<SelectedAppChip *>(m_chipRows->row(id))->setName(m_model.displayName(id));
    }
    orderChipsForTab();
    // Hides the chips or their scroll area when nothing is selected, so it takes no room.
    m_chipArea->setVisible(!m_selected.isEmpty());
    m_chipArea->updateGeometry();
    m_noSelection->setVisible(m_selected.isEmpty());
    m_count->setText(AppSearchModel::selectedCountText(m_selected.size()));
}

void AppSearchSelector::orderChipsForTab()
{
    // The chips are made after the controls below them; in the Tab order they come after the search.
    QWidget *previous = m_addCustom;
    // The chain starts at the add button, so Tab goes from the controls below the chips on to the
    // remove buttons.
    for (const QString &id : m_chipRows->keys()) {
        QToolButton *remove = removeButton(id);
        QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
}

void AppSearchSelector::reveal(const QString &bundleId)
{
    QWidget *chip = m_chipRows->row(bundleId);
    // Without a scroll area there is nothing to scroll, so nothing happens.
    if (chip && m_chipArea != m_chips) {
        static_cast<SelectionScrollArea *>(m_chipArea)->reveal(chip);
    }
}

QToolButton *AppSearchSelector::removeButton(const QString &bundleId) const
{
    auto *chip = static_cast<SelectedAppChip *>(m_chipRows->row(bundleId));
    // Null for an identifier that has no chip.
    return chip ? chip->removeButton() : nullptr;
}

void AppSearchSelector::refreshResults()
{
    const QString text = m_search->text();
    const QString trimmedText = AppSearchModel::trimmed(text);
    const bool searching = !trimmedText.isEmpty();
    // search() trims by itself, so the raw text is passed. trimmedText serves only for visibility
    // and the texts.
    const AppSearchModel::Results results = m_model.search(text);
    // The list is rebuilt from scratch on each refresh, with at most maxResults items.
    m_results->clear();
    for (int row : results.rows) {
        const AppRef &app = m_model.availableApps()[size_t(row)];
        const bool selected = m_selected.contains(app.bundleId);
        auto *item = new QListWidgetItem(
            kit::symbolIcon(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle")),
            app.name + QStringLiteral("  ") + app.bundleId + (app.isQuavApp ? QStringLiteral("  · QUAV") : QString()));
        item->setData(Qt::UserRole, app.bundleId);
        item->setData(Qt::AccessibleTextRole,
                      (selected ? QStringLiteral("Deselect ") : QStringLiteral("Select ")) + app.name);
        m_results->addItem(item);
    }
    // A blank search hides the list, the overflow note and the no-match note all together.
    m_results->setVisible(searching && results.total > 0);
    m_more->setVisible(searching && results.total > AppSearchModel::maxResults);
    // Texts are set even while their labels are hidden, so they are current when they appear.
    m_more->setText(AppSearchModel::moreMatchesText(results.total));
    m_noMatch->setVisible(searching && results.total == 0);
    m_noMatch->setText(AppSearchModel::noMatchText(trimmedText));
    const bool add = searching && m_model.showsAddCustomOption(text, m_selected);
    m_addCustom->setText(AppSearchModel::addCustomTitle(trimmedText));
    // Undoes the ampersand doubling so assistive technologies read the identifier as typed.
    m_addCustom->setAccessibleName(m_addCustom->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    m_addCustom->setVisible(add);
    m_addHint->setVisible(add);
}

QCoro::Task<> AppSearchSelector::loadApps()
{
    QPointer<AppSearchSelector> self(this);
    // Each load takes a new generation number. A later load, started by showing the widget again,
    // makes an earlier one drop its results after each wait.
    const quint64 mine = ++m_loadGeneration;
    auto read = m_localApps();
    std::vector<AppRef> local = co_await std::move(read);
    // `self` catches the widget being destroyed while waiting, and the generation check catches a
    // newer load.
    if (!self || mine != m_loadGeneration) {
        co_return;
    }
    // This computer's apps are shown at once, without waiting for the fleet query.
    m_model.setAvailableApps(local);
    refreshChips();
    refreshResults();
    QStringList serials;
    for (const RosterMachine &machine : m_roster.machines()) {
        serials << machine.serialNumber;
    }
    // With no machines in the roster there is no fleet query, and the list stays local only.
    if (serials.isEmpty()) {
        co_return;
    }
    std::vector<AppRef> fleet = co_await m_directory.appRefs(serials);
    if (!self || mine != m_loadGeneration) {
        co_return;
    }
    // local is passed first, so this computer's entry wins for an identifier both sides know.
    m_model.setAvailableApps(AppSearchModel::mergeApps(local, fleet));
    refreshChips();
    refreshResults();
}

void AppSearchSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The load is started and not awaited. Each show starts a new load that replaces the one
    // before it through the generation counter.
    loadApps();
}

} // namespace vigilex
