/*
 * Builds the small widgets that rows and sections are made of, each created under `parent`. Their
 * object names and accessible names come from the text they show.
 */
#include "console/kit/RowParts.h"

#include "console/kit/CapsuleBadge.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vigilex::kit {

QWidget *rowBadge(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *made = new CapsuleBadge(text, parent);
    // The name follows the text, so "FLEET" gives "badge.FLEET", and two badges with the same text
    // share one name.
    made->setObjectName(QStringLiteral("badge.") + text);
    made->setAccessibleName(text);
    // The fill is the same colour at 15% of its alpha, so text and fill keep one hue.
    made->setColors(colour, withOpacity(colour, 0.15));
    made->setFont(textFont(TextStyle::caption2, QFont::Bold));
    return made;
}

QLabel *sectionHeader(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("section.") + title);
    label->setAccessibleName(title);
    styleLabel(label, TextStyle::headline, Foreground::secondary);
    // 12 px above and 4 below set a header apart from the rows of the section before it, and close
    // to its own rows.
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

QToolButton *iconButton(const QString &symbol, const QString &objectName, const QString &accessibleName,
                        const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setToolTip(toolTip);
    button->setIcon(symbolIcon(symbol));
    // An auto-raised tool button draws no frame until the pointer is over it.
    button->setAutoRaise(true);
    return button;
}

QWidget *activityLine(const QString &time, const QString &message, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("activityRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto *timeLabel = new QLabel(time, row);
    styleLabel(timeLabel, TextStyle::caption, Foreground::tertiary);
    // A monospaced font gives the digits one width, so the times of several lines line up.
    timeLabel->setFont(monospacedFont(TextStyle::caption));
    auto *messageLabel = new QLabel(message, row);
    // Plain text shows any markup in a message as typed, instead of rendering it.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    messageLabel->setObjectName(QStringLiteral("activityMessage"));
    messageLabel->setAccessibleName(message);
    styleLabel(messageLabel, TextStyle::caption, Foreground::secondary);
    line->addWidget(timeLabel, 0, Qt::AlignTop);
    // Stretch 1 gives the message all the width the time leaves. Top alignment keeps the time
    // level with the first line of a wrapped message.
    line->addWidget(messageLabel, 1, Qt::AlignTop);
    return row;
}

} // namespace vigilex::kit
