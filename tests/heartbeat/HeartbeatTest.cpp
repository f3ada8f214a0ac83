#include "heartbeat/Heartbeat.h"
#include "VirtualClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <stdexcept>

namespace morvane {
namespace {

using test::VirtualClock;

class HeartbeatTest : public ::testing::Test
{
protected:
    Heartbeat *make(std::function<int()> status)
    {
        HeartbeatConfig config{QStringLiteral("vigilex"),
                               QStringLiteral("2.1"),
                               QStringLiteral("https://fleet.example/api/heartbeat"),
                               900,
                               120,
                               15};
        auto *heartbeat = new Heartbeat(
            config,
            [this, status](QNetworkRequest request, QByteArray body) -> QCoro::Task<HeartbeatResponse> {
                requests.push_back(request);
                bodies.push_back(body);
                const int code = status();
                if (code < 0) {
                    throw std::runtime_error("The network connection was lost.");
                }
                co_return HeartbeatResponse{code, {}};
            },
            [this] { return clock.now(); },
            [this](std::chrono::milliseconds d, QPointer<HeartbeatStopFlag> stop) {
                return clock.sleep(d, std::move(stop));
            });
        heartbeat->setLogger([this](const QString &level, const QString &message) {
            log.push_back(level + QStringLiteral(": ") + message);
        });
        owned.reset(heartbeat);
        return heartbeat;
    }

    static HeartbeatPayload payload()
    {
        return {QStringLiteral("ABCD1234"),
                QStringLiteral("SER1"),
                QStringLiteral("vigilex"),
                QStringLiteral("2.1"),
                {{QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("agentMode"), true}}};
    }

    VirtualClock clock;
    std::vector<QNetworkRequest> requests;
    std::vector<QByteArray> bodies;
    QStringList log;
    std::unique_ptr<Heartbeat> owned;
};

TEST_F(HeartbeatTest, BeatsAtOnceThenAfterTheIntervalOrTheRecoveryInterval)
{
    int status = 200;
    Heartbeat *heartbeat = make([&status] { return status; });
    EXPECT_FALSE(heartbeat->isRunning());
    EXPECT_FALSE(heartbeat->lastSuccessAt());

    heartbeat->start(payload);
    EXPECT_TRUE(heartbeat->isRunning());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url(), QUrl(QStringLiteral("https://fleet.example/api/heartbeat")));
    EXPECT_EQ(requests[0].header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(bodies[0]).object();
    EXPECT_EQ(body.keys(), (QStringList{"app", "eventcode", "serial", "state", "version"}));
    EXPECT_EQ(body.value(QStringLiteral("state")).toObject().value(QStringLiteral("agentMode")), QJsonValue(true));
    const QDateTime firstSuccess = clock.now();
    EXPECT_EQ(heartbeat->lastSuccessAt(), firstSuccess);
    EXPECT_EQ(log.first(), QStringLiteral("info: Heartbeat started (interval: 900s, recovery: 120s, app: vigilex)"));
    EXPECT_EQ(log.last(), QStringLiteral("info: HEARTBEAT OK HTTP 200"));

    status = 500;
    clock.advance(std::chrono::seconds(900));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(heartbeat->lastSuccessAt(), firstSuccess);
    EXPECT_EQ(log.last(), QStringLiteral("error: HEARTBEAT HTTP 500"));

    status = -1;
    clock.advance(std::chrono::seconds(120));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(log.last(), QStringLiteral("error: HEARTBEAT failed: The network connection was lost."));

    status = 204;
    clock.advance(std::chrono::seconds(120));
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(heartbeat->lastSuccessAt(), clock.now());

    heartbeat->stop();
    EXPECT_FALSE(heartbeat->isRunning());
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(requests.size(), 4u);
    // The last success survives a stop.
    EXPECT_TRUE(heartbeat->lastSuccessAt());
}

TEST_F(HeartbeatTest, StartingTwiceLeavesOneLoop)
{
    Heartbeat *heartbeat = make([] { return 200; });
    heartbeat->start(payload);
    heartbeat->start(payload);
    EXPECT_EQ(requests.size(), 2u);
    clock.advance(std::chrono::seconds(900));
    EXPECT_EQ(requests.size(), 3u);
    heartbeat->stop();
}

TEST_F(HeartbeatTest, ABadEndpointFailsWithoutARequest)
{
    HeartbeatConfig config{QStringLiteral("vigilex"), QStringLiteral("1"), QString(), 900, 120, 15};
    int fetched = 0;
    Heartbeat heartbeat(
        config,
        [&fetched](QNetworkRequest, QByteArray) -> QCoro::Task<HeartbeatResponse> {
            ++fetched;
            co_return HeartbeatResponse{200, {}};
        },
        [this] { return clock.now(); });
    QStringList lines;
    heartbeat.setLogger([&lines](const QString &, const QString &message) { lines.push_back(message); });
    heartbeat.sendNow();
    EXPECT_TRUE(lines.isEmpty()); // no provider yet: nothing sent
    heartbeat.start(payload);
    heartbeat.stop();
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(heartbeat.lastAttemptAt());
    EXPECT_TRUE(lines.contains(QStringLiteral("HEARTBEAT bad endpoint URL: ")));
}

} // namespace
} // namespace morvane
