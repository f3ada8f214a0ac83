/*
 * Builds the card that shows one remote message: a symbol, the heading, the message text, a
 * divider and the time the message was received. It ends with either a Dismiss button that calls
 * the given callback or a notice that only the administrator can clear the message. The card
 * paints its own background and a thin edge.
 */
#include "console/commands/RemoteMessageView.h"

#include "console/kit/Widgets.h"

#include "agent/commands/RemoteMessageController.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// Centres a wrapped label of the card.
QLabel *centred(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

QString RemoteMessageView::heading(const RemoteMessage &message)
{
    // A message without a title gets the generic heading.
    return message.title.value_or(QStringLiteral("Message from your administrator"));
}

RemoteMessageView::RemoteMessageView(const RemoteMessage &message, std::function<void()> onDismiss, QWidget *parent)
    : QFrame(parent), m_message(message), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("RemoteMessageView"));
    setAccessibleName(QStringLiteral("Message from your administrator"));
    // The width is fixed, so long text wraps and the card grows only in height.
    setFixedWidth(cardWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);

    auto *symbol = new kit::SymbolLabel(QStringLiteral("exclamationmark.bubble.fill"),
                                        kit::color(kit::SystemColor::orange), 36, this);
    symbol->setObjectName(QStringLiteral("messageSymbol"));
    // The symbol is left unnamed for accessibility, as it only decorates.
    symbol->setAccessibleName(QString());
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    m_title = centred(kit::plainLabel(QStringLiteral("messageTitle"), this), heading(message));
    kit::styleLabel(m_title, kit::TextStyle::title2);
    // The bold font is set after styleLabel, so it is the one that stays.
    m_title->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    layout->addWidget(m_title);

    m_text = centred(kit::plainLabel(QStringLiteral("messageText"), this), message.message);
    kit::styleLabel(m_text, kit::TextStyle::title3);
    // The message can be selected and copied with the mouse, but not edited.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("messageDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // The divider's line takes the secondary text colour at 35 percent opacity.
    kit::setForegroundColor(divider, kit::withOpacity(kit::color(kit::Foreground::secondary), 0.35));
    layout->addWidget(divider);

    // dateText formats the message's receivedAt time, which follows "Sent".
    m_sent = centred(kit::plainLabel(QStringLiteral("messageSent"), this),
                     QStringLiteral("Sent ") + RemoteMessageController::dateText(message.receivedAt));
    kit::styleLabel(m_sent, kit::TextStyle::caption, kit::Foreground::secondary);
    layout->addWidget(m_sent);

    // A message that cannot be dismissed gets no button at all, only the lock notice, so the card
    // offers no way to close it.
    if (message.dismissable) {
        m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
        m_dismiss->setObjectName(QStringLiteral("dismissButton"));
        m_dismiss->setAccessibleName(QStringLiteral("Dismiss this message"));
        m_dismiss->setMinimumWidth(120 + 24);
        m_dismiss->setMinimumHeight(32);
        // Being the default button and bound to Return, it lets the key dismiss the message
        // without a click.
        m_dismiss->setDefault(true);
        m_dismiss->setShortcut(QKeySequence(Qt::Key_Return));
        // The style sheet paints a blue rounded button with white semibold text, whatever the
        // platform style.
        m_dismiss->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                                                " padding: 6px 12px; font-weight: 600; }")
                                     .arg(kit::styleSheetColor(kit::color(kit::SystemColor::blue))));
        connect(m_dismiss, &QPushButton::clicked, this, [this] {
            // An empty callback makes the button do nothing instead of throwing
            // std::bad_function_call.
            if (m_onDismiss) {
                m_onDismiss();
            }
        });
        layout->addWidget(m_dismiss, 0, Qt::AlignHCenter);
    } else {
        m_lockNotice = new QWidget(this);
        m_lockNotice->setObjectName(QStringLiteral("lockNotice"));
        auto *row = new QHBoxLayout(m_lockNotice);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *lock =
            new kit::SymbolLabel(QStringLiteral("lock.fill"), kit::color(kit::Foreground::secondary), 10, m_lockNotice);
        auto *notice = new QLabel(QStringLiteral("Only your administrator can clear this notice."), m_lockNotice);
        notice->setObjectName(QStringLiteral("lockNoticeText"));
        // Plain text, so the notice is never read as rich text.
        notice->setTextFormat(Qt::PlainText);
        kit::styleLabel(notice, kit::TextStyle::caption, kit::Foreground::secondary);
        row->addWidget(lock);
        row->addWidget(notice);
        layout->addWidget(m_lockNotice, 0, Qt::AlignHCenter);
    }
}

void RemoteMessageView::paintEvent(QPaintEvent *)
{
    // The panel has no frame of its own: the card draws a thin edge.
    QPainter painter(this);
    // Fills the card with the palette's window colour first, since this replaces the frame's own
    // painting.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(kit::withOpacity(kit::color(kit::Foreground::secondary), 0.4), 1));
    // Moving each edge half a pixel inward puts the one-pixel line on pixel centres inside the
    // widget, so it is neither blurred nor clipped at the right and bottom.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace vigilex
