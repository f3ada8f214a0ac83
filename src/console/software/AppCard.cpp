/*
 * Shows one app as a fixed-width card with the following parts: icon, names and a Critical tag;
 * installed and available version lines beside an action button; a download or install state line;
 * an orange message; and a backup line with Revert. setData keeps a copy of the Data it is given
 * and sets each part from it through helpers such as installedLine, cardAction and stateLine. The
 * stored copy later serves the two buttons' signals, which report its bundle id, and paintEvent,
 * whose border tone follows the row. The icon is decoded again only when its path changes or
 * nothing is shown yet.
 */
#include "console/software/AppCard.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "platform/AppBundle.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex::software {

namespace {

// The bundle's icon, when its plist names one we can read; null otherwise.
QPixmap bundleIcon(const QString &bundlePath, int size, qreal ratio)
{
    // Takes the first candidate that both reads and decodes, so an empty candidate list, or one
    // where nothing decodes, yields a null pixmap for the caller's fallback.
    for (const QString &candidate : AppBundle::iconFileCandidates(bundlePath)) {
        QImageReader reader(candidate);
        if (!reader.canRead()) {
            continue;
        }
        // The size is asked in device pixels so the decoder scales the image itself. For example,
        // size 36 at ratio 2 decodes to 72 by 72, and setting the ratio back on the pixmap makes
        // it lay out as 36 by 36.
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
    m_name = kit::plainLabel(QStringLiteral("appName"), this);
    m_name->setFont(kit::textFont(kit::TextStyle::body, QFont::Medium));
    m_bundleId = kit::plainLabel(QStringLiteral("appBundleId"), this);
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
    column->addWidget(kit::divider(this));

    auto *versions = new QHBoxLayout;
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_installed = kit::plainLabel(QStringLiteral("installedLine"), this);
    m_installed->setFont(kit::textFont(kit::TextStyle::caption));
    m_available = kit::plainLabel(QStringLiteral("availableLine"), this);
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
    // A 0 to 1000 range lets setData map a progress fraction to tenths of a percent.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    // Starts with no symbol; setData gives it one only for the ready and failed states.
    m_stateSymbol = new kit::SymbolLabel(QString(), QColor(), 10, m_stateRow);
    m_stateBusy = new kit::BusyIndicator(12, m_stateRow);
    m_stateText = kit::plainLabel(QStringLiteral("stateText"), m_stateRow);
    m_stateText->setWordWrap(true);
    m_stateText->setFont(kit::textFont(kit::TextStyle::caption2));
    state->addWidget(m_progress, 1);
    state->addWidget(m_stateSymbol);
    state->addWidget(m_stateBusy);
    state->addWidget(m_stateText, 1);
    column->addWidget(m_stateRow);

    m_message = kit::plainLabel(QStringLiteral("cardMessage"), this);
    m_message->setWordWrap(true);
    kit::styleLabel(m_message, kit::TextStyle::caption2, kit::color(kit::SystemColor::orange));
    column->addWidget(m_message);

    m_backupRow = new QWidget(this);
    m_backupRow->setObjectName(QStringLiteral("backupLine"));
    auto *backup = new QVBoxLayout(m_backupRow);
    backup->setContentsMargins(0, 0, 0, 0);
    backup->addWidget(kit::divider(m_backupRow));
    auto *backupRow = new QHBoxLayout;
    backupRow->setSpacing(6);
    backupRow->addWidget(new kit::SymbolLabel(QStringLiteral("clock.arrow.counterclockwise"),
                                              kit::color(kit::Foreground::secondary), 10, m_backupRow));
    m_backupText = kit::plainLabel(QStringLiteral("backupText"), m_backupRow);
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

    // The lambda reads m_data and m_actionKind at click time, so a click reports the values of the
    // latest setData rather than those current when the connection was made.
    connect(m_action, &QPushButton::clicked, this,
            [this] { Q_EMIT actionRequested(m_data.row.bundleId, m_actionKind); });
    connect(m_revert, &QPushButton::clicked, this, [this] { Q_EMIT revertRequested(m_data.row.bundleId); });
}

void AppCard::setData(const Data &data)
{
    // Kept for the button lambdas and for paintEvent's border tone, which both read it after this
    // call returns.
    m_data = data;
    const AppDisplayInfo &row = data.row;
    setAccessibleName(row.displayName);
    m_name->setText(row.displayName);
    m_bundleId->setText(row.bundleId);
    // A critical flag that is absent counts as not critical, as does a row without an update.
    m_critical->setVisible(row.update && row.update->critical.value_or(false));
    m_installed->setText(installedLine(row));
    m_installed->setAccessibleName(installedLine(row));
    // An absent installed version turns the line orange instead of secondary.
    kit::setForegroundColor(m_installed, row.installedVersion ? kit::color(kit::Foreground::secondary)
                                                              : kit::color(kit::SystemColor::orange));
    const auto available = availableLine(row);
    m_available->setText(available.value_or(QString()));
    m_available->setVisible(available.has_value());

    // The action depends on the row and on whether a download state exists; the hidden button
    // still receives its title and enabled state.
    m_actionKind = cardAction(row, data.state.has_value());
    m_action->setVisible(m_actionKind != CardAction::none);
    m_action->setText(actionTitle(m_actionKind));
    m_action->setAccessibleName(actionTitle(m_actionKind));
    m_action->setEnabled(actionEnabled(m_actionKind, data.blockedByPolicy, data.busy));

    // The state row's contents are only rewritten when a state is present, so a hidden row keeps
    // the previous state's values until the next one arrives.
    m_stateRow->setVisible(data.state.has_value());
    if (data.state) {
        const StateLine line = stateLine(*data.state);
        using Kind = UpdateService::DownloadState::Kind;
        // At most one of bar, spinner and symbol shows for a kind; any other kind shows the text
        // alone.
        m_progress->setVisible(line.kind == Kind::downloading);
        // For example, progress 0.4567 becomes 456 of 1000. The value is set even while the bar is
        // hidden.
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
        // A failed text is capped at two lines' height; with a line spacing of 15 pixels that is
        // 30. Other kinds are uncapped.
        m_stateText->setMaximumHeight(line.kind == Kind::failed ? m_stateText->fontMetrics().lineSpacing() * 2
                                                                : QWIDGETSIZE_MAX);
    }
    m_message->setText(data.message);
    m_message->setAccessibleName(data.message);
    // An empty message hides the line rather than leaving blank space.
    m_message->setVisible(!data.message.isEmpty());
    m_backupRow->setVisible(data.backup.has_value());
    if (data.backup) {
        m_backupText->setText(backupLineText(*data.backup));
        m_backupText->setAccessibleName(backupLineText(*data.backup));
    }
    // Revert is disabled while busy even when the backup row is hidden.
    m_revert->setEnabled(!data.busy);

    // The null-pixmap test matters before any icon is set. If the stored path already equals the
    // new one, for example when both are empty, only that test forces a load.
    if (m_loadedIcon != data.iconPath || m_icon->pixmap().isNull()) {
        m_loadedIcon = data.iconPath;
        // An empty path skips the file lookup and goes straight to the app.fill symbol, which is
        // also the fallback when no candidate decodes.
        QPixmap icon = data.iconPath.isEmpty() ? QPixmap() : bundleIcon(data.iconPath, 36, devicePixelRatioF());
        if (icon.isNull()) {
            icon = QPixmap::fromImage(kit::renderSymbol(
                QStringLiteral("app.fill"), kit::color(kit::Foreground::secondary), 36, devicePixelRatioF()));
        }
        m_icon->setPixmap(icon);
    }
    // Asks for a repaint because the border drawn in paintEvent depends on the row just stored.
    update();
}

void AppCard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel border on pixel rows. The extra pixel at the
    // bottom leaves room for the shadow copy shifted down by 1. For a 250 by 100 card the shape
    // spans y 0.5 to 98.5 and the shadow reaches 99.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), 10, 10);
    // A faint shadow (alpha 10 of 255) that the window-coloured fill then covers, except for the
    // one-pixel sliver below the shape.
    painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 10));
    painter.fillPath(shape, palette().color(QPalette::Window));
    QColor border;
    // The tone comes from the stored row. Critical gets red at half opacity, an available update
    // gets green at 0.4, and any other row gets a faint secondary outline.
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

} // namespace vigilex::software
