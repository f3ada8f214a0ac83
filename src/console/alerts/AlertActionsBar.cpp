/*
 * Builds a row of alert action controls: acknowledge, a handled-by label, two restart buttons and
 * a mute menu button. Every control starts hidden and is exposed as a public member, so the row's
 * owner wires it up and shows only those that apply. Object names are prefix plus a fixed suffix,
 * so several bars can be told apart.
 */
#include "console/alerts/AlertActionsBar.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace vigilex::alerts {

// Shared push-button style: the kit action button with a symbol icon and the caption2 font.
QPushButton *AlertActionsBar::button(const QString &title, const QString &symbol, const QString &objectName,
                                     QWidget *parent)
{
    QPushButton *button = kit::actionButton(title, objectName, parent);
    button->setIcon(kit::symbolIcon(symbol));
    button->setFont(kit::textFont(kit::TextStyle::caption2));
    return button;
}

AlertActionsBar::AlertActionsBar(const QString &prefix, QWidget *parent) : QWidget(parent)
{
    setObjectName(prefix + QStringLiteral("Actions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 8);
    row->setSpacing(8);
    acknowledgeButton = button(QStringLiteral("Acknowledge"), QStringLiteral("hand.raised"),
                               prefix + QStringLiteral("Acknowledge"), this);
    handledLabel = new QLabel(this);
    handledLabel->setObjectName(prefix + QStringLiteral("HandledBy"));
    // Plain text, so a handler's name is shown literally and never read as rich text.
    handledLabel->setTextFormat(Qt::PlainText);
    kit::styleLabel(handledLabel, kit::TextStyle::caption2, kit::color(kit::SystemColor::green));
    restartButton = button(QStringLiteral("Restart App"), QStringLiteral("arrow.clockwise"),
                           prefix + QStringLiteral("RestartApp"), this);
    // Same title and icon as restartButton, but with its own object name, so the two can be shown
    // and wired apart.
    secondRestartButton = button(QStringLiteral("Restart App"), QStringLiteral("arrow.clockwise"),
                                 prefix + QStringLiteral("RestartAppFromMessage"), this);
    muteButton = new QToolButton(this);
    muteButton->setObjectName(prefix + QStringLiteral("Mute"));
    muteButton->setText(QStringLiteral("Mute"));
    muteButton->setAccessibleName(QStringLiteral("Mute"));
    muteButton->setIcon(kit::symbolIcon(QStringLiteral("bell.slash")));
    muteButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // InstantPopup makes a click open any menu set on the button at once, with no separate default
    // action.
    muteButton->setPopupMode(QToolButton::InstantPopup);
    muteButton->setAutoRaise(true);
    muteButton->setFont(kit::textFont(kit::TextStyle::caption2));
    for (QWidget *widget : {static_cast<QWidget *>(acknowledgeButton), static_cast<QWidget *>(handledLabel),
                            static_cast<QWidget *>(restartButton), static_cast<QWidget *>(secondRestartButton),
                            static_cast<QWidget *>(muteButton)}) {
        row->addWidget(widget);
        // Hidden widgets take no room in the row, so whichever controls are shown close up from
        // the left.
        widget->hide();
    }
    // The trailing stretch keeps the visible controls packed to the left as the bar widens.
    row->addStretch(1);
}

} // namespace vigilex::alerts
