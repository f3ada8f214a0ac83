#include "AlertTestSupport.h"

#include <QSignalSpy>

namespace vigilex {
namespace {

using test::AlertTest;
using test::runTask;
using test::waitUntil;

class PushTokenTest : public AlertTest
{
protected:
    void SetUp() override
    {
        AlertTest::SetUp();
        server.setRequireAuth(true);
        // What the application does with a delivered token: keep it as hex text and register it.
        QObject::connect(&agent->push, &PushSource::didRegister, service.get(), [this](const QByteArray &token) {
            service->setCachedPushToken(QString::fromLatin1(token.toHex()));
            service->registerPushToken();
        });
    }

    std::optional<QJsonObject> registered() const { return server.pushToken(agent->context.serial); }
};

TEST_F(PushTokenTest, OnlyAllowedNotificationsLeadToATokenRequest)
{
    service->handleNotificationAuthorization(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(agent->push.registrations, 0);

    service->handleNotificationAuthorization(true);
    EXPECT_EQ(agent->push.registrations, 0); // asked on the next turn, not inside the completion
    QCoreApplication::processEvents();
    EXPECT_EQ(agent->push.registrations, 1);
}

TEST_F(PushTokenTest, ATokenDeliveredBeforePairingIsKeptAndRegisteredOnceThisMachineIsPaired)
{
    QSignalSpy tokenChanges(service.get(), &AlertService::cachedPushTokenChanged);
    agent->push.deliverToken(QByteArray::fromHex("00ff0a"));
    EXPECT_EQ(service->cachedPushToken(), QStringLiteral("00ff0a"));
    agent->push.deliverToken(QByteArray::fromHex("00ff0a"));
    EXPECT_EQ(tokenChanges.count(), 1); // the same token again notifies nobody
    QCoreApplication::processEvents();
    EXPECT_FALSE(service->pushTokenRegistered());
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("push_token")), 0);

    // Paired, without an event code or an alert scope: the scope is "photographer", "eventcode" is left out.
    pair();
    QSignalSpy registeredChanges(service.get(), &AlertService::pushTokenRegisteredChanged);
    service->registerPushToken();
    ASSERT_TRUE(test::waitUntil([&] { return service->pushTokenRegistered(); }));
    EXPECT_EQ(registeredChanges.count(), 1);
    const QJsonObject expected{
        {"serial", agent->context.serial}, {"token", "00ff0a"},        {"is_agent", false}, {"platform", "macos"},
        {"alert_scope", "photographer"},   {"photographer", account()}};
    EXPECT_EQ(registered(), expected);
}

TEST_F(PushTokenTest, AgentModeTheEventCodeAndTheScopeTravelWithTheNextRegistration)
{
    pair();
    agent->defaults.set(FleetSettingsStore::eventCodeKey, QStringLiteral("EV1"));
    agent->defaults.set(FleetSettingsStore::alertScopeKey, QStringLiteral("location"));
    agent->defaults.set(FleetSettingsStore::agentModeKey, true);

    // The whole chain: permission -> token request -> token -> registration.
    service->handleNotificationAuthorization(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(agent->push.registrations, 1);
    agent->push.deliverToken(QByteArray::fromHex("abcdef"));
    ASSERT_TRUE(test::waitUntil([&] { return service->pushTokenRegistered(); }));
    const QJsonObject expected{
        {"serial", agent->context.serial}, {"token", "abcdef"},         {"is_agent", true},  {"platform", "macos"},
        {"alert_scope", "location"},       {"photographer", account()}, {"eventcode", "EV1"}};
    EXPECT_EQ(registered(), expected);
}

TEST_F(PushTokenTest, AFailedRegistrationAfterASuccessfulOneClearsTheFlagAndIsLogged)
{
    pair();
    agent->push.deliverToken(QByteArray::fromHex("0102"));
    ASSERT_TRUE(test::waitUntil([&] { return service->pushTokenRegistered(); }));

    server.scriptResponse(QStringLiteral("POST"), QStringLiteral("push_token"), 500,
                          R"({"error":"Token store unavailable"})");
    service->registerPushToken();
    ASSERT_TRUE(test::waitUntil([&] { return !service->pushTokenRegistered(); }));
    ASSERT_TRUE(test::waitUntil(
        [&] { return log.countStartingWith(QStringLiteral("Push token registration failed: ")) == 1; }));
    EXPECT_EQ(log.lines.back().category, QStringLiteral("alerts"));
    EXPECT_EQ(log.lines.back().level, LogLevel::Error);
    EXPECT_TRUE(log.lines.back().message.contains(QStringLiteral("Token store unavailable")));
    EXPECT_EQ(service->cachedPushToken(), QStringLiteral("0102")); // the token stays
}

} // namespace
} // namespace vigilex
