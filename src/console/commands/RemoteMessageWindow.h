#pragma once

#include "agent/commands/RemoteMessageController.h"

#include <QWidget>

#include <functional>

namespace vigilex {

class RemoteMessageView;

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

} // namespace vigilex
