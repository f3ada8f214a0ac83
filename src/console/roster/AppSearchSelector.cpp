#include "console/roster/AppSearchSelector.h"

#include "agent/apps/FleetAppDirectory.h"
#include "agent/apps/ThisComputerApps.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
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
        setWidgetResizable(true);
    }

    void setLimit(int limit)
    {
        m_limit = limit;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return widget() ? std::min(m_limit, widget()->heightForWidth(width)) : 0;
    }
    // As narrow as the widest chip beside the scroll bar, and as tall as the chips are at that width.
    QSize minimumSizeHint() const override
    {
        if (!widget()) {
            return {};
        }
        const int chips = widget()->minimumSizeHint().width();
        return {chips + verticalScrollBar()->sizeHint().width(), heightForWidth(chips)};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

private:
    int m_limit;
};

} // namespace

using software::AppSearchModel;

AppSearchSelector::LocalApps AppSearchSelector::localAppsOf(const ThisComputerApps &apps)
{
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
    m_bulk->setVisible(!m_single);
    column->addWidget(m_bulk);

    connect(m_search, &QLineEdit::textChanged, this, &AppSearchSelector::refreshResults);
    connect(m_results, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        change([this, id](QStringList &list) { AppSearchModel::toggle(list, id, m_single); });
        if (m_single) {
            m_search->clear();
        }
    });
    connect(m_results, &QListWidget::itemClicked, m_results, &QListWidget::itemActivated);
    connect(m_addCustom, &QPushButton::clicked, this, [this] {
        const QString id = AppSearchModel::trimmed(m_search->text());
        change([this, id](QStringList &list) { AppSearchModel::toggle(list, id, m_single); });
        m_search->clear();
    });
    connect(selectAll, &QPushButton::clicked, this,
            [this] { change([](QStringList &list) { AppSearchModel::selectAllQuavApps(list); }); });
    connect(clear, &QPushButton::clicked, this, [this] { change([](QStringList &list) { list.clear(); }); });

    refreshChips();
    refreshResults();
}

void AppSearchSelector::setBundleIds(const QStringList &bundleIds)
{
    if (m_selected != bundleIds) {
        m_selected = bundleIds;
        refreshChips();
        refreshResults();
    }
}

void AppSearchSelector::setSelectionHeightLimit(int height)
{
    if (m_chipArea != m_chips) {
        static_cast<SelectionScrollArea *>(m_chipArea)->setLimit(height);
        return;
    }
    auto *scroll = new SelectionScrollArea(height, this);
    delete layout()->replaceWidget(m_chips, scroll);
    scroll->setWidget(m_chips);
    m_chips->show();
    m_chipArea = scroll;
    refreshChips();
}

void AppSearchSelector::change(const std::function<void(QStringList &)> &edit)
{
    edit(m_selected);
    refreshChips();
    refreshResults();
    Q_EMIT selectionChanged(m_selected);
}

void AppSearchSelector::refreshChips()
{
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &id : std::as_const(m_selected)) {
        auto *chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("appChip"));
        chip->setFrameShape(QFrame::StyledPanel);
        const QString name = m_model.displayName(id);
        chip->setAccessibleName(name);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *title = new QLabel(name, chip);
        title->setTextFormat(Qt::PlainText);
        title->setFont(kit::textFont(kit::TextStyle::caption));
        auto *bundle = new QLabel(id, chip);
        bundle->setTextFormat(Qt::PlainText);
        bundle->setFont(kit::monospacedFont(kit::TextStyle::caption2));
        kit::setForegroundColor(bundle, kit::color(kit::Foreground::secondary));
        texts->addWidget(title);
        texts->addWidget(bundle);
        row->addLayout(texts);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeApp"));
        remove->setIcon(kit::symbolIcon(QStringLiteral("xmark.circle.fill")));
        remove->setAutoRaise(true);
        remove->setAccessibleName(QStringLiteral("Remove ") + name);
        connect(remove, &QToolButton::clicked, this,
                [this, id] { change([id](QStringList &list) { AppSearchModel::remove(list, id); }); });
        row->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    m_chipArea->setVisible(!m_selected.isEmpty());
    m_chipArea->updateGeometry();
    m_noSelection->setVisible(m_selected.isEmpty());
    m_count->setText(AppSearchModel::selectedCountText(m_selected.size()));
}

void AppSearchSelector::refreshResults()
{
    const QString text = m_search->text();
    const QString trimmedText = AppSearchModel::trimmed(text);
    const bool searching = !trimmedText.isEmpty();
    const AppSearchModel::Results results = m_model.search(text);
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
    m_results->setVisible(searching && results.total > 0);
    m_more->setVisible(searching && results.total > AppSearchModel::maxResults);
    m_more->setText(AppSearchModel::moreMatchesText(results.total));
    m_noMatch->setVisible(searching && results.total == 0);
    m_noMatch->setText(AppSearchModel::noMatchText(trimmedText));
    const bool add = searching && m_model.showsAddCustomOption(text, m_selected);
    m_addCustom->setText(AppSearchModel::addCustomTitle(trimmedText));
    m_addCustom->setAccessibleName(m_addCustom->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    m_addCustom->setVisible(add);
    m_addHint->setVisible(add);
}

QCoro::Task<> AppSearchSelector::loadApps()
{
    QPointer<AppSearchSelector> self(this);
    const quint64 mine = ++m_loadGeneration;
    auto read = m_localApps();
    std::vector<AppRef> local = co_await std::move(read);
    if (!self || mine != m_loadGeneration) {
        co_return;
    }
    m_model.setAvailableApps(local);
    refreshChips();
    refreshResults();
    QStringList serials;
    for (const RosterMachine &machine : m_roster.machines()) {
        serials << machine.serialNumber;
    }
    if (serials.isEmpty()) {
        co_return;
    }
    std::vector<AppRef> fleet = co_await m_directory.appRefs(serials);
    if (!self || mine != m_loadGeneration) {
        co_return;
    }
    m_model.setAvailableApps(AppSearchModel::mergeApps(local, fleet));
    refreshChips();
    refreshResults();
}

void AppSearchSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadApps();
}

} // namespace vigilex
