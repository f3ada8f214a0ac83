#pragma once

#include "records/CommandRecords.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace vigilex {

namespace kit {
class SymbolLabel;
}

// The card of an administrator's message, 420 pixels wide, from top to bottom: the orange
// "exclamationmark.bubble.fill" symbol, the title (or "Message from your administrator"), the message,
// a divider, "Sent <received>", and either the "Dismiss" button (dismissable messages) or the notice
// "Only your administrator can clear this notice." with a lock. Every text from the server is plain text.
class RemoteMessageView : public QFrame
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 420;

    RemoteMessageView(const RemoteMessage &message, std::function<void()> onDismiss, QWidget *parent = nullptr);

    const RemoteMessage &message() const { return m_message; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_text; }
    QLabel *sentLabel() const { return m_sent; }
    // Null for a locked message.
    QPushButton *dismissButton() const { return m_dismiss; }
    // Null for a dismissable message.
    QWidget *lockNotice() const { return m_lockNotice; }

    // The heading: the message's title, or "Message from your administrator" without one.
    static QString heading(const RemoteMessage &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RemoteMessage m_message;
    std::function<void()> m_onDismiss;
    QLabel *m_title;
    QLabel *m_text;
    QLabel *m_sent;
    QPushButton *m_dismiss = nullptr;
    QWidget *m_lockNotice = nullptr;
};

} // namespace vigilex
