#pragma once

#include "agent/AgentContext.h"
#include "records/CommandRecords.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vigilex {

// What puts an administrator's message on the screen: the console's floating panel. The application
// sets one on the controller; without one, messages are kept and reported but not shown.
class RemoteMessagePresenter
{
public:
    virtual ~RemoteMessagePresenter() = default;
    // Shows the message in a new panel, in place of any panel shown; the panel's Dismiss button (shown
    // only for a dismissable message) calls `onDismiss`.
    virtual void showPanel(const RemoteMessage &message, std::function<void()> onDismiss) = 0;
    // Takes the panel off the screen; nothing when none is shown.
    virtual void hidePanel() = 0;
};

// The administrator's message on this machine: shown until cleared (by the command poller's
// "clear_message", or by the user's Dismiss of a dismissable message), kept in the settings
// (FleetSettingsStore::activeRemoteMessageKey) while shown so that it comes back after a restart, and its dismissal
// reported once to the fleet server as the result of the message's command. Main thread only.
//
// The command poller calls present() for "show_message" and, when activeMessage() holds one, close() for
// "clear_message"; restorePersistedMessage() runs when the services start.
class RemoteMessageController : public QObject
{
    Q_OBJECT
public:
    explicit RemoteMessageController(const AgentContext &context, QObject *parent = nullptr);
    ~RemoteMessageController() override;

    // The presenter must outlive the controller or be unset (nullptr) before it goes.
    void setPresenter(RemoteMessagePresenter *presenter);
    RemoteMessagePresenter *presenter() const { return m_presenter; }

    // The message on screen; none when none.
    const std::optional<RemoteMessage> &activeMessage() const { return m_activeMessage; }
    // Whether a panel shows it.
    bool hasPanel() const { return m_hasPanel; }

    // Persists the message first, makes it the active one, shows it in a new panel (replacing any shown
    // message, which is not reported) and logs "Displaying admin message (dismissable|locked)".
    void present(const RemoteMessage &message);
    // Removes the persisted message, clears the active one and takes the panel away. Logs and reports
    // nothing.
    void close();
    // Presents the persisted message, unless a message is active already or none is persisted.
    void restorePersistedMessage();
    // The Dismiss button: for an active dismissable message, close(), log "Admin message dismissed at
    // the machine" and report the dismissal (not awaited). Nothing otherwise.
    void handleUserDismiss();
    // Reports "Dismissed on the machine at <now>" as the successful result of the message's command; a
    // failure is logged ("Message dismissal report failed: <error>") and dropped.
    QCoro::Task<> reportDismissal(RemoteMessage message);

    // A date as the message texts show it: abbreviated date and shortened time in local time
    // ("Mar 2, 2026, 9:05 AM" in an English locale).
    static QString dateText(const QDateTime &date);

Q_SIGNALS:
    void activeMessageChanged();
    void panelChanged(bool shown);

private:
    void setActiveMessage(std::optional<RemoteMessage> message);
    void setHasPanel(bool shown);

    const AgentContext &m_context;
    RemoteMessagePresenter *m_presenter = nullptr;
    std::optional<RemoteMessage> m_activeMessage;
    bool m_hasPanel = false;
};

} // namespace vigilex
