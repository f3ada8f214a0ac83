#include "console/software/AppManagerView.h"

#include "agent/AgentContext.h"
#include "agent/apps/AppWorkspace.h"
#include "agent/enforcement/PolicyEngine.h"
#include "agent/updates/UpdateService.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/software/AppManagerModel.h"
#include "platform/AppBundle.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace software;

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel *plainLabel(QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The bundle's icon, when its plist names one we can read; null otherwise.
QPixmap bundleIcon(const QString &bundlePath, int size, qreal ratio)
{
    for (const QString &candidate : AppBundle::iconFileCandidates(bundlePath)) {
        QImageReader reader(candidate);
        if (!reader.canRead()) {
            continue;
        }
        reader.setScaledSize(QSize(size, size) * ratio);
        QImage image = reader.read();
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(std::move(image));
            pixmap.setDevicePixelRatio(ratio);
            return pixmap;
        }
    }
    return {};
}

} // namespace

namespace software {

AppCard::AppCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("appCard"));
    setFixedWidth(250);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("appIcon"));
    m_icon->setFixedSize(36, 36);
    header->addWidget(m_icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = plainLabel(this, QStringLiteral("appName"));
    m_name->setFont(kit::textFont(kit::TextStyle::body, QFont::Medium));
    m_bundleId = plainLabel(this, QStringLiteral("appBundleId"));
    m_bundleId->setFont(kit::monospacedFont(kit::TextStyle::caption2));
    kit::setForegroundColor(m_bundleId, kit::color(kit::Foreground::tertiary));
    names->addWidget(m_name);
    names->addWidget(m_bundleId);
    header->addLayout(names, 1);
    m_critical = new kit::CapsuleBadge(QStringLiteral("Critical"), this);
    m_critical->setObjectName(QStringLiteral("criticalTag"));
    m_critical->setAccessibleName(QStringLiteral("Critical update"));
    m_critical->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Bold));
    m_critical->setColors(kit::color(kit::SystemColor::red), kit::withOpacity(kit::color(kit::SystemColor::red), 0.15));
    header->addWidget(m_critical);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto *versions = new QHBoxLayout;
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_installed = plainLabel(this, QStringLiteral("installedLine"));
    m_installed->setFont(kit::textFont(kit::TextStyle::caption));
    m_available = plainLabel(this, QStringLiteral("availableLine"));
    kit::styleLabel(m_available, kit::TextStyle::caption, kit::color(kit::SystemColor::green));
    lines->addWidget(m_installed);
    lines->addWidget(m_available);
    versions->addLayout(lines, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("appAction"));
    m_action->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
    versions->addWidget(m_action);
    column->addLayout(versions);

    m_stateRow = new QWidget(this);
    m_stateRow->setObjectName(QStringLiteral("stateLine"));
    auto *state = new QHBoxLayout(m_stateRow);
    state->setContentsMargins(0, 0, 0, 0);
    state->setSpacing(6);
    m_progress = new QProgressBar(m_stateRow);
    m_progress->setObjectName(QStringLiteral("downloadProgress"));
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    m_stateSymbol = new kit::SymbolLabel(QString(), QColor(), 10, m_stateRow);
    m_stateBusy = new kit::BusyIndicator(12, m_stateRow);
    m_stateText = plainLabel(m_stateRow, QStringLiteral("stateText"));
    m_stateText->setWordWrap(true);
    m_stateText->setFont(kit::textFont(kit::TextStyle::caption2));
    state->addWidget(m_progress, 1);
    state->addWidget(m_stateSymbol);
    state->addWidget(m_stateBusy);
    state->addWidget(m_stateText, 1);
    column->addWidget(m_stateRow);

    m_message = plainLabel(this, QStringLiteral("cardMessage"));
    m_message->setWordWrap(true);
    kit::styleLabel(m_message, kit::TextStyle::caption2, kit::color(kit::SystemColor::orange));
    column->addWidget(m_message);

    m_backupRow = new QWidget(this);
    m_backupRow->setObjectName(QStringLiteral("backupLine"));
    auto *backup = new QVBoxLayout(m_backupRow);
    backup->setContentsMargins(0, 0, 0, 0);
    backup->addWidget(divider(m_backupRow));
    auto *backupRow = new QHBoxLayout;
    backupRow->setSpacing(6);
    backupRow->addWidget(new kit::SymbolLabel(QStringLiteral("clock.arrow.counterclockwise"),
                                              kit::color(kit::Foreground::secondary), 10, m_backupRow));
    m_backupText = plainLabel(m_backupRow, QStringLiteral("backupText"));
    kit::styleLabel(m_backupText, kit::TextStyle::caption2, kit::Foreground::secondary);
    backupRow->addWidget(m_backupText, 1);
    m_revert = new QPushButton(QStringLiteral("Revert"), m_backupRow);
    m_revert->setObjectName(QStringLiteral("revertButton"));
    m_revert->setAccessibleName(QStringLiteral("Revert"));
    m_revert->setFont(kit::textFont(kit::TextStyle::caption2, QFont::Bold));
    backupRow->addWidget(m_revert);
    backup->addLayout(backupRow);
    column->addWidget(m_backupRow);
    column->addStretch(1);

    connect(m_action, &QPushButton::clicked, this,
            [this] { Q_EMIT actionRequested(m_data.row.bundleId, m_actionKind); });
    connect(m_revert, &QPushButton::clicked, this, [this] { Q_EMIT revertRequested(m_data.row.bundleId); });
}

void AppCard::setData(const Data &data)
{
    m_data = data;
    const AppDisplayInfo &row = data.row;
    setAccessibleName(row.displayName);
    m_name->setText(row.displayName);
    m_bundleId->setText(row.bundleId);
    m_critical->setVisible(row.update && row.update->critical.value_or(false));
    m_installed->setText(installedLine(row));
    m_installed->setAccessibleName(installedLine(row));
    kit::setForegroundColor(m_installed, row.installedVersion ? kit::color(kit::Foreground::secondary)
                                                              : kit::color(kit::SystemColor::orange));
    const auto available = availableLine(row);
    m_available->setText(available.value_or(QString()));
    m_available->setVisible(available.has_value());

    m_actionKind = cardAction(row, data.state.has_value());
    m_action->setVisible(m_actionKind != CardAction::none);
    m_action->setText(actionTitle(m_actionKind));
    m_action->setAccessibleName(actionTitle(m_actionKind));
    m_action->setEnabled(actionEnabled(m_actionKind, data.blockedByPolicy, data.busy));

    m_stateRow->setVisible(data.state.has_value());
    if (data.state) {
        const StateLine line = stateLine(*data.state);
        using Kind = UpdateService::DownloadState::Kind;
        m_progress->setVisible(line.kind == Kind::downloading);
        m_progress->setValue(int(line.progress * 1000));
        m_stateBusy->setVisible(line.kind == Kind::installing);
        m_stateSymbol->setVisible(line.kind == Kind::readyToInstall || line.kind == Kind::failed);
        if (line.kind == Kind::readyToInstall) {
            m_stateSymbol->setSymbolAndColor(QStringLiteral("checkmark.circle"), kit::color(kit::SystemColor::green));
        } else if (line.kind == Kind::failed) {
            m_stateSymbol->setSymbolAndColor(QStringLiteral("exclamationmark.triangle.fill"),
                                             kit::color(kit::SystemColor::red));
        }
        m_stateText->setText(line.text);
        m_stateText->setAccessibleName(line.text);
        kit::setForegroundColor(m_stateText, line.kind == Kind::failed ? kit::color(kit::SystemColor::red)
                                                                       : kit::color(kit::Foreground::secondary));
        m_stateText->setMaximumHeight(line.kind == Kind::failed ? m_stateText->fontMetrics().lineSpacing() * 2
                                                                : QWIDGETSIZE_MAX);
    }
    m_message->setText(data.message);
    m_message->setAccessibleName(data.message);
    m_message->setVisible(!data.message.isEmpty());
    m_backupRow->setVisible(data.backup.has_value());
    if (data.backup) {
        m_backupText->setText(backupLineText(*data.backup));
        m_backupText->setAccessibleName(backupLineText(*data.backup));
    }
    m_revert->setEnabled(!data.busy);

    if (m_loadedIcon != data.iconPath || m_icon->pixmap().isNull()) {
        m_loadedIcon = data.iconPath;
        QPixmap icon = data.iconPath.isEmpty() ? QPixmap() : bundleIcon(data.iconPath, 36, devicePixelRatioF());
        if (icon.isNull()) {
            icon = QPixmap::fromImage(kit::renderSymbol(
                QStringLiteral("app.fill"), kit::color(kit::Foreground::secondary), 36, devicePixelRatioF()));
        }
        m_icon->setPixmap(icon);
    }
    update();
}

void AppCard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), 10, 10);
    painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 10));
    painter.fillPath(shape, palette().color(QPalette::Window));
    QColor border;
    switch (cardTone(m_data.row)) {
    case CardTone::critical:
        border = kit::withOpacity(kit::color(kit::SystemColor::red), 0.5);
        break;
    case CardTone::update:
        border = kit::withOpacity(kit::color(kit::SystemColor::green), 0.4);
        break;
    case CardTone::plain:
        border = kit::withOpacity(kit::color(kit::Foreground::secondary), 0.15);
        break;
    }
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    Q_UNUSED(event);
}

} // namespace software

AppManagerView::AppManagerView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment)),
      m_model(new AppManagerModel(m_env.agent, m_env.updateService, m_env.policyEngine, this))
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
    m_filter->setCurrentIndex(0);
    filterRow->addWidget(m_filter);
    filterRow->addStretch(1);
    m_badge = plainLabel(this, QStringLiteral("policyBadge"));
    filterRow->addWidget(m_badge);
    m_checked = plainLabel(this, QStringLiteral("lastChecked"));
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
    m_search->hide();
    header->addWidget(m_search);
    page->addLayout(header);
    page->addWidget(divider(this));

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
    m_bannerText = plainLabel(m_banner, QStringLiteral("criticalBannerText"));
    m_bannerText->setWordWrap(true);
    m_bannerText->setFont(kit::textFont(kit::TextStyle::caption));
    banner->addWidget(m_bannerText, 1);
    m_banner->hide();
    page->addWidget(m_banner);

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
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model->reload(); });
    connect(m_updateAll, &QPushButton::clicked, this, [this] { m_model->updateAll(); });
    m_clockTimer.setInterval(30000);
    connect(&m_clockTimer, &QTimer::timeout, this, &AppManagerView::refresh);
    refresh();
}

void AppManagerView::refresh()
{
    UpdateService &updates = m_model->updateService();
    const bool blocked = m_model->blockedByPolicy();
    m_updateAll->setVisible(!updates.availableUpdates().empty());
    m_updateAll->setEnabled(!blocked && !m_model->isUpdatingAll());
    const PolicyBadge badge = policyBadge(m_model->policy().mode);
    m_badge->setText(badge.label);
    m_badge->setAccessibleName(badge.label);
    kit::styleLabel(m_badge, kit::TextStyle::caption, kit::color(badge.color));
    const QString checked = checkedText(updates.lastCheck(), m_env.agent.clock->now());
    m_checked->setText(checked);
    m_checked->setVisible(!checked.isEmpty());
    m_refresh->setEnabled(!m_model->isReloading());
    if (const auto &held = updates.criticalUpdateHeldByPin()) {
        m_bannerText->setText(criticalBannerText(*held));
        m_banner->setAccessibleName(m_bannerText->text());
        m_banner->show();
    } else {
        m_banner->hide();
    }

    const std::vector<AppDisplayInfo> shown = m_model->shownRows();
    m_search->setVisible(showsSearchField(m_model->searchText(), shown.size()));
    const EmptyState empty = emptyState(m_model->filter(), m_model->searchText());
    m_empty->setContent(empty.title, empty.symbol, empty.message);
    m_empty->setAccessibleName(empty.title);
    m_empty->setVisible(shown.empty());
    m_scroll->setVisible(!shown.empty());

    // Cards in place by bundle identifier; the layout takes them in the rows' order.
    QSet<QString> keep;
    while (m_grid->count() > 0) {
        delete m_grid->takeAt(0);
    }
    for (const AppDisplayInfo &row : shown) {
        keep.insert(row.bundleId);
        AppCard *card = m_cards.value(row.bundleId);
        if (!card) {
            card = new AppCard(m_grid->parentWidget());
            connect(card, &AppCard::actionRequested, this, [this](const QString &bundleId, CardAction action) {
                if (action == CardAction::open) {
                    for (const InstalledApp &app : m_model->installedApps()) {
                        if (app.bundleId == bundleId) {
                            AppWorkspace(m_env.agent.platform).openApplication(app.path);
                            break;
                        }
                    }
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
        const auto pending = updates.pendingInstalls().constFind(row.bundleId);
        if (pending != updates.pendingInstalls().cend()) {
            data.state = *pending;
        }
        data.backup = backupFor(m_model->backups(), row.bundleId);
        for (const InstalledApp &app : m_model->installedApps()) {
            if (app.bundleId == row.bundleId) {
                data.iconPath = app.path;
                break;
            }
        }
        data.message = m_model->cardMessage(row.bundleId);
        data.blockedByPolicy = blocked;
        data.busy = m_model->isBusy(row.bundleId);
        card->setData(data);
        m_grid->addWidget(card);
        card->show();
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!keep.contains(it.key())) {
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
}

void AppManagerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_clockTimer.start();
    m_model->reload();
}

void AppManagerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clockTimer.stop();
}

} // namespace vigilex
