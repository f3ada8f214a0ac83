#pragma once

#include "agent/commands/RemoteMessageController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vigilex {

class RemoteMessageView;
class WindowState;

// The floating window of an administrator's message: a frameless tool window that never takes the focus,
// stays above other windows and, on X11, on every desktop; centred on the screen, sized by its card, and
// moved by dragging its background. It has no close, minimise or zoom button.
class RemoteMessageWindow : public QWidget
{
    Q_OBJECT
public:
    RemoteMessageWindow(const RemoteMessage &message, std::function<void()> onDismiss, QWidget *parent = nullptr);

    RemoteMessageView *card() const { return m_card; }
    // The window flags it is made with.
    static Qt::WindowFlags flags();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Refuses every close: a message leaves the screen only when it is dismissed or withdrawn, through the
    // panel (which hides the window), never by a window manager's close while the agent believes it shown.
    void closeEvent(QCloseEvent *event) override;

private:
    RemoteMessageView *m_card;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Shows the controller's messages in RemoteMessageWindow: one window at a time, a new message in a new
// window in place of the old one. The window manager is asked through `windowState` to keep the window on
// every desktop and above the others.
class RemoteMessagePanel : public QObject, public RemoteMessagePresenter
{
    Q_OBJECT
public:
    explicit RemoteMessagePanel(WindowState &windowState, QObject *parent = nullptr);
    ~RemoteMessagePanel() override;

    void showPanel(const RemoteMessage &message, std::function<void()> onDismiss) override;
    void hidePanel() override;

    // The window on screen; null when none.
    RemoteMessageWindow *window() const { return m_window; }

private:
    WindowState &m_windowState;
    QPointer<RemoteMessageWindow> m_window;
};

} // namespace vigilex
