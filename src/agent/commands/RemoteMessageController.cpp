/*
 * Keeps at most one administrator message active, stored in the settings while active and shown in
 * the presenter's panel when a presenter is set. present() writes the settings before it changes
 * the active message and panel; close() clears all three; restorePersistedMessage() replays a
 * stored message through present(). The panel callback holds only a QPointer, and a user dismissal
 * is reported through reportDismissal, a task nobody awaits.
 */
#include "agent/commands/RemoteMessageController.h"

#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "fleet/APIError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"

#include <QLocale>

namespace vigilex {

RemoteMessageController::RemoteMessageController(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context)
{
}

RemoteMessageController::~RemoteMessageController() = default;

void RemoteMessageController::setPresenter(RemoteMessagePresenter *presenter)
{
    // The same presenter again keeps the panel; a new one hides the old panel and marks none
    // shown, without showing the active message on the new presenter.
    if (m_presenter == presenter) {
        return;
    }
    if (m_presenter && m_hasPanel) {
        m_presenter->hidePanel();
    }
    m_presenter = presenter;
    setHasPanel(false);
}

QString RemoteMessageController::dateText(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    // A default-built QLocale, so the text follows the application's default locale.
    const QLocale locale;
    // The neutral locale's short time carries seconds and a 24-hour clock; it gets the plain English form.
    const QString time =
        locale.language() == QLocale::C ? QStringLiteral("h:mm AP") : locale.timeFormat(QLocale::ShortFormat);
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), time);
}

void RemoteMessageController::present(const RemoteMessage &message)
{
    // Persisted before it is shown, so a restart in between still brings it back.
    m_context.settings->setActiveRemoteMessage(message);
    setActiveMessage(message);
    if (m_presenter) {
        QPointer<RemoteMessageController> self(this);
        m_presenter->showPanel(message, [self] {
            if (self) {
                self->handleUserDismiss();
            }
        });
        setHasPanel(true);
    }
    logInfo(QStringLiteral("Displaying admin message (%1)")
                .arg(message.dismissable ? QStringLiteral("dismissable") : QStringLiteral("locked")),
            logcat::fleet);
}

void RemoteMessageController::close()
{
    m_context.settings->setActiveRemoteMessage(std::nullopt);
    setActiveMessage(std::nullopt);
    // hidePanel is called only when a panel is believed shown and a presenter is still set.
    if (m_hasPanel && m_presenter) {
        m_presenter->hidePanel();
    }
    setHasPanel(false);
}

void RemoteMessageController::restorePersistedMessage()
{
    // An active message wins over the stored one, so a second call presents nothing again.
    if (m_activeMessage) {
        return;
    }
    const std::optional<RemoteMessage> persisted = m_context.settings->activeRemoteMessage();
    if (!persisted) {
        return;
    }
    present(*persisted);
}

void RemoteMessageController::handleUserDismiss()
{
    // Locked messages ignore the Dismiss callback; only close() or a new present() replaces them.
    if (!m_activeMessage || !m_activeMessage->dismissable) {
        return;
    }
    // Copied before close() resets m_activeMessage, since the report needs its command id.
    const RemoteMessage message = *m_activeMessage;
    close();
    logInfo(QStringLiteral("Admin message dismissed at the machine"), logcat::fleet);
    reportDismissal(message);
}

QCoro::Task<> RemoteMessageController::reportDismissal(RemoteMessage message)
{
    // Everything the report needs is taken before the wait: the controller may be gone after it.
    FleetAPIClient *fleet = m_context.fleet;
    const QString text = QStringLiteral("Dismissed on the machine at ") + dateText(m_context.clock->now());
    try {
        co_await fleet->reportCommandResult(message.commandId, true, text);
    } catch (const APIError &error) {
        logError(QStringLiteral("Message dismissal report failed: ") + error.description(), logcat::fleet);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Message dismissal report failed: ") + QString::fromUtf8(error.what()), logcat::fleet);
    }
}

void RemoteMessageController::setActiveMessage(std::optional<RemoteMessage> message)
{
    // Emits only on a real change, using optional equality, so presenting an equal message again
    // signals nothing.
    if (m_activeMessage == message) {
        return;
    }
    m_activeMessage = std::move(message);
    Q_EMIT activeMessageChanged();
}

void RemoteMessageController::setHasPanel(bool shown)
{
    if (m_hasPanel == shown) {
        return;
    }
    m_hasPanel = shown;
    Q_EMIT panelChanged(shown);
}

} // namespace vigilex
