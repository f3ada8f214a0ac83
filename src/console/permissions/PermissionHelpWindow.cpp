/*
 * Shows the permission help as a scrollable column of cards, one per section that
 * permissionHelpSections builds from the findings, with a footnote and the Check Again and Close
 * buttons below. The constructor builds this fixed frame once and connects the findings' changed
 * signal to rebuild, so a check started here or anywhere else redraws the cards. setAnchor also
 * rebuilds when the section to put first changes. rebuild replaces every card inside m_content and
 * keeps the drawn sections in m_sections for sections(). The user name is read once at
 * construction and goes both into the section commands and into the commands heading.
 */
#include "console/permissions/PermissionHelpWindow.h"

#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// Help text the reader may select and copy (commands, folder names).
QLabel *selectableLabel(const QString &text, const QString &objectName, kit::TextStyle style, QWidget *parent,
                        kit::Foreground foreground = kit::Foreground::primary)
{
    // Only mouse selection is turned on: the text can be selected and copied, and nothing here
    // makes it editable.
    QLabel *label = kit::textLabel(text, style, foreground, objectName, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Colors a status symbol by its name: the filled checkmark green, the filled cross red, and any
// other name gray.
QColor symbolColor(const QString &symbol)
{
    if (symbol == QLatin1String("checkmark.circle.fill")) {
        return kit::color(kit::SystemColor::green);
    }
    if (symbol == QLatin1String("xmark.circle.fill")) {
        return kit::color(kit::SystemColor::red);
    }
    return kit::color(kit::SystemColor::gray);
}

} // namespace

// The findings are held through a QPointer, so the button and rebuild do nothing once that object
// is gone. Qt::Window makes this a top-level window even when it has a parent.
PermissionHelpWindow::PermissionHelpWindow(SystemPermissions &permissions, const QString &anchor, QWidget *parent)
    : QWidget(parent, Qt::Window), m_permissions(&permissions), m_anchor(anchor), m_userName(currentUserName())
{
    setObjectName(QStringLiteral("PermissionHelpWindow"));
    setWindowTitle(QStringLiteral("QUAV Vigilex — Access"));
    resize(620, 560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("permissionHelpScroll"));
    // The content widget is resized to the scroll area, so the cards take the area's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(scroll);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(12);
    scroll->setWidget(m_content);
    layout->addWidget(scroll, 1);

    // The footnote sits below the scroll area, so it stays in view whatever the scroll position.
    layout->addWidget(selectableLabel(QStringLiteral("Nothing is run for you: an administrator runs these commands. "
                                                     "QUAV Vigilex checks again every 3 seconds for two minutes."),
                                      QStringLiteral("permissionHelpFootnote"), kit::TextStyle::footnote, this,
                                      kit::Foreground::secondary));

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *check = new QPushButton(QStringLiteral("Check Again"), this);
    check->setObjectName(QStringLiteral("checkAgainButton"));
    // Check Again only asks for a new check. The cards change when that check emits changed,
    // through the connection made at the end of the constructor.
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_permissions) {
            m_permissions->check();
        }
    });
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(check);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The connection is made before the first rebuild, so any later change redraws. rebuild is
    // then called once to fill the window from the current findings.
    connect(&permissions, &SystemPermissions::changed, this, &PermissionHelpWindow::rebuild);
    rebuild();
}

void PermissionHelpWindow::setAnchor(const QString &anchor)
{
    // An equal anchor returns early, so every card is not torn down and made again for nothing.
    if (anchor == m_anchor) {
        return;
    }
    m_anchor = anchor;
    rebuild();
}

void PermissionHelpWindow::rebuild()
{
    // The findings object can be destroyed before this window. The QPointer is then null, and the
    // last cards stay as they were.
    if (!m_permissions) {
        return;
    }
    m_sections = permissionHelpSections(*m_permissions, m_anchor, m_userName);
    // Empties the content layout; takeAt(0) returns null once no item is left. Cards go through
    // deleteLater, so they are removed once control is back in the event loop. The item itself is
    // deleted at once, and this includes the stretch added at the end of the previous rebuild,
    // which has no widget.
    while (QLayoutItem *item = m_contentLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    // Makes one card per section, in the model's order, so the anchored section comes first. Each
    // card's object name is its section's anchor.
    for (const PermissionHelpSection &section : m_sections) {
        auto *card = new kit::CardFrame(section.title, m_content);
        card->setObjectName(section.anchor);

        auto *statusRow = new QHBoxLayout();
        statusRow->setSpacing(6);
        auto *symbol = new kit::SymbolLabel(section.symbolName, symbolColor(section.symbolName), 13, card);
        symbol->setObjectName(QStringLiteral("statusSymbol"));
        statusRow->addWidget(symbol);
        statusRow->addWidget(
            selectableLabel(section.status, QStringLiteral("statusText"), kit::TextStyle::headline, card));
        statusRow->addStretch(1);
        card->contentLayout()->addLayout(statusRow);

        card->addWidget(
            selectableLabel(section.explanation, QStringLiteral("explanation"), kit::TextStyle::body, card));
        // The detail is empty before the first check, so the line is left out rather than shown
        // blank.
        if (!section.detail.isEmpty()) {
            card->addWidget(selectableLabel(section.detail, QStringLiteral("detail"), kit::TextStyle::callout, card,
                                            kit::Foreground::secondary));
        }
        if (!section.places.isEmpty()) {
            card->addWidget(selectableLabel(QStringLiteral("No access:"), QStringLiteral("placesHeading"),
                                            kit::TextStyle::headline, card));
            // All refused places go into one label, one per line, so the whole list can be copied
            // as one block.
            card->addWidget(selectableLabel(section.places.join(QLatin1Char('\n')), QStringLiteral("places"),
                                            kit::TextStyle::callout, card));
        }
        if (!section.commands.isEmpty()) {
            // The heading names the account the commands are for, which is the same name that was
            // passed into each command.
            card->addWidget(selectableLabel(
                QStringLiteral("An administrator can give this account (%1) access with:").arg(m_userName),
                QStringLiteral("commandsHeading"), kit::TextStyle::headline, card));
            // The commands go into a read-only editor with a monospaced font and no wrapping. Each
            // command stays on one line and can be selected whole, and a long line scrolls
            // sideways.
            auto *commands = new QPlainTextEdit(card);
            commands->setObjectName(QStringLiteral("commands"));
            commands->setReadOnly(true);
            commands->setPlainText(section.commands.join(QLatin1Char('\n')));
            commands->setFont(kit::monospacedFont(kit::TextStyle::callout));
            commands->setLineWrapMode(QPlainTextEdit::NoWrap);
            // The height is fixed at one line spacing per command plus one spare line, 12 pixels
            // and the horizontal scroll bar's height. For example, 2 commands with a 16-pixel line
            // spacing and a 15-pixel bar give 16*3+12+15 = 75.
            const int lines = static_cast<int>(section.commands.size());
            commands->setFixedHeight(commands->fontMetrics().lineSpacing() * (lines + 1) + 12 +
                                     commands->horizontalScrollBar()->sizeHint().height());
            card->addWidget(commands);
        }
        m_contentLayout->addWidget(card);
    }
    // The trailing stretch keeps the cards at the top when they are shorter than the window. The
    // next rebuild takes it out again.
    m_contentLayout->addStretch(1);
}

} // namespace vigilex
