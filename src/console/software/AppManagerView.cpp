/*
 * Builds the Software Updates page's widgets once and redraws them from an AppManagerModel the
 * page owns. The constructor lays out the header (title, Update All, filter, policy badge,
 * last-checked caption, refresh, search), the critical banner, the empty state and a scrolling
 * flow grid of AppCard widgets. It then wires the controls to the model's setters and actions.
 * Each changed from the model runs refresh, which recomputes visibility and enabled states and
 * matches the cards to the shown rows by bundle identifier. A one-second tick keeps the
 * last-checked caption current between model changes.
 */
#include "console/software/AppManagerView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/updates/UpdateService.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/software/AppCard.h"
#include "console/software/AppManagerModel.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace software;

AppManagerView::AppManagerView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_env(view::Page::environment()),
      m_model(new AppManagerModel(*m_env.agent.clock, m_env.updateService, m_env.policyEngine, m_env.thisComputerApps,
                                  m_env.actions, this))
{
    setObjectName(QStringLiteral("softwareUpdatesPage"));
    setAccessibleName(QStringLiteral("Software Updates"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Software Updates"), this);
    title->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_updateAll =
        new QPushButton(kit::symbolIcon(QStringLiteral("arrow.down.circle.fill")), QStringLiteral("Update All"), this);
    m_updateAll->setObjectName(QStringLiteral("updateAllButton"));
    m_updateAll->setAccessibleName(QStringLiteral("Update All"));
    titleRow->addWidget(m_updateAll);
    header->addLayout(titleRow);

    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    m_filter = new kit::SegmentedControl(filterTitles(), this);
    m_filter->setObjectName(QStringLiteral("appFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setMaximumWidth(300);
    // Segment indices are cast straight to AppFilter below, so filterTitles() must list the
    // filters in the enum's order, with index 0 selected at start.
    m_filter->setCurrentIndex(0);
    filterRow->addWidget(m_filter);
    filterRow->addStretch(1);
    m_badge = kit::plainLabel(QStringLiteral("policyBadge"), this);
    filterRow->addWidget(m_badge);
    m_checked = kit::plainLabel(QStringLiteral("lastChecked"), this);
    kit::styleLabel(m_checked, kit::TextStyle::caption, kit::Foreground::tertiary);
    filterRow->addWidget(m_checked);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setIcon(kit::symbolIcon(QStringLiteral("arrow.clockwise")));
    m_refresh->setAutoRaise(true);
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    filterRow->addWidget(m_refresh);
    header->addLayout(filterRow);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("appSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search apps..."));
    m_search->setAccessibleName(QStringLiteral("Search apps..."));
    m_search->setMaximumWidth(300);
    // The field starts hidden; refresh shows it when showsSearchField allows it for the current
    // search text and row count.
    m_search->hide();
    header->addWidget(m_search);
    page->addLayout(header);
    page->addWidget(kit::divider(this));

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("criticalBanner"));
    m_banner->setAutoFillBackground(true);
    QPalette tinted = m_banner->palette();
    tinted.setColor(QPalette::Window, kit::withOpacity(kit::color(kit::SystemColor::red), 0.1));
    m_banner->setPalette(tinted);
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(16, 8, 16, 8);
    banner->setSpacing(8);
    banner->addWidget(new kit::SymbolLabel(QStringLiteral("exclamationmark.shield.fill"),
                                           kit::color(kit::SystemColor::red), 13, m_banner));
    m_bannerText = kit::plainLabel(QStringLiteral("criticalBannerText"), m_banner);
    m_bannerText->setWordWrap(true);
    m_bannerText->setFont(kit::textFont(kit::TextStyle::caption));
    banner->addWidget(m_bannerText, 1);
    // The banner stays hidden until the service reports a critical update held by a pin.
    m_banner->hide();
    page->addWidget(m_banner);

    // The title, symbol and message are set by refresh from emptyState on every change.
    m_empty = new kit::EmptyStateView(QString(), QString(), QString(), this);
    m_empty->setObjectName(QStringLiteral("appsEmpty"));
    page->addWidget(m_empty, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("appGrid"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *grid = new QWidget(m_scroll);
    m_grid = new kit::FlowLayout(grid, 12);
    m_grid->setContentsMargins(16, 16, 16, 16);
    m_scroll->setWidget(grid);
    page->addWidget(m_scroll, 1);

    connect(m_model, &AppManagerModel::changed, this, &AppManagerView::refresh);
    connect(m_filter, &kit::SegmentedControl::currentIndexChanged, this,
            [this](int index) { m_model->setFilter(AppFilter(index)); });
    connect(m_search, &QLineEdit::textChanged, m_model, &AppManagerModel::setSearchText);
    // The reload's task is not awaited here; the button disables itself through isReloading while
    // the reload runs.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model->reload(); });
    connect(m_updateAll, &QPushButton::clicked, this, [this] { m_model->updateAll(); });
    // "Checked 20 seconds ago" ages while the page is on screen.
    tickEvery(view::PageTick::second, [this] { refreshChecked(); });
    watch(m_model);
    // One refresh up front draws the page from the model's current state before the model first
    // reports a change.
    refresh();
}

void AppManagerView::refresh()
{
    UpdateService &updates = m_model->updateService();
    const bool blocked = m_model->blockedByPolicy();
    // Update All is visible whenever the service offers anything. It is disabled while the policy
    // blocks updates or a run is already under way.
    m_updateAll->setVisible(!updates.availableUpdates().empty());
    m_updateAll->setEnabled(!blocked && !m_model->isUpdatingAll());
    const PolicyBadge badge = policyBadge(m_model->policy().mode);
    m_badge->setText(badge.label);
    m_badge->setAccessibleName(badge.label);
    kit::styleLabel(m_badge, kit::TextStyle::caption, kit::color(badge.color));
    refreshChecked();
    m_refresh->setEnabled(!m_model->isReloading());
    // The banner follows the service's held critical update: shown with its text while there is
    // one, hidden otherwise.
    if (const auto &held = updates.criticalUpdateHeldByPin()) {
        m_bannerText->setText(criticalBannerText(*held));
        m_banner->setAccessibleName(m_bannerText->text());
        m_banner->show();
    } else {
        m_banner->hide();
    }

    const std::vector<AppDisplayInfo> shown = m_model->shownRows();
    m_search->setVisible(showsSearchField(m_model->searchText(), shown.size()));
    // The empty state's texts depend on the filter, the search text and the applications folder,
    // so they are recomputed on every refresh.
    const EmptyState empty = emptyState(m_model->filter(), m_model->searchText(), m_env.agent.paths.applications);
    m_empty->setContent(empty.title, empty.symbol, empty.message);
    m_empty->setAccessibleName(empty.title);
    // Exactly one of the empty state and the grid is visible.
    m_empty->setVisible(shown.empty());
    m_scroll->setVisible(!shown.empty());

    // Cards in place by bundle identifier; the layout takes them in the rows' order.
    QSet<QString> keep;
    // Taking out every layout item and re-adding the cards in row order reorders the grid.
    // Deleting a QLayoutItem leaves its widget alive, still parented to the grid widget.
    while (m_grid->count() > 0) {
        delete m_grid->takeAt(0);
    }
    for (const AppDisplayInfo &row : shown) {
        keep.insert(row.bundleId);
        AppCard *card = m_cards.value(row.bundleId);
        // A card is created and connected only once per identifier, so repeated refreshes do not
        // stack duplicate connections.
        if (!card) {
            card = new AppCard(m_grid->parentWidget());
            connect(card, &AppCard::actionRequested, this, [this](const QString &bundleId, CardAction action) {
                if (action == CardAction::open) {
                    m_model->open(bundleId);
                } else if (action == CardAction::update || action == CardAction::install) {
                    m_model->update(bundleId);
                }
            });
            connect(card, &AppCard::revertRequested, this,
                    [this](const QString &bundleId) { m_model->revert(bundleId); });
            m_cards.insert(row.bundleId, card);
        }
        AppCard::Data data;
        data.row = row;
        // Only an app with a pending state recorded by the service gets one; otherwise data.state
        // stays empty.
        const auto pending = updates.pendingInstalls().constFind(row.bundleId);
        if (pending != updates.pendingInstalls().cend()) {
            data.state = *pending;
        }
        data.backup = backupFor(m_model->backups(), row.bundleId);
        // The icon path comes from the installed copy; an offer that is not installed keeps
        // iconPath empty.
        for (const InstalledApp &app : m_model->installedApps()) {
            if (app.bundleId == row.bundleId) {
                data.iconPath = app.path;
                break;
            }
        }
        data.message = m_model->cardMessage(row.bundleId);
        // blocked is computed once at the top, so every card in one refresh sees the same policy.
        data.blockedByPolicy = blocked;
        data.busy = m_model->isBusy(row.bundleId);
        card->setData(data);
        m_grid->addWidget(card);
        card->show();
    }
    // Cards whose identifier is not among this refresh's rows, for example because the filter or
    // search hides them, are destroyed and rebuilt if the row returns. deleteLater is used because
    // refresh can run inside a signal that one of these cards emitted.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!keep.contains(it.key())) {
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
}

void AppManagerView::refreshChecked()
{
    // The text compares the last check with the clock's current time, so it changes as time passes
    // even without a model change.
    const QString checked = checkedText(m_model->updateService().lastCheck(), m_env.agent.clock->now());
    // Text and accessible name are set only when they differ, so the per-second tick does not
    // reapply identical values.
    if (checked != m_checked->text()) {
        m_checked->setText(checked);
        m_checked->setAccessibleName(checked);
    }
    // An empty text hides the caption.
    m_checked->setVisible(!checked.isEmpty());
}

} // namespace vigilex
