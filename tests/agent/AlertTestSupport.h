#pragma once

#include "AgentTestSupport.h"
#include "support/QtPrinters.h"

#include "agent/alerts/AlertService.h"
#include "core/FleetSettingsStore.h"
#include "support/AgentHarness.h"
#include "support/Async.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUuid>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vigilex::test {

constexpr qint64 kGiB = 1073741824;

// A reading whose disk is `fraction` used of 500 GiB; nothing else raises anything.
inline TelemetryReading diskReading(double fraction)
{
    TelemetryReading reading;
    reading.diskTotal = 500 * kGiB;
    reading.diskUsed = std::llround(static_cast<double>(reading.diskTotal) * fraction);
    reading.diskFree = reading.diskTotal - reading.diskUsed;
    return reading;
}

// A reading whose RAM is `fraction` used of 16 GiB.
inline TelemetryReading memoryReading(double fraction)
{
    TelemetryReading reading;
    reading.ramTotal = 16 * kGiB;
    reading.ramUsed = static_cast<quint64>(std::llround(static_cast<double>(reading.ramTotal) * fraction));
    return reading;
}

inline VigilexAlert networkAlert(const QString &title)
{
    VigilexAlert alert;
    alert.timestamp = QDateTime::currentDateTimeUtc();
    alert.severity = VigilexAlert::Severity::warning;
    alert.category = VigilexAlert::Category::network;
    alert.title = title;
    alert.message = QStringLiteral("The share is not reachable");
    alert.serial = QStringLiteral("TEST-SERIAL-0001");
    return alert;
}

inline RosterMachine rosterMachine(const QString &serial, const QString &name, std::optional<QDateTime> lastCheckIn,
                                   std::optional<QString> locationCode = std::nullopt)
{
    return RosterMachine{serial, name, std::move(lastCheckIn), std::nullopt, std::move(locationCode), std::nullopt};
}

// An agent with an alert service, over the dev fleet server on loopback (no key needed unless a test asks
// for it) and virtual time; captured log lines.
class AlertTest : public AgentTest
{
protected:
    void SetUp() override
    {
        server.setRequireAuth(false);
        ASSERT_GT(server.start(), 0);
        agent = std::make_unique<TestAgent>(home.path(), server.baseUrl());
        service = std::make_unique<AlertService>(agent->context);
    }

    void TearDown() override
    {
        service.reset();
        if (!m_account.isEmpty()) {
            agent->secrets.deleteSecret(m_account);
        }
        agent.reset();
        server.stop();
    }

    // Pairs the agent with the server under an account of its own.
    void pair()
    {
        m_account = QStringLiteral("alerts-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        agent->defaults.set(FleetSettingsStore::photographerKey, m_account);
        const auto issued = server.issueSecret(m_account);
        ASSERT_TRUE(agent->secrets.saveSecret(issued.secret, issued.id, issued.preview, m_account));
        ASSERT_TRUE(agent->fleet.isPaired());
    }
    const QString &account() const { return m_account; }

    int alertPosts() const { return server.count(QStringLiteral("POST"), QStringLiteral("device_alert")); }
    // Waits until the server has received `count` alert reports; false when it did not in time.
    bool waitForAlertPosts(int count) const
    {
        return waitUntil([&] { return alertPosts() >= count; });
    }
    // Lets the reports under way finish: their tasks begin and every request of the fleet client has its
    // answer. Call it before moving the virtual clock on, which would otherwise time requests out.
    void settle()
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return agent->fleet.findChildren<QNetworkReply *>().isEmpty(); }));
    }
    // The alert reports the server received once every report under way has finished.
    int settledAlertPosts()
    {
        settle();
        return alertPosts();
    }
    // The alert reports the server received, in order.
    std::vector<QJsonObject> alertBodies() const
    {
        std::vector<QJsonObject> bodies;
        for (const auto &request : server.received()) {
            if (request.path == QStringLiteral("/api/device_alert") && request.method == QStringLiteral("POST")) {
                bodies.push_back(QJsonDocument::fromJson(request.body).object());
            }
        }
        return bodies;
    }

    FakeClock &clock() { return agent->clock; }
    std::vector<LocalNotification> &notifications() { return agent->notifications.notifications; }

    devserver::FleetDevServer server;
    std::unique_ptr<TestAgent> agent;
    std::unique_ptr<AlertService> service;
    LogCapture log;

private:
    QString m_account;
};

} // namespace vigilex::test
