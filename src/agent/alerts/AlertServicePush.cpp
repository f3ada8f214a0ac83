// The push-token chain: notification permission -> device token -> registration with the fleet server.
#include "agent/alerts/AlertService.h"

#include "core/AppLog.h"
#include "core/FleetSettingsStore.h"
#include "fleet/APIError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/PushSource.h"

#include <exception>

namespace vigilex {

// Only a granted permission starts the chain. A denial changes nothing.
void AlertService::handleNotificationAuthorization(bool granted)
{
    if (!granted) {
        return;
    }
    // The task is started without being awaited. The guarded pointer lets it notice that the
    // service was destroyed before it resumes.
    askForPushToken(QPointer<AlertService>(this));
}

QCoro::Task<> AlertService::askForPushToken(QPointer<AlertService> self)
{
    // Yields so the token request is made after the authorization handler has returned. The self
    // check covers destruction during that turn.
    co_await nextTurn();
    if (!self) {
        co_return;
    }
    // The token arrives through the push source's didRegister, which the application hands back here
    // (setCachedPushToken, then registerPushToken).
    if (PushSource *push = self->m_context.platform.push) {
        // Without a push source, nothing is requested.
        push->registerForRemoteNotifications();
    }
}

void AlertService::registerPushToken()
{
    // Needs both pairing and a cached token. Nothing here retries, so it must be called again once
    // both hold.
    if (!api().isPaired() || !m_cachedPushToken) {
        return;
    }
    const UserDefaults &defaults = m_context.defaults();
    std::optional<QString> photographer = defaults.stringValue(FleetSettingsStore::photographerKey);
    std::optional<QString> eventcode = defaults.stringValue(FleetSettingsStore::eventCodeKey);
    // The scope falls back to "photographer" when none is stored. Photographer and event code stay
    // optional and are passed as they are.
    QString scope = defaults.stringValue(FleetSettingsStore::alertScopeKey).value_or(QStringLiteral("photographer"));
    sendPushToken(QPointer<AlertService>(this), *m_cachedPushToken, std::move(photographer), std::move(eventcode),
                  std::move(scope));
}

QCoro::Task<> AlertService::sendPushToken(QPointer<AlertService> self, QString token,
                                          std::optional<QString> photographer, std::optional<QString> eventcode,
                                          QString alertScope)
{
    // Its own task, begun once the caller has returned.
    co_await nextTurn();
    if (!self) {
        co_return;
    }
    // Read after the yield, so it reflects the setting when the request is sent, not when
    // registerPushToken ran.
    const bool agentMode = self->settings().agentMode();
    FleetAPIClient &api = self->api(); // outlives every service
    std::optional<QString> failure;
    try {
        co_await api.registerPushToken(self->serial(), token, agentMode, photographer, eventcode, alertScope);
    } catch (const APIError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // self is checked again after the await because the service can be destroyed while the request
    // runs. A failure is logged even then.
    if (!failure) {
        if (self) {
            self->setPushTokenRegistered(true);
        }
        co_return;
    }
    if (self) {
        self->setPushTokenRegistered(false);
    }
    logError(QStringLiteral("Push token registration failed: ") + *failure, QStringLiteral("alerts"));
}

} // namespace vigilex
