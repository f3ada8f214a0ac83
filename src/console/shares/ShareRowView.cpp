/*
 * Builds one share row once, then repaints it in place from a precomputed shares::ShareRow. The
 * constructor creates every widget a row could need, adding the FLEET badge only for a fleet row.
 * showShare() changes only texts, colours, visibility and enabled states, and stores a copy of the
 * share. Each button and the context menu call the matching ShareRowActions callback with that
 * stored copy, so an action gets the share as it was last shown.
 */
#include "console/shares/ShareRowView.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/RowParts.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

ShareRowView::ShareRowView(bool isFleet, ShareRowActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    m_dot = new kit::ColorDot(QColor(), 10, this);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    line->addWidget(m_dot);

    auto *text = new QVBoxLayout();
    text->setSpacing(3);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    m_name = kit::plainLabel(QStringLiteral("shareName"), this);
    m_name->setFont(kit::textFont(kit::TextStyle::callout, QFont::Medium));
    titleRow->addWidget(m_name);
    // The FLEET badge is fixed for the row's lifetime because isFleet is known only here. The
    // MANUAL badge is instead toggled on each update.
    if (isFleet) {
        titleRow->addWidget(kit::rowBadge(QStringLiteral("FLEET"), kit::color(kit::SystemColor::purple), this));
    }
    m_manualBadge = kit::rowBadge(QStringLiteral("MANUAL"), kit::color(kit::Foreground::secondary), this);
    titleRow->addWidget(m_manualBadge);
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    // Middle elision keeps both ends of a long address visible.
    m_address = new kit::ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_address->setObjectName(QStringLiteral("shareAddress"));
    kit::styleLabel(m_address, kit::TextStyle::caption, kit::Foreground::secondary);
    text->addWidget(m_address);
    auto *statusRow = new QHBoxLayout();
    statusRow->setSpacing(4);
    m_status = kit::plainLabel(QStringLiteral("shareStatus"), this);
    statusRow->addWidget(m_status);
    m_detail = new kit::ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_detail->setObjectName(QStringLiteral("shareDetail"));
    kit::styleLabel(m_detail, kit::TextStyle::caption, kit::Foreground::secondary);
    // The detail takes the spare width (stretch 1), so the checked time keeps its natural size.
    statusRow->addWidget(m_detail, 1);
    m_checkedTime = kit::plainLabel(QStringLiteral("shareCheckedTime"), this);
    kit::styleLabel(m_checkedTime, kit::TextStyle::caption, kit::Foreground::tertiary);
    statusRow->addWidget(m_checkedTime);
    statusRow->addStretch(1);
    text->addLayout(statusRow);
    line->addLayout(text, 1);

    m_setPassword = new QPushButton(kit::symbolIcon(QStringLiteral("key.fill")), QStringLiteral("Set Password"), this);
    m_setPassword->setObjectName(QStringLiteral("setPasswordButton"));
    m_setPassword->setAccessibleName(QStringLiteral("Set Password"));
    m_setPassword->setToolTip(QStringLiteral("This fleet share needs its password entered once on this computer"));
    line->addWidget(m_setPassword);
    m_mountBusy = new kit::BusyIndicator(14, this);
    m_mountBusy->setObjectName(QStringLiteral("mountBusy"));
    m_mountBusy->setAccessibleName(QStringLiteral("Mounting"));
    line->addWidget(m_mountBusy);
    m_mountNow = kit::actionButton(QStringLiteral("Mount Now"), QStringLiteral("mountNowButton"), this);
    m_mountNow->setToolTip(QStringLiteral("Try to connect this share immediately"));
    line->addWidget(m_mountNow);
    // The open button's accessible name and tooltip are left empty here because they depend on the
    // share; showShare() fills them in.
    m_open = kit::iconButton(QStringLiteral("folder"), QStringLiteral("openButton"), QString(), QString(), this);
    line->addWidget(m_open);
    m_edit = kit::iconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("editButton"), QString(),
                             QStringLiteral("Edit share"), this);
    line->addWidget(m_edit);

    // The lambdas read m_share at the moment of the click. A row updated by a later check
    // therefore passes its new copy, not the share it was built with.
    connect(m_setPassword, &QPushButton::clicked, this, [this] { m_actions.setPassword(m_share); });
    connect(m_mountNow, &QPushButton::clicked, this, [this] { m_actions.mountNow(m_share); });
    connect(m_open, &QToolButton::clicked, this, [this] { m_actions.open(m_share); });
    connect(m_edit, &QToolButton::clicked, this, [this] { m_actions.edit(m_share); });
    // Right-clicks raise customContextMenuRequested with a point in row coordinates, which is
    // mapped to global coordinates for the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_actions.menu(this, m_share, mapToGlobal(at)); });
}

void ShareRowView::showShare(const MonitoredShare &share, const shares::ShareRow &row)
{
    m_share = share;
    setAccessibleName(row.displayName);
    const QColor statusColor = shares::toneColor(row.status.tone);
    m_dot->setColor(statusColor);
    // The dot's accessible name is the status text, since its colour alone means nothing to a
    // screen reader.
    m_dot->setAccessibleName(row.status.text);
    m_name->setText(row.displayName);
    m_manualBadge->setVisible(row.manualBadge);
    m_address->setFullText(row.address);
    m_status->setText(row.status.text);
    m_status->setAccessibleName(row.status.text);
    kit::styleLabel(m_status, kit::TextStyle::caption, statusColor);
    m_detail->setFullText(row.detail);
    // Empty detail and checked-time labels are hidden so they take no space or spacing in the
    // status row.
    m_detail->setVisible(!row.detail.isEmpty());
    m_checkedTime->setText(row.checkedTime);
    m_checkedTime->setVisible(!row.checkedTime.isEmpty());

    m_setPassword->setVisible(row.setPassword);
    // Mount Now and the busy indicator take turns: during a mount the indicator shows in place of
    // the button. Neither shows when row.mountNow is false.
    m_mountBusy->setVisible(row.mountNow && row.mounting);
    m_mountNow->setEnabled(!row.mounting);
    m_mountNow->setVisible(row.mountNow && !row.mounting);
    m_open->setVisible(row.openFolder);
    // Open stays visible but disabled while a mount is in progress.
    m_open->setEnabled(!row.mounting);
    m_open->setAccessibleName(row.openAccessibleName);
    m_open->setToolTip(row.openToolTip);
    m_edit->setVisible(row.edit);
    // row.edit and row.editEnabled are separate, so Edit can keep its place in the row while being
    // unavailable.
    m_edit->setEnabled(row.editEnabled);
    m_edit->setAccessibleName(row.editAccessibleName);
}

} // namespace vigilex
