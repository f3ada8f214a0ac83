#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace morvane {

// How one heartbeat sender is configured. Every field is given by the owner; the durations are seconds,
// finite and not negative.
struct HeartbeatConfig
{
    // Kind of the sending application; shown in the start line.
    QString appType;
    // Version of the sending application; kept for the owner, the sender never reads it.
    QString appVersion;
    // Absolute URL of the heartbeat endpoint.
    QString endpoint;
    // Wait after a successful beat.
    double interval = 0;
    // Wait after a failed beat.
    double recoveryInterval = 0;
    // Time-out of each beat's request.
    double timeout = 0;

    // The released fleet server's heartbeat endpoint: its REST base URL followed by "/heartbeat".
    static QString defaultEndpoint();
};

// A body (or a part of it) could not be decoded.
class HeartbeatDecodingError : public std::runtime_error
{
public:
    enum class Kind { KeyNotFound, TypeMismatch, DataCorrupted };

    HeartbeatDecodingError(Kind kind, const QString &description);
    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// One named status value of a beat: a text, a 64-bit whole number or a truth value; compared by case and
// payload. On the wire it is one bare JSON value.
using HeartbeatStateValue = std::variant<QString, qint64, bool>;

QJsonValue encodeStateValue(const HeartbeatStateValue &value);
// Tries a truth value, then a whole number, then a text; anything else throws DataCorrupted with the
// description "Unexpected heartbeat state value".
HeartbeatStateValue decodeStateValue(const QJsonValue &json);

// The heartbeat body: on the wire one JSON object with exactly the keys "eventcode", "serial", "app",
// "version" and "state" (an object of bare state values).
struct HeartbeatPayload
{
    // Location code of the venue; may be empty.
    QString eventcode;
    QString serial;
    QString app;
    QString version;
    // Named status values; may be empty.
    QMap<QString, HeartbeatStateValue> state;

    bool operator==(const HeartbeatPayload &) const = default;

    QJsonObject toJsonObject() const;
    QByteArray toJson() const;
    // All five keys are required (KeyNotFound otherwise); texts must be texts (TypeMismatch).
    static HeartbeatPayload fromJsonObject(const QJsonObject &object);
    // As above; bytes that are not one JSON object throw DataCorrupted.
    static HeartbeatPayload fromJson(const QByteArray &json);
};

// The reply of one HTTP request: its status (none when the reply was not an HTTP response) and body.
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

// Where the sender reads this machine's identity.
struct SerialSources
{
    // The firmware's product serial (DMI).
    QString dmiSerialFile;
    // The installation's machine id.
    QString machineIdFile;
    // The computer's name; none when it has none.
    std::function<std::optional<QString>()> computerName;

    // This machine: "/sys/class/dmi/id/product_serial" (its folder overridden by VIGILEX_DMI_DIR),
    // "/etc/machine-id" (overridden by VIGILEX_MACHINE_ID_FILE) and Heartbeat::computerName().
    static SerialSources system();
    // The same files below `root` (fixture trees), with the given computer name.
    static SerialSources underRoot(const QString &root, std::function<std::optional<QString>()> computerName);
};

// The heartbeat sender: tells the fleet server at a fixed rhythm that this machine is alive.
//
// start() runs a loop on the calling (main) thread: a beat at once, then a wait of `interval` seconds
// after a success or `recoveryInterval` after a failure, until stop(). lastAttemptAt and lastSuccessAt
// live in memory only and survive stop() and start(). Without a logger the sender prints its lines to
// standard output as "[HH:mm:ss] message".
class Heartbeat : public QObject
{
    Q_OBJECT
public:
    // Performs one request with the given body; throws std::exception on a transport failure (its what()
    // is logged).
    using Fetcher = std::function<QCoro::Task<HeartbeatResponse>(QNetworkRequest request, QByteArray body)>;
    using ClockFunction = std::function<QDateTime()>;
    // Waits `duration` on a monotonic clock; returns early once `stop` is stopped.
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds duration, QPointer<HeartbeatStopFlag> stop)>;
    using PayloadProvider = std::function<QCoro::Task<HeartbeatPayload>()>;
    // (level "info" or "error", message)
    using Logger = std::function<void(const QString &level, const QString &message)>;

    // A stopped sender with no logger, no provider and no times. Without a sleeper, waits run on timers.
    Heartbeat(HeartbeatConfig config, Fetcher fetcher, ClockFunction clock, Sleeper sleeper = {},
              QObject *parent = nullptr);
    ~Heartbeat() override;

    const HeartbeatConfig &config() const { return m_config; }

    // Ends a running loop, stores the provider in place of any earlier one and starts a new loop whose
    // first beat goes out at once; logs the start line.
    void start(PayloadProvider payloadProvider);
    // Ends the loop (a beat in flight completes, the wait after it does not happen). The provider stays.
    void stop();
    // True from start() until stop().
    bool isRunning() const { return m_stop != nullptr; }

    // One extra beat with a payload of the stored provider; nothing without one. Neither waits for nor
    // disturbs the loop; the result is dropped.
    void sendNow();
    // Sends one payload; true exactly when the server answered with a status from 200 to 299.
    QCoro::Task<bool> send(HeartbeatPayload payload);

    std::optional<QDateTime> lastAttemptAt() const { return m_lastAttemptAt; }
    std::optional<QDateTime> lastSuccessAt() const { return m_lastSuccessAt; }

    const Logger &logger() const { return m_logger; }
    void setLogger(Logger logger) { m_logger = std::move(logger); }

    // This machine's identity for the heartbeat: the DMI product serial when it is readable and not a
    // firmware placeholder, else the machine id (32 hexadecimal digits) upper-cased, else the computer
    // name, else "unknown". Read afresh on every call.
    static QString serialNumber();
    static QString serialNumber(const SerialSources &sources);
    // The computer's name: the pretty host name of hostname1 on the system bus (or the bus at
    // `busAddress`) when set, else the kernel's host name; none when neither is there.
    static std::optional<QString> computerName(const QString &busAddress = {});

Q_SIGNALS:
    void runningChanged(bool running);
    void lastSuccessAtChanged();

private:
    static QCoro::Task<> runLoop(QPointer<Heartbeat> self, QPointer<HeartbeatStopFlag> stop);
    static QCoro::Task<> sendOnce(QPointer<Heartbeat> self, PayloadProvider provider);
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
