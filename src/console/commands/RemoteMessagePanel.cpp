/*
 * Presents remote messages in a top-level window, with at most one open. showPanel first hides the
 * current window, then creates, centres and raises a new one; hidePanel hides the window and
 * schedules its deletion.
 */
#include "console/commands/RemoteMessagePanel.h"

#include "console/commands/RemoteMessageView.h"
#include "platform/WindowState.h"

#include <QGuiApplication>
#include <QScreen>

namespace vigilex {

RemoteMessagePanel::RemoteMessagePanel(WindowState &windowState, QObject *parent)
    : QObject(parent), m_windowState(windowState)
{
}

RemoteMessagePanel::~RemoteMessagePanel()
{
    // The window is created without a parent, so the panel deletes it; the guarded pointer is null
    // if it is already gone.
    delete m_window;
}

void RemoteMessagePanel::showPanel(const RemoteMessage &message, std::function<void()> onDismiss)
{
    hidePanel();
    auto *window = new RemoteMessageWindow(message, std::move(onDismiss));
    m_window = window;
    window->adjustSize();
    // Centres the window on the primary screen's available area; without a primary screen it stays
    // where it was placed.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // winId() creates the native window before it is shown. Keep-above is switched off for it
    // first and switched on once it is visible and raised.
    m_windowState.keepOnAllDesktopsAndAbove(window->winId(), false);
    window->show();
    window->raise();
    m_windowState.keepOnAllDesktopsAndAbove(window->winId(), true);
}

void RemoteMessagePanel::hidePanel()
{
    if (RemoteMessageWindow *window = m_window) {
        // The member is cleared first, so a second call, or one made while this window is going
        // away, finds nothing to hide.
        m_window = nullptr;
        window->hide();
        // deleteLater lets this run from inside the window's own event handling, such as its
        // Dismiss click, without deleting the window under it.
        window->deleteLater();
    }
}

} // namespace vigilex
