#include "console/shares/NetworkSharesView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/Choosers.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/FileManager.h"
#include "console/kit/Palette.h"
#include "console/kit/Prompter.h"
#include "console/kit/RowParts.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/shares/ShareEditorSheet.h"
#include "console/shares/SharePasswordSheet.h"
#include "console/shares/ShareTexts.h"
#include "core/AppLock.h"
#include "core/KeychainStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

NetworkSharesView::NetworkSharesView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("NetworkSharesView"));
    setAccessibleName(QStringLiteral("Network Shares"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Network Shares"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(kit::textFont(kit::TextStyle::headline));
    titles->addWidget(title);
    auto *subtitle =
        new QLabel(QStringLiteral("Watch file server connections and reconnect them automatically."), this);
    kit::styleLabel(subtitle, kit::TextStyle::caption, kit::Foreground::secondary);
    // In a narrow window the subtitle wraps instead of being cut off by the buttons.
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_lastCheck = new QLabel(this);
    m_lastCheck->setObjectName(QStringLiteral("lastCheck"));
    kit::styleLabel(m_lastCheck, kit::TextStyle::caption, kit::Foreground::secondary);
    header->addWidget(m_lastCheck);
    m_checkBusy = new kit::BusyIndicator(14, this);
    m_checkBusy->setObjectName(QStringLiteral("checkBusy"));
    m_checkBusy->setAccessibleName(QStringLiteral("Checking"));
    header->addWidget(m_checkBusy);
    m_check = new QPushButton(kit::symbolIcon(QStringLiteral("arrow.clockwise")), QStringLiteral("Check Now"), this);
    m_check->setObjectName(QStringLiteral("checkNowButton"));
    m_check->setAccessibleName(QStringLiteral("Check Now"));
    m_check->setToolTip(QStringLiteral("Check every share now"));
    header->addWidget(m_check);
    m_add = new QPushButton(kit::symbolIcon(QStringLiteral("plus")), QStringLiteral("Add Share"), this);
    m_add->setObjectName(QStringLiteral("addShareButton"));
    m_add->setAccessibleName(QStringLiteral("Add Share"));
    m_add->setToolTip(QStringLiteral("Monitor a new network share"));
    header->addWidget(m_add);
    layout->addLayout(header);
    layout->addWidget(kit::divider(this));

    m_body = new QStackedWidget(this);
    auto *empty = new kit::EmptyStateView(
        QStringLiteral("No Shares Monitored"), QStringLiteral("externaldrive.connected.to.line.below"),
        QStringLiteral("Add a network share and Vigilex will watch the connection, remount it when it drops, and "
                       "alert you when the server stops answering."),
        m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_emptyAdd = new QPushButton(QStringLiteral("Add Network Share"), empty);
    m_emptyAdd->setObjectName(QStringLiteral("addNetworkShareButton"));
    m_emptyAdd->setAccessibleName(QStringLiteral("Add Network Share"));
    empty->addAction(m_emptyAdd);
    m_body->addWidget(empty);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("shareList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget(scroll);
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(16, 4, 16, 16);
    m_list->setSpacing(0);
    scroll->setWidget(holder);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    connect(m_check, &QPushButton::clicked, this, &NetworkSharesView::checkAll);
    connect(m_add, &QPushButton::clicked, this, &NetworkSharesView::addShare);
    connect(m_emptyAdd, &QPushButton::clicked, this, &NetworkSharesView::addShare);

    NetworkShareMonitor &monitor = m_env.shareMonitor;
    for (auto signal : {&NetworkShareMonitor::sharesChanged, &NetworkShareMonitor::policySharesChanged}) {
        connect(&monitor, signal, this, [this] {
            refreshPasswords();
            rebuildList();
        });
    }
    for (auto signal : {&NetworkShareMonitor::healthChanged, &NetworkShareMonitor::logChanged,
                        &NetworkShareMonitor::lastCheckChanged}) {
        connect(&monitor, signal, this, &NetworkSharesView::rebuildList);
    }
    connect(&monitor, &NetworkShareMonitor::isCheckingChanged, this, &NetworkSharesView::refresh);
    connect(&m_env.appLock, &AppLock::isLockedChanged, this, &NetworkSharesView::rebuildList);
    refreshPasswords();
    rebuildList();
}

ShareEditorSheet *NetworkSharesView::editorSheet() const
{
    return m_editor;
}

SharePasswordSheet *NetworkSharesView::passwordSheet() const
{
    return m_passwordSheet;
}

void NetworkSharesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_env.shareMonitor.shares().isEmpty()) {
        m_env.shareMonitor.loadShares();
    }
    refreshPasswords();
    rebuildList();
}

void NetworkSharesView::refreshPasswords()
{
    QHash<QUuid, bool> stored;
    for (const MonitoredShare &share : m_env.shareMonitor.policyShares()) {
        if (share.username.isEmpty() || stored.contains(share.id)) {
            continue;
        }
        // Only the presence counts; a read that fails counts as no password.
        stored.insert(share.id, m_env.agent.keychain->readDetailed(NetworkShareMonitor::passwordKey(share.id)).status ==
                                    KeychainStore::ReadStatus::Found);
    }
    m_passwordStored = std::move(stored);
}

void NetworkSharesView::refresh()
{
    const NetworkShareMonitor &monitor = m_env.shareMonitor;
    const bool locked = m_env.appLock.isLocked();
    const bool empty = monitor.policyShares().isEmpty() && monitor.shares().isEmpty();
    const QString lastCheck = shares::lastCheckText(monitor.lastCheck());
    m_lastCheck->setText(lastCheck);
    m_lastCheck->setVisible(!lastCheck.isEmpty());
    m_check->setEnabled(!monitor.isChecking() && !empty);
    m_checkBusy->setVisible(monitor.isChecking());
    m_add->setEnabled(!locked);
    m_emptyAdd->setEnabled(!locked);
    m_body->setCurrentIndex(empty ? 0 : 1);
}

void NetworkSharesView::rebuildList()
{
    refresh();
    const NetworkShareMonitor &monitor = m_env.shareMonitor;
    if (m_listContent) {
        m_listContent->hide();
        m_listContent->deleteLater();
    }
    m_listContent = new QWidget(m_list->parentWidget());
    m_listContent->setObjectName(QStringLiteral("shareRows"));
    auto *rows = new QVBoxLayout(m_listContent);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (!monitor.policyShares().isEmpty()) {
        rows->addWidget(kit::sectionHeader(QStringLiteral("Managed by Fleet Policy"), m_listContent));
        for (const MonitoredShare &share : monitor.policyShares()) {
            rows->addWidget(shareRow(share, true, m_listContent));
        }
    }
    if (!monitor.shares().isEmpty()) {
        rows->addWidget(kit::sectionHeader(QStringLiteral("This Computer's Shares"), m_listContent));
        for (const MonitoredShare &share : monitor.shares()) {
            rows->addWidget(shareRow(share, false, m_listContent));
        }
    }
    const auto activity = shares::recentActivity(monitor.log());
    if (!activity.empty()) {
        rows->addWidget(kit::sectionHeader(QStringLiteral("Recent Activity"), m_listContent));
        for (const shares::ActivityRow &entry : activity) {
            rows->addWidget(kit::activityLine(entry.time, entry.message, m_listContent));
        }
    }
    rows->addStretch(1);
    m_list->addWidget(m_listContent);
}

QWidget *NetworkSharesView::shareRow(const MonitoredShare &share, bool isFleet, QWidget *parent)
{
    const bool locked = m_env.appLock.isLocked();
    const ShareHealth health = shares::healthOf(m_env.shareMonitor.health(), share.id);
    const shares::ShareRow model = shares::shareRow(share, isFleet, health, m_passwordStored.value(share.id, false),
                                                    m_mounting.contains(share.id), locked);
    auto *row = new QWidget(parent);
    row->setObjectName((isFleet ? QStringLiteral("fleetShare.") : QStringLiteral("localShare.")) +
                       share.id.toString(QUuid::WithoutBraces));
    row->setAccessibleName(model.displayName);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    const QColor statusColor = shares::toneColor(model.status.tone);
    auto *dot = new kit::ColorDot(statusColor, 10, row);
    dot->setObjectName(QStringLiteral("statusDot"));
    dot->setAccessibleName(model.status.text);
    line->addWidget(dot);

    auto *text = new QVBoxLayout();
    text->setSpacing(3);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto *name = new QLabel(model.displayName, row);
    name->setObjectName(QStringLiteral("shareName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(kit::textFont(kit::TextStyle::callout, QFont::Medium));
    titleRow->addWidget(name);
    if (model.fleetBadge) {
        titleRow->addWidget(kit::rowBadge(QStringLiteral("FLEET"), kit::color(kit::SystemColor::purple), row));
    }
    if (model.manualBadge) {
        titleRow->addWidget(kit::rowBadge(QStringLiteral("MANUAL"), kit::color(kit::Foreground::secondary), row));
    }
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    auto *address = new kit::ElidedLabel(model.address, Qt::ElideMiddle, row);
    address->setObjectName(QStringLiteral("shareAddress"));
    kit::styleLabel(address, kit::TextStyle::caption, kit::Foreground::secondary);
    text->addWidget(address);
    auto *statusRow = new QHBoxLayout();
    statusRow->setSpacing(4);
    auto *status = new QLabel(model.status.text, row);
    status->setObjectName(QStringLiteral("shareStatus"));
    status->setAccessibleName(model.status.text);
    kit::styleLabel(status, kit::TextStyle::caption, statusColor);
    statusRow->addWidget(status);
    if (!model.detail.isEmpty()) {
        auto *detail = new kit::ElidedLabel(model.detail, Qt::ElideMiddle, row);
        detail->setObjectName(QStringLiteral("shareDetail"));
        kit::styleLabel(detail, kit::TextStyle::caption, kit::Foreground::secondary);
        statusRow->addWidget(detail, 1);
    }
    if (!model.checkedTime.isEmpty()) {
        auto *time = new QLabel(model.checkedTime, row);
        time->setObjectName(QStringLiteral("shareCheckedTime"));
        kit::styleLabel(time, kit::TextStyle::caption, kit::Foreground::tertiary);
        statusRow->addWidget(time);
    }
    statusRow->addStretch(1);
    text->addLayout(statusRow);
    line->addLayout(text, 1);

    if (model.setPassword) {
        auto *button =
            new QPushButton(kit::symbolIcon(QStringLiteral("key.fill")), QStringLiteral("Set Password"), row);
        button->setObjectName(QStringLiteral("setPasswordButton"));
        button->setAccessibleName(QStringLiteral("Set Password"));
        button->setToolTip(QStringLiteral("This fleet share needs its password entered once on this computer"));
        connect(button, &QPushButton::clicked, this, [this, share] { setPassword(share); });
        line->addWidget(button);
    }
    if (model.mountNow) {
        if (model.mounting) {
            auto *busy = new kit::BusyIndicator(14, row);
            busy->setObjectName(QStringLiteral("mountBusy"));
            busy->setAccessibleName(QStringLiteral("Mounting"));
            line->addWidget(busy);
        }
        auto *button = new QPushButton(QStringLiteral("Mount Now"), row);
        button->setObjectName(QStringLiteral("mountNowButton"));
        button->setAccessibleName(QStringLiteral("Mount Now"));
        button->setToolTip(QStringLiteral("Try to connect this share immediately"));
        button->setEnabled(!model.mounting);
        button->setVisible(!model.mounting);
        connect(button, &QPushButton::clicked, this, [this, share] { mountNow(share); });
        line->addWidget(button);
    }
    if (model.openFolder) {
        auto *open = kit::iconButton(QStringLiteral("folder"), QStringLiteral("openButton"), model.openAccessibleName,
                                     model.openToolTip, row);
        open->setEnabled(!model.mounting);
        connect(open, &QToolButton::clicked, this, [this, share] { openInFileManager(share); });
        line->addWidget(open);
    }
    if (model.edit) {
        auto *edit = kit::iconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("editButton"),
                                     model.editAccessibleName, QStringLiteral("Edit share"), row);
        edit->setEnabled(model.editEnabled);
        connect(edit, &QToolButton::clicked, this, [this, share] { editShare(share); });
        line->addWidget(edit);
    }

    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, share, isFleet](const QPoint &at) {
        auto *menu = new QMenu(row);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const shares::MenuItem &item : shares::rowMenu(share, isFleet, m_env.appLock.isLocked())) {
            QAction *action = menu->addAction(item.title, [this, share, what = item.action] {
                switch (what) {
                case shares::RowAction::openInFileManager:
                    openInFileManager(share);
                    break;
                case shares::RowAction::edit:
                    editShare(share);
                    break;
                case shares::RowAction::checkNow:
                    checkOne(share);
                    break;
                case shares::RowAction::setPassword:
                    setPassword(share);
                    break;
                case shares::RowAction::stopMonitoring:
                    stopMonitoring(share);
                    break;
                }
            });
            action->setEnabled(item.enabled);
        }
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

void NetworkSharesView::addShare()
{
    if (m_env.appLock.isLocked()) {
        return;
    }
    auto *sheet = new ShareEditorSheet(m_env.shareMonitor, m_env.agent.platform.shares, shares::newShare(), true, this);
    kit::presentSheet(this, sheet, m_editor, m_editorShown);
}

void NetworkSharesView::editShare(const MonitoredShare &share)
{
    if (m_env.appLock.isLocked()) {
        return;
    }
    auto *sheet = new ShareEditorSheet(m_env.shareMonitor, m_env.agent.platform.shares, share, false, this);
    kit::presentSheet(this, sheet, m_editor, m_editorShown);
}

void NetworkSharesView::setPassword(const MonitoredShare &share)
{
    auto *sheet = new SharePasswordSheet(m_env.shareMonitor, share, this);
    connect(sheet, &QDialog::accepted, this, [this] {
        refreshPasswords();
        rebuildList();
    });
    kit::presentSheet(this, sheet, m_passwordSheet, m_passwordShown);
}

void NetworkSharesView::checkAll()
{
    m_env.shareMonitor.checkNow();
}

void NetworkSharesView::checkOne(const MonitoredShare &share)
{
    m_env.shareMonitor.check(share);
}

QCoro::Task<> NetworkSharesView::mountNow(MonitoredShare share)
{
    if (m_mounting.contains(share.id)) {
        co_return;
    }
    QPointer<NetworkSharesView> self(this);
    QPointer<NetworkShareMonitor> monitor(&m_env.shareMonitor);
    m_mounting.insert(share.id);
    rebuildList();
    co_await monitor->mountNow(share);
    if (!self) {
        co_return;
    }
    m_mounting.remove(share.id);
    rebuildList();
}

void NetworkSharesView::openMountPoint(const QUuid &id)
{
    const auto health = m_env.shareMonitor.health().constFind(id);
    if (health == m_env.shareMonitor.health().constEnd() || !health->mountPoint) {
        return;
    }
    // Only a folder that exists reaches the file manager.
    if (const auto folder = kit::folderToOpen(*health->mountPoint)) {
        m_env.fileOpener.showInFileManager(*folder);
    }
}

QCoro::Task<> NetworkSharesView::openInFileManager(MonitoredShare share)
{
    const auto health = m_env.shareMonitor.health().constFind(share.id);
    if (health != m_env.shareMonitor.health().constEnd() && health->mountPoint) {
        openMountPoint(share.id);
        co_return;
    }
    QPointer<NetworkSharesView> self(this);
    QPointer<NetworkShareMonitor> monitor(&m_env.shareMonitor);
    m_mounting.insert(share.id);
    rebuildList();
    const std::optional<QString> failure = co_await monitor->mountNow(share);
    if (!self) {
        co_return;
    }
    m_mounting.remove(share.id);
    rebuildList();
    if (failure) {
        co_return;
    }
    openMountPoint(share.id);
}

void NetworkSharesView::stopMonitoring(const MonitoredShare &share)
{
    if (m_env.appLock.isLocked()) {
        return;
    }
    QPointer<NetworkSharesView> self(this);
    m_env.prompter.confirm(this, shares::stopMonitoringTitle, shares::stopMonitoringMessage(share),
                           QStringLiteral("Stop Monitoring"), [self, share] {
                               if (self) {
                                   self->m_env.shareMonitor.deleteShare(share);
                               }
                           });
}

} // namespace vigilex
