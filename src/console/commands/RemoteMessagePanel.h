#pragma once

#include "agent/commands/RemoteMessageController.h"
#include "console/commands/RemoteMessageWindow.h"

#include <QObject>
#include <QPointer>

namespace vigilex {

class WindowState;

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
