/*
 * Builds the Remote Commands section: three equal command tiles, a busy indicator and a feedback
 * line with a success or failure mark. The restart and set-time tiles call the page's callbacks
 * when those are set. The deploy tile pops up a menu filled from the payloads model. refresh
 * follows the commands model and the page lock: it enables the tiles through commandTilesEnabled
 * and shows the model's sending state and feedback. rebuildMenu regenerates the menu whenever the
 * payloads model changes.
 */
#include "console/machine/RemoteCommandsSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vigilex::machinepage {

CommandTile::CommandTile(const QString &symbol, const QString &title, const QString &subtitle,
                         const QString &objectName, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(objectName);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setToolTip(subtitle);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // the row's tiles share its height
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    auto *icon = new kit::SymbolLabel(symbol, kit::color(kit::SystemColor::blue), 20, this);
    // The icon and labels pass mouse events through, so a press anywhere on the tile reaches the
    // button and the hover and pressed painting cover the whole tile.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    auto *titleLabel = sectionLabel(QStringLiteral("tileTitle"), this);
    setLabelText(titleLabel, title);
    titleLabel->setFont(kit::textFont(kit::TextStyle::body, QFont::Medium));
    titleLabel->setWordWrap(true);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(titleLabel);
    auto *subtitleLabel = sectionLabel(QStringLiteral("tileSubtitle"), this);
    setLabelText(subtitleLabel, subtitle);
    subtitleLabel->setWordWrap(true);
    kit::styleLabel(subtitleLabel, kit::TextStyle::caption, kit::Foreground::secondary);
    subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(subtitleLabel);
    row->addLayout(column, 1);
}

// Size hints come from the child layout, because the tile never sets QToolButton's own text or
// icon. The tile therefore sizes to its icon and wrapped labels.
QSize CommandTile::sizeHint() const
{
    return layout()->sizeHint();
}

QSize CommandTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void CommandTile::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel antialiased border inside the widget rect, so its
    // outer edge is not clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor fill = kit::color(kit::Foreground::quaternary);
    // The fill uses the quaternary foreground at opacity 0.6 while pressed, 0.45 when hovered and
    // enabled, and 0.3 otherwise. Pressed wins over hover.
    painter.fillPath(path, kit::withOpacity(fill, isDown() ? 0.6 : (underMouse() && isEnabled() ? 0.45 : 0.3)));
    painter.setPen(QPen(kit::withOpacity(fill, 0.6), 1));
    painter.drawPath(path);
    // A disabled tile gets a 40% wash of the base colour over its fill and border, which dims it.
    if (!isEnabled()) {
        painter.fillPath(path, kit::withOpacity(palette().color(QPalette::Base), 0.4));
    }
}

RemoteCommandsSection::RemoteCommandsSection(MachineDetailModel &model, Callbacks callbacks, QWidget *parent)
    : QFrame(parent), m_model(model), m_payloads(model.payloadsModel()), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("section.remoteCommands"));
    setAccessibleName(QStringLiteral("Remote Commands"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Remote Commands"), QString(), this);
    header->addStretch(1);
    column->addLayout(header);

    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    auto *restart = new CommandTile(QStringLiteral("restart.circle"), QStringLiteral("Restart Computer"),
                                    QStringLiteral("Sends a restart command to this machine"),
                                    QStringLiteral("restartComputerButton"), this);
    connect(restart, &QToolButton::clicked, this, [this] {
        // An unset callback makes the tile do nothing when clicked.
        if (m_callbacks.confirmRestart) {
            m_callbacks.confirmRestart();
        }
    });
    auto *deploy = new CommandTile(QStringLiteral("shippingbox"), QStringLiteral("Deploy Config Payload"),
                                   QStringLiteral("Replace a settings folder and relaunch its apps"),
                                   QStringLiteral("deployPayloadButton"), this);
    // The menu opens below the tile without a nested event loop.
    m_menu = new QMenu(deploy);
    m_menu->setObjectName(QStringLiteral("payloadMenu"));
    m_menu->setAccessibleName(QStringLiteral("Deploy Config Payload"));
    // The menu's top-left corner is placed at the tile's bottom-left corner, mapped to screen
    // coordinates.
    connect(deploy, &QToolButton::clicked, this,
            [this, deploy] { m_menu->popup(deploy->mapToGlobal(QPoint(0, deploy->height()))); });
    auto *later =
        new CommandTile(QStringLiteral("calendar.badge.clock"), QStringLiteral("Restart at a Set Time"),
                        QStringLiteral("Pick when this machine reboots"), QStringLiteral("restartLaterButton"), this);
    connect(later, &QToolButton::clicked, this, [this] {
        if (m_callbacks.scheduleRestart) {
            m_callbacks.scheduleRestart();
        }
    });
    // m_tiles holds the three tiles in row order so refresh can enable or disable them together.
    // Stretch 1 gives each an equal share of the row width.
    m_tiles = {restart, deploy, later};
    for (QToolButton *tile : std::as_const(m_tiles)) {
        row->addWidget(tile, 1);
    }
    m_sending = new kit::BusyIndicator(16, this);
    m_sending->setObjectName(QStringLiteral("sendingCommand"));
    m_sending->setAccessibleName(QStringLiteral("Sending command"));
    row->addWidget(m_sending);
    column->addLayout(row);

    auto *feedbackRow = new QHBoxLayout();
    feedbackRow->setSpacing(6);
    m_mark = new kit::SymbolLabel(QString(), QColor(), 12, this);
    m_mark->setObjectName(QStringLiteral("commandFeedbackMark"));
    feedbackRow->addWidget(m_mark);
    m_feedback = sectionLabel(QStringLiteral("commandFeedback"), this);
    m_feedback->setWordWrap(true);
    kit::styleLabel(m_feedback, kit::TextStyle::caption, kit::Foreground::secondary);
    feedbackRow->addWidget(m_feedback, 1);
    column->addLayout(feedbackRow);

    // Tiles and feedback follow the commands model and the lock, while the menu follows only the
    // payloads model. Both are run once here so the initial state is shown.
    connect(&m_model.commands(), &MachineCommandsModel::changed, this, &RemoteCommandsSection::refresh);
    connect(&m_model, &MachineDetailModel::lockChanged, this, &RemoteCommandsSection::refresh);
    connect(&m_payloads, &MachinePayloadsModel::changed, this, &RemoteCommandsSection::rebuildMenu);
    refresh();
    rebuildMenu();
}

void RemoteCommandsSection::refresh()
{
    const bool enabled = commandTilesEnabled(m_model);
    for (QToolButton *tile : std::as_const(m_tiles)) {
        tile->setEnabled(enabled);
    }
    const MachineCommandsModel &commands = m_model.commands();
    m_sending->setVisible(commands.isSendingCommand());
    const std::optional<QString> &feedback = commands.commandFeedback();
    // With no feedback, the label and the mark are both hidden. Their last text and symbol stay
    // set but unseen until the next feedback replaces them.
    m_feedback->setVisible(feedback.has_value());
    m_mark->setVisible(feedback.has_value());
    if (feedback) {
        setLabelText(m_feedback, *feedback);
        const bool failed = commands.commandFeedbackFailed();
        // A failure shows a red warning triangle named "Failed". Anything else shows a green check
        // named "Succeeded".
        m_mark->setSymbolAndColor(failed ? QStringLiteral("exclamationmark.triangle")
                                         : QStringLiteral("checkmark.circle"),
                                  kit::color(failed ? kit::SystemColor::red : kit::SystemColor::green));
        m_mark->setAccessibleName(failed ? QStringLiteral("Failed") : QStringLiteral("Succeeded"));
    }
}

void RemoteCommandsSection::rebuildMenu()
{
    // Clearing first keeps entries from piling up across rebuilds.
    m_menu->clear();
    // A local copy of the list is passed to payloadMenu, so each entry's payloadIndex indexes
    // exactly this vector.
    const std::vector<RemotePayload> payloads = m_payloads.availablePayloads();
    // Menu actions check this QPointer, so triggering one after the payloads model is gone does
    // nothing.
    QPointer<MachinePayloadsModel> model(&m_payloads);
    for (const PayloadMenuEntry &entry : machinepage::payloadMenu(payloads, m_payloads.payloadsUnavailable())) {
        switch (entry.kind) {
        case PayloadMenuEntry::Kind::divider:
            m_menu->addSeparator();
            break;
        case PayloadMenuEntry::Kind::placeholder:
            // A placeholder is shown as disabled text only, so it can never be triggered.
            m_menu->addAction(entry.text)->setEnabled(false);
            break;
        case PayloadMenuEntry::Kind::deploy: {
            // Each deploy action captures its own payload copy, which stays valid after the local
            // vector goes out of scope.
            const RemotePayload payload = payloads[static_cast<size_t>(entry.payloadIndex)];
            connect(m_menu->addAction(kit::symbolIcon(entry.symbol), entry.text), &QAction::triggered, this,
                    [model, payload] {
                        if (model) {
                            model->queuePayloadDeploy(payload);
                        }
                    });
            break;
        }
        case PayloadMenuEntry::Kind::restore: {
            // The restore target path is copied into the action's lambda for the same reason.
            const QString target = entry.targetPath;
            connect(m_menu->addAction(kit::symbolIcon(entry.symbol), entry.text), &QAction::triggered, this,
                    [model, target] {
                        // At once, without a question.
                        if (model) {
                            model->queuePayloadRestore(target);
                        }
                    });
            break;
        }
        }
    }
}

} // namespace vigilex::machinepage
