#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace morvane {

// How one heartbeat sender is configured. Durations are seconds, finite and not negative.
struct HeartbeatConfig
{
    QString appType;
    QString appVersion;
    QString endpoint;
    double interval = 900;
    double recoveryInterval = 120;
    double timeout = 15;

    // The released fleet server's heartbeat endpoint ("/api/heartbeat" on the fleet host). Owners that
    // talk to another fleet server put their own "<REST base>/heartbeat" into `endpoint`.
    static QString defaultEndpoint();
};

// One named status value of a beat: text, whole number or truth value.
using HeartbeatStateValue = std::variant<QString, qint64, bool>;

// The heartbeat body: exactly these five keys on the wire.
struct HeartbeatPayload
{
    QString eventcode;
    QString serial;
    QString app;
    QString version;
    QMap<QString, HeartbeatStateValue> state;

    bool operator==(const HeartbeatPayload &) const = default;
    QByteArray toJson() const;
};

// The reply of one HTTP request: its status (none when the reply was not HTTP) and body.
struct HeartbeatResponse
{
    std::optional<int> httpStatus;
    QByteArray body;
};

// Set once when a heartbeat loop is told to stop; sleeps of that loop end early.
class HeartbeatStopFlag : public QObject
{
    Q_OBJECT
public:
    bool isStopped() const { return m_stopped; }
    void stop();

Q_SIGNALS:
    void stopped();

private:
    bool m_stopped = false;
};

// The heartbeat sender: tells the fleet server at a fixed rhythm that this machine is alive.
//
// start() runs a loop on the calling (main) thread: beat at once, then wait `interval` seconds after a
// success or `recoveryInterval` after a failure, until stop(). `lastSuccessAt` is the clock reading of
// the latest beat answered with a 2xx status. Nothing is persisted.
class Heartbeat : public QObject
{
    Q_OBJECT
public:
    // Performs one POST (request, body); throws std::exception on a transport failure.
    using Fetcher = std::function<QCoro::Task<HeartbeatResponse>(QNetworkRequest request, QByteArray body)>;
    using ClockFunction = std::function<QDateTime()>;
    // Waits `duration`; returns early once `stop` is stopped.
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds duration, QPointer<HeartbeatStopFlag> stop)>;
    using PayloadProvider = std::function<HeartbeatPayload()>;
    // (level "info" or "error", message)
    using Logger = std::function<void(const QString &level, const QString &message)>;

    // A stopped sender with no logger, no provider and no times. Without a sleeper, waits run on timers.
    Heartbeat(HeartbeatConfig config, Fetcher fetcher, ClockFunction clock, Sleeper sleeper = {},
              QObject *parent = nullptr);
    ~Heartbeat() override;

    const HeartbeatConfig &config() const { return m_config; }

    // Replaces any running loop and provider; the first beat goes out at once.
    void start(PayloadProvider payloadProvider);
    // Ends the loop (a beat in flight completes). The provider stays stored.
    void stop();
    // True from start() until stop().
    bool isRunning() const { return m_stop != nullptr; }

    // One extra beat now, when a provider is stored; the loop is not disturbed.
    void sendNow();
    // Sends one payload; true when the server answered 200...299.
    QCoro::Task<bool> send(HeartbeatPayload payload);

    std::optional<QDateTime> lastAttemptAt() const { return m_lastAttemptAt; }
    std::optional<QDateTime> lastSuccessAt() const { return m_lastSuccessAt; }

    const Logger &logger() const { return m_logger; }
    void setLogger(Logger logger) { m_logger = std::move(logger); }

    // The sender's own serial: the DMI product serial when readable and real, else the host name,
    // else "unknown".
    static QString serialNumber();

Q_SIGNALS:
    void runningChanged(bool running);
    void lastSuccessAtChanged();

private:
    static QCoro::Task<> runLoop(QPointer<Heartbeat> self, QPointer<HeartbeatStopFlag> stop);
    static QCoro::Task<> sendOnce(QPointer<Heartbeat> self, HeartbeatPayload payload);
    QCoro::Task<> sleep(std::chrono::milliseconds duration, QPointer<HeartbeatStopFlag> stop);
    void log(const QString &level, const QString &message) const;

    HeartbeatConfig m_config;
    Fetcher m_fetcher;
    ClockFunction m_clock;
    Sleeper m_sleeper;
    PayloadProvider m_provider;
    Logger m_logger;
    QPointer<HeartbeatStopFlag> m_stop;
    std::optional<QDateTime> m_lastAttemptAt;
    std::optional<QDateTime> m_lastSuccessAt;
};

} // namespace morvane
