/*
 * The network shares page. Its header shows the last-check text, a busy indicator, Check Now and
 * Add Share. The body is a stack that switches between an empty state and a scrolling list of
 * keyed rows. updateList builds an ordered key list: the fleet section and its shares, the local
 * section and its shares, then the activity section and its log lines. It lets KeyedRows create
 * missing rows, then pushes the current state into every share row. It reruns on the monitor's
 * share-list signals, on model changes and on app-lock changes. Row buttons and the context menu
 * open sheets, mount, open, check or delete; adding, editing and deleting are refused while the
 * app is locked.
 */
#include "console/shares/NetworkSharesView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/NetworkShareMonitor.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/Choosers.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/FileManager.h"
#include "console/kit/Palette.h"
#include "console/kit/RowParts.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/shares/NetworkSharesModel.h"
#include "console/shares/ShareEditorSheet.h"
#include "console/shares/SharePasswordSheet.h"
#include "console/shares/ShareRowView.h"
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
#include <QVBoxLayout>

namespace vigilex {

namespace {

const QString kShareFleetSection = QStringLiteral("section.fleet");
const QString kShareLocalSection = QStringLiteral("section.local");
const QString kShareActivitySection = QStringLiteral("section.activity");
const QString kFleetSharePrefix = QStringLiteral("fleetShare.");
const QString kLocalSharePrefix = QStringLiteral("localShare.");
const QString kShareActivityPrefix = QStringLiteral("activity.");

// The id is written without braces. The prefix keeps a fleet row and a local row with the same id
// apart, and makeRow reads the prefix back to decide isFleet.
QString shareKey(const MonitoredShare &share, bool isFleet)
{
    return (isFleet ? kFleetSharePrefix : kLocalSharePrefix) + share.id.toString(QUuid::WithoutBraces);
}

} // namespace

// The model is parented to the page, so it is destroyed along with it.
NetworkSharesView::NetworkSharesView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_env(this->environment()),
      m_model(new NetworkSharesModel(m_env.shareMonitor, *m_env.agent.keychain, *m_env.agent.clock, this))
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
    auto *title = kit::plainLabel(QStringLiteral("pageTitle"), this);
    title->setText(QStringLiteral("Network Shares"));
    title->setFont(kit::textFont(kit::TextStyle::headline));
    titles->addWidget(title);
    // In a narrow window the subtitle wraps instead of being cut off by the buttons.
    titles->addWidget(kit::textLabel(QStringLiteral("Watch file server connections and reconnect them automatically."),
                                     kit::TextStyle::caption, kit::Foreground::secondary, QStringLiteral("subtitle"),
                                     this));
    // A stretch factor of 1 gives the titles all spare width, which keeps the labels and buttons
    // packed at the right.
    header->addLayout(titles, 1);
    m_lastCheck = kit::plainLabel(QStringLiteral("lastCheck"), this);
    kit::styleLabel(m_lastCheck, kit::TextStyle::caption, kit::Foreground::secondary);
    header->addWidget(m_lastCheck);
    m_checkBusy = new kit::BusyIndicator(14, this);
    m_checkBusy->setObjectName(QStringLiteral("checkBusy"));
    m_checkBusy->setAccessibleName(QStringLiteral("Checking"));
    header->addWidget(m_checkBusy);
    m_check = kit::actionButton(QStringLiteral("Check Now"), QStringLiteral("checkNowButton"), this);
    m_check->setIcon(kit::symbolIcon(QStringLiteral("arrow.clockwise")));
    m_check->setToolTip(QStringLiteral("Check every share now"));
    header->addWidget(m_check);
    m_add = kit::actionButton(QStringLiteral("Add Share"), QStringLiteral("addShareButton"), this);
    m_add->setIcon(kit::symbolIcon(QStringLiteral("plus")));
    m_add->setToolTip(QStringLiteral("Monitor a new network share"));
    header->addWidget(m_add);
    layout->addLayout(header);
    layout->addWidget(kit::divider(this));

    // The empty state is added first and the list second, and refresh() relies on those indexes: 0
    // for empty, 1 for the list.
    m_body = new QStackedWidget(this);
    auto *empty = new kit::EmptyStateView(
        QStringLiteral("No Shares Monitored"), QStringLiteral("externaldrive.connected.to.line.below"),
        QStringLiteral("Add a network share and Vigilex will watch the connection, remount it when it drops, and "
                       "alert you when the server stops answering."),
        m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_emptyAdd = kit::actionButton(QStringLiteral("Add Network Share"), QStringLiteral("addNetworkShareButton"), empty);
    empty->addAction(m_emptyAdd);
    m_body->addWidget(empty);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("shareList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget(scroll);
    holder->setObjectName(QStringLiteral("shareRows"));
    auto *list = new QVBoxLayout(holder);
    list->setContentsMargins(16, 4, 16, 16);
    list->setSpacing(0);
    list->addStretch(1);
    m_rows = std::make_unique<kit::KeyedRows>(list);
    scroll->setWidget(holder);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    connect(m_check, &QPushButton::clicked, this, &NetworkSharesView::checkAll);
    connect(m_add, &QPushButton::clicked, this, &NetworkSharesView::addShare);
    connect(m_emptyAdd, &QPushButton::clicked, this, &NetworkSharesView::addShare);

    NetworkShareMonitor &monitor = m_env.shareMonitor;
    for (auto signal : {&NetworkShareMonitor::sharesChanged, &NetworkShareMonitor::policySharesChanged}) {
        connect(&monitor, signal, this, &NetworkSharesView::updateList);
    }
    connect(m_model, &NetworkSharesModel::changed, this, &NetworkSharesView::updateList);
    connect(&m_env.appLock, &AppLock::isLockedChanged, this, &NetworkSharesView::updateList);
    watch(m_model);
    // The first build shows the monitor's current state without waiting for a signal.
    updateList();
}

ShareEditorSheet *NetworkSharesView::editorSheet() const
{
    return m_editor;
}

SharePasswordSheet *NetworkSharesView::passwordSheet() const
{
    return m_passwordSheet;
}

const QSet<QUuid> &NetworkSharesView::mountingShareIds() const
{
    return m_model->mounting();
}

void NetworkSharesView::refresh()
{
    const NetworkShareMonitor &monitor = m_env.shareMonitor;
    const bool locked = m_env.appLock.isLocked();
    // The page counts as empty only when both the fleet and the local list are empty. Check Now is
    // disabled then, and also while a check is running.
    const bool empty = monitor.policyShares().isEmpty() && monitor.shares().isEmpty();
    const QString lastCheck = shares::lastCheckText(monitor.lastCheck());
    m_lastCheck->setText(lastCheck);
    m_lastCheck->setVisible(!lastCheck.isEmpty());
    m_check->setEnabled(!monitor.isChecking() && !empty);
    m_checkBusy->setVisible(monitor.isChecking());
    // Only adding depends on the lock; checking stays available while locked.
    m_add->setEnabled(!locked);
    m_emptyAdd->setEnabled(!locked);
    m_body->setCurrentIndex(empty ? 0 : 1);
}

void NetworkSharesView::updateList()
{
    refresh();
    const NetworkShareMonitor &monitor = m_env.shareMonitor;
    const auto activity = shares::recentActivity(monitor.log());
    QStringList keys;
    if (!monitor.policyShares().isEmpty()) {
        keys.append(kShareFleetSection);
        for (const MonitoredShare &share : monitor.policyShares()) {
            keys.append(shareKey(share, true));
        }
    }
    if (!monitor.shares().isEmpty()) {
        keys.append(kShareLocalSection);
        for (const MonitoredShare &share : monitor.shares()) {
            keys.append(shareKey(share, false));
        }
    }
    // A log line never changes: its row is made once, with its text.
    QHash<QString, const shares::ActivityRow *> lines;
    // The pointers in lines point into activity and are read only inside the sync call below,
    // while activity still exists.
    if (!activity.empty()) {
        keys.append(kShareActivitySection);
        for (const shares::ActivityRow &entry : activity) {
            const QString key = kShareActivityPrefix + entry.id.toString(QUuid::WithoutBraces);
            keys.append(key);
            lines.insert(key, &entry);
        }
    }
    // For keys that need a new widget, activity keys become fixed text lines from their entry.
    // Every other key goes to makeRow, which builds section headers and share rows that hold no
    // data yet.
    m_rows->sync(keys, [this, &lines](const QString &key) -> QWidget * {
        if (const shares::ActivityRow *line = lines.value(key)) {
            return kit::activityLine(line->time, line->message, nullptr);
        }
        return makeRow(key);
    });

    const bool locked = m_env.appLock.isLocked();
    // Share rows are refreshed on every update, not only when they are created, so changes in
    // health, password, mounting or lock reach rows that already exist. A key whose row is not a
    // ShareRowView is skipped.
    const auto showShares = [&](const QList<MonitoredShare> &list, bool isFleet) {
        for (const MonitoredShare &share : list) {
            auto *row = qobject_cast<ShareRowView *>(m_rows->row(shareKey(share, isFleet)));
            if (!row) {
                continue;
            }
            const ShareHealth health = shares::healthOf(monitor.health(), share.id);
            row->showShare(share, shares::shareRow(share, isFleet, health, m_model->passwordStored(share.id),
                                                   m_model->mounting().contains(share.id), locked));
        }
    };
    showShares(monitor.policyShares(), true);
    showShares(monitor.shares(), false);
}

QWidget *NetworkSharesView::makeRow(const QString &key)
{
    if (key == kShareFleetSection) {
        return kit::sectionHeader(QStringLiteral("Managed by Fleet Policy"), nullptr);
    }
    if (key == kShareLocalSection) {
        return kit::sectionHeader(QStringLiteral("This Computer's Shares"), nullptr);
    }
    if (key == kShareActivitySection) {
        return kit::sectionHeader(QStringLiteral("Recent Activity"), nullptr);
    }
    // Any key that is not a section header is a share key, and a key without the fleet prefix is a
    // local share.
    const bool isFleet = key.startsWith(kFleetSharePrefix);
    ShareRowActions actions;
    actions.setPassword = [this](const MonitoredShare &share) { setPassword(share); };
    actions.mountNow = [this](const MonitoredShare &share) { mountNow(share); };
    actions.open = [this](const MonitoredShare &share) { openInFileManager(share); };
    actions.edit = [this](const MonitoredShare &share) { editShare(share); };
    // The menu action captures isFleet because the row passes only the widget, the share and the
    // position.
    actions.menu = [this, isFleet](QWidget *row, const MonitoredShare &share, const QPoint &at) {
        showMenu(row, share, isFleet, at);
    };
    auto *row = new ShareRowView(isFleet, std::move(actions));
    row->setObjectName(key);
    return row;
}

void NetworkSharesView::showMenu(QWidget *row, const MonitoredShare &share, bool isFleet, const QPoint &globalPosition)
{
    // Parented to the row and deleted on close, so the menu goes away once dismissed, or together
    // with its row.
    auto *menu = new QMenu(row);
    menu->setObjectName(QStringLiteral("shareMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const shares::MenuItem &item : shares::rowMenu(share, isFleet, m_env.appLock.isLocked())) {
        // The share is copied into the lambda, so a chosen action works on the share as it was
        // when the menu opened.
        QAction *action = menu->addAction(item.title, this, [this, share, what = item.action] {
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
        // Items that rowMenu marks as unavailable still appear, only disabled.
        action->setEnabled(item.enabled);
    }
    menu->popup(globalPosition);
}

void NetworkSharesView::addShare()
{
    // This lock test also covers the empty-state button and repeated calls, not only the header
    // button that refresh() disables.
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
    // Once the sheet is accepted the keychain is read again. refreshPasswords notifies changed,
    // which reruns updateList, so the row shows the new password state.
    connect(sheet, &QDialog::accepted, m_model, &NetworkSharesModel::refreshPasswords);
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
    // The reason returned by mount is not used here. The row's mounting state comes back through
    // the model's changed signal.
    co_await m_model->mount(std::move(share));
}

void NetworkSharesView::openMountPoint(const QUuid &id)
{
    const auto health = m_env.shareMonitor.health().constFind(id);
    // Without a health entry or a known mount point, nothing is opened.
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
    // An already-mounted share opens at once. Otherwise the share is mounted first and opened only
    // when mount returned no value. An empty reason from a mount already in progress therefore
    // opens nothing.
    const auto health = m_env.shareMonitor.health().constFind(share.id);
    if (health != m_env.shareMonitor.health().constEnd() && health->mountPoint) {
        openMountPoint(share.id);
        co_return;
    }
    // The page or the model may be destroyed while mounting. The model is reached through its
    // guarded pointer, and after the await the page's own guard is checked before it is used.
    const QPointer self(this);
    const QPointer model(m_model);
    const std::optional<QString> failure = co_await model->mount(share);
    if (!self || failure) {
        co_return;
    }
    openMountPoint(share.id);
}

// Runs at once: the share, its health and its stored password go.
void NetworkSharesView::stopMonitoring(const MonitoredShare &share)
{
    // Like adding and editing, stopping is refused while the app is locked.
    if (m_env.appLock.isLocked()) {
        return;
    }
    m_env.shareMonitor.deleteShare(share);
}

} // namespace vigilex
