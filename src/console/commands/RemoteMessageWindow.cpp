/*
 * Puts one message card in a floating window and lets the user drag the window with a left-button
 * press that reaches it. The constructor puts the card in a zero-margin layout that sizes the
 * window to the card. The three mouse handlers share m_dragging and m_dragOffset: a press records
 * where the grab happened relative to the frame, a move follows the cursor while the left button
 * is held, and a release ends the drag. Every close request is ignored.
 */
#include "console/commands/RemoteMessageWindow.h"

#include "console/commands/RemoteMessageView.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vigilex {

Qt::WindowFlags RemoteMessageWindow::flags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}

RemoteMessageWindow::RemoteMessageWindow(const RemoteMessage &message, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent, flags())
{
    setObjectName(QStringLiteral("RemoteMessageWindow"));
    setWindowTitle(QStringLiteral("Message from your administrator"));
    // Shown without taking the focus from whatever the user is doing; kept (not deleted) when closed.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new RemoteMessageView(message, std::move(onDismiss), this);
    layout->addWidget(m_card);
    // SetFixedSize gives the window the card's size hint and keeps it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RemoteMessageWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Example: a press at global (500, 300) on a frame whose top-left is (400, 250) stores
        // (100, 50). A move to (520, 310) then moves the window to (420, 260), so the grab point
        // stays under the cursor. The frame geometry is used because move() places the frame.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RemoteMessageWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Checking the held buttons means a move without the left button never drags, even if
    // m_dragging was left set.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void RemoteMessageWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared on the release of any button.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void RemoteMessageWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open and shown.
    event->ignore();
}

} // namespace vigilex
