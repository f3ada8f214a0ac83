/*
 * Implements the heartbeat sender: the JSON form of its payload, a repeating send loop, single
 * sends through the injected fetcher, and the lookup of this machine's identity. start() gives
 * each loop a fresh HeartbeatStopFlag and launches runLoop. The loop asks the provider for a
 * payload, calls send(), then sleeps for the success or the failure interval. After every await
 * the loop checks again that both the sender and its flag still exist and that the flag is not
 * stopped, because either can be deleted or stopped while it is suspended. The fetcher, the
 * sleeper and the provider are copied before each await so that their state outlives a replacement
 * or the deletion of the sender.
 */
#include "heartbeat/Heartbeat.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <qcoro/qcorosignal.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <unistd.h>

namespace morvane {

namespace {

const QString kInfo = QStringLiteral("info");
const QString kError = QStringLiteral("error");

// The time a pretty host name lookup may take before the kernel's host name is used.
constexpr int kHostnameLookupMs = 3000;

std::chrono::milliseconds toMillis(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

// Only for the start line: truncates toward zero, e.g. 2.9 gives 2 and -1.5 gives -1; NaN and
// infinities give 0.
qint64 wholeSeconds(double seconds)
{
    return std::isfinite(seconds) ? static_cast<qint64>(std::trunc(seconds)) : 0;
}

// Texts firmware writes where the vendor left the serial unset (compared trimmed, without regard to case).
bool isPlaceholderSerial(const QString &trimmed)
{
    static const QStringList placeholders = {
        QStringLiteral("To Be Filled By O.E.M."),
        QStringLiteral("Not Specified"),
        QStringLiteral("Default string"),
        QStringLiteral("System Serial Number"),
        QStringLiteral("Not Applicable"),
        QStringLiteral("Not Available"),
        QStringLiteral("None"),
        QStringLiteral("N/A"),
        QStringLiteral("0123456789"),
        QStringLiteral("123456789"),
    };
    // A blank serial counts as unset, so the identity lookup moves on to the machine id.
    if (trimmed.isEmpty()) {
        return true;
    }
    static const QRegularExpression allZeros(QStringLiteral("^0+$"));
    // Any run made only of zeros, of whatever length, is treated as unset.
    if (allZeros.match(trimmed).hasMatch()) {
        return true;
    }
    for (const QString &placeholder : placeholders) {
        if (trimmed.compare(placeholder, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Reads at most 4096 bytes, so a longer file is silently cut. A file that cannot be opened or read
// gives nullopt, while an empty file gives an empty string.
std::optional<QString> readSmallTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(4096);
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

std::optional<QString> prettyHostname(const QString &busAddress)
{
    // With an explicit address, the connection gets a name unique to this call, so that a lookup
    // can only disconnect the connection it opened itself.
    const QString privateName = busAddress.isEmpty() ? QString()
                                                     : QStringLiteral("morvane-heartbeat-hostname-") +
                                                           QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus =
        busAddress.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection::connectToBus(busAddress, privateName);
    std::optional<QString> result;
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        // Blocks without running an event loop; read once, when a sender is configured.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kHostnameLookupMs);
        // An error reply, or no reply within the limit, does not give a ReplyMessage, so the
        // kernel host name is used instead.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // The property comes back wrapped in a D-Bus variant; a blank or whitespace-only
            // pretty name counts as unset.
            const QString name = reply.arguments().constFirst().value<QDBusVariant>().variant().toString().trimmed();
            if (!name.isEmpty()) {
                result = name;
            }
        }
    }
    // Only the private connection is closed; the shared system bus connection is left open.
    if (!privateName.isEmpty()) {
        QDBusConnection::disconnectFromBus(privateName);
    }
    return result;
}

// Used when start() was given an empty provider, so the loop still beats, with an empty payload.
QCoro::Task<HeartbeatPayload> noPayload()
{
    co_return HeartbeatPayload{};
}

} // namespace

QString HeartbeatConfig::defaultEndpoint()
{
    return QStringLiteral("https://fleet.morvane.com/api/heartbeat");
}

HeartbeatDecodingError::HeartbeatDecodingError(Kind kind, const QString &description)
    : std::runtime_error(description.toStdString()), m_kind(kind)
{
}

QJsonValue encodeStateValue(const HeartbeatStateValue &value)
{
    return std::visit([](const auto &v) { return QJsonValue(v); }, value);
}

HeartbeatStateValue decodeStateValue(const QJsonValue &json)
{
    // A JSON true or false is checked first, so it never becomes a number or a text.
    if (json.isBool()) {
        return json.toBool();
    }
    if (json.isDouble()) {
        // Integers that fit are kept exactly by the parser; other numbers count when they are whole and
        // inside the 64-bit range.
        const QVariant exact = json.toVariant();
        if (exact.typeId() == QMetaType::LongLong) {
            return exact.toLongLong();
        }
        const double d = json.toDouble();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // For example 3.0 gives 3. A value of 2.5 or 1e19 fails this test, is not a string either,
        // and so throws below.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -limit && d < limit) {
            return static_cast<qint64>(d);
        }
    }
    if (json.isString()) {
        return json.toString();
    }
    // Null, arrays, objects and non-whole or out-of-range numbers end up here.
    throw HeartbeatDecodingError(HeartbeatDecodingError::Kind::DataCorrupted,
                                 QStringLiteral("Unexpected heartbeat state value"));
}

QJsonObject HeartbeatPayload::toJsonObject() const
{
    QJsonObject stateObject;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        stateObject.insert(it.key(), encodeStateValue(it.value()));
    }
    return QJsonObject{{QStringLiteral("eventcode"), eventcode},
                       {QStringLiteral("serial"), serial},
                       {QStringLiteral("app"), app},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("state"), stateObject}};
}

QByteArray HeartbeatPayload::toJson() const
{
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

HeartbeatPayload HeartbeatPayload::fromJsonObject(const QJsonObject &object)
{
    // Any key other than the five read below is ignored.
    const auto required = [&object](const QString &key) {
        const auto it = object.constFind(key);
        if (it == object.constEnd()) {
            throw HeartbeatDecodingError(HeartbeatDecodingError::Kind::KeyNotFound,
                                         QStringLiteral("No value associated with key \"%1\".").arg(key));
        }
        return it.value();
    };
    const auto text = [&required](const QString &key) {
        const QJsonValue value = required(key);
        if (!value.isString()) {
            throw HeartbeatDecodingError(HeartbeatDecodingError::Kind::TypeMismatch,
                                         QStringLiteral("Expected a text under \"%1\".").arg(key));
        }
        return value.toString();
    };
    HeartbeatPayload payload;
    payload.eventcode = text(QStringLiteral("eventcode"));
    payload.serial = text(QStringLiteral("serial"));
    payload.app = text(QStringLiteral("app"));
    payload.version = text(QStringLiteral("version"));
    const QJsonValue state = required(QStringLiteral("state"));
    if (!state.isObject()) {
        throw HeartbeatDecodingError(HeartbeatDecodingError::Kind::TypeMismatch,
                                     QStringLiteral("Expected an object under \"state\"."));
    }
    const QJsonObject stateObject = state.toObject();
    // The first undecodable value throws, and the partly filled payload is discarded.
    for (auto it = stateObject.constBegin(); it != stateObject.constEnd(); ++it) {
        payload.state.insert(it.key(), decodeStateValue(it.value()));
    }
    return payload;
}

HeartbeatPayload HeartbeatPayload::fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Both a parse error and a valid document whose top level is an array are reported as
    // DataCorrupted.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw HeartbeatDecodingError(HeartbeatDecodingError::Kind::DataCorrupted,
                                     QStringLiteral("The data is not one JSON object."));
    }
    return fromJsonObject(document.object());
}

void HeartbeatStopFlag::stop()
{
    // Stopping again does nothing, so stopped() is emitted at most once for each flag.
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    Q_EMIT stopped();
}

SerialSources SerialSources::system()
{
    SerialSources sources;
    const QString dmiFolder = qEnvironmentVariable("VIGILEX_DMI_DIR");
    sources.dmiSerialFile =
        (dmiFolder.isEmpty() ? QStringLiteral("/sys/class/dmi/id") : dmiFolder) + QStringLiteral("/product_serial");
    const QString machineId = qEnvironmentVariable("VIGILEX_MACHINE_ID_FILE");
    sources.machineIdFile = machineId.isEmpty() ? QStringLiteral("/etc/machine-id") : machineId;
    // The lookup is deferred, so building the sources makes no bus call; each call of computerName
    // runs it afresh.
    sources.computerName = [] { return Heartbeat::computerName(); };
    return sources;
}

SerialSources SerialSources::underRoot(const QString &root, std::function<std::optional<QString>()> computerName)
{
    QString base = root;
    // Trailing slashes are removed, so "/tmp/r/" and "/tmp/r" give the same paths, and "/" gives
    // the real absolute ones.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return SerialSources{base + QStringLiteral("/sys/class/dmi/id/product_serial"),
                         base + QStringLiteral("/etc/machine-id"), std::move(computerName)};
}

Heartbeat::Heartbeat(HeartbeatConfig config, Fetcher fetcher, ClockFunction clock, Sleeper sleeper, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_fetcher(std::move(fetcher)), m_clock(std::move(clock)),
      m_sleeper(std::move(sleeper))
{
}

Heartbeat::~Heartbeat()
{
    // The loop keeps only a QPointer to the flag, so once the flag is stopped or deleted the loop
    // leaves at its next check instead of touching the destroyed sender.
    if (m_stop) {
        m_stop->stop();
        m_stop->deleteLater();
    }
}

void Heartbeat::start(PayloadProvider payloadProvider)
{
    // Captured before the flag is replaced, so a restart of a running sender emits no
    // runningChanged.
    const bool wasRunning = isRunning();
    if (m_stop) {
        m_stop->stop();
        m_stop->deleteLater();
    }
    m_provider = std::move(payloadProvider);
    // Each loop owns its own flag. Stopping the previous flag above ends the old loop at its next
    // check, while the new loop holds only this flag.
    m_stop = new HeartbeatStopFlag;
    log(kInfo, QStringLiteral("Heartbeat started (interval: %1s, recovery: %2s, app: %3)")
                   .arg(QString::number(wholeSeconds(m_config.interval)),
                        QString::number(wholeSeconds(m_config.recoveryInterval)), m_config.appType));
    if (!wasRunning) {
        Q_EMIT runningChanged(true);
    }
    // The returned task is not awaited; the loop continues by itself on the event loop.
    runLoop(QPointer<Heartbeat>(this), m_stop);
}

void Heartbeat::stop()
{
    // Stopping a sender that is already stopped emits nothing.
    if (!m_stop) {
        return;
    }
    m_stop->stop();
    m_stop->deleteLater();
    // Clearing the pointer makes isRunning() false; m_provider is kept, so sendNow() still works
    // afterwards.
    m_stop = nullptr;
    Q_EMIT runningChanged(false);
}

void Heartbeat::sendNow()
{
    if (!m_provider) {
        return;
    }
    // The provider is copied into the coroutine, so a later start() with another provider does not
    // change this beat.
    sendOnce(QPointer<Heartbeat>(this), m_provider);
}

QCoro::Task<> Heartbeat::sendOnce(QPointer<Heartbeat> self, PayloadProvider provider)
{
    HeartbeatPayload payload = co_await provider();
    // The sender may have been deleted while the provider was awaited; the payload is then
    // dropped.
    if (self) {
        co_await self->send(std::move(payload));
    }
}

QCoro::Task<> Heartbeat::runLoop(QPointer<Heartbeat> self, QPointer<HeartbeatStopFlag> stop)
{
    while (self && stop && !stop->isStopped()) {
        // A copy: the provider's state must outlive this await even if start() replaces it meanwhile.
        const PayloadProvider provider = self->m_provider ? self->m_provider : PayloadProvider(noPayload);
        HeartbeatPayload payload = co_await provider();
        // Checked after every await: stop() or a restart during the provider's await skips the
        // send, and one during the send skips the sleep.
        if (!self || !stop || stop->isStopped()) {
            co_return;
        }
        const bool ok = co_await self->send(std::move(payload));
        if (!self || !stop || stop->isStopped()) {
            co_return;
        }
        // For example, an interval of 30 waits 30000 ms after a success, and a recovery interval
        // of 5 waits 5000 ms after a failure.
        co_await self->sleep(toMillis(ok ? self->m_config.interval : self->m_config.recoveryInterval), stop);
    }
}

QCoro::Task<> Heartbeat::sleep(std::chrono::milliseconds duration, QPointer<HeartbeatStopFlag> stop)
{
    // A copy is taken because the sender may be destroyed while the injected sleeper is suspended;
    // nothing after the await touches the sender.
    if (m_sleeper) {
        const Sleeper sleeper = m_sleeper;
        co_await sleeper(duration, stop);
        co_return;
    }
    // A stop that already happened ends the sleep at once, without starting a timer.
    if (!stop || stop->isStopped()) {
        co_return;
    }
    // The timer's firing or the stop flag ends the wait (the stop lands on the next turn of the event
    // loop, so the loop never resumes inside stop()).
    auto done = std::make_unique<HeartbeatStopFlag>();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    HeartbeatStopFlag *d = done.get();
    QObject::connect(&timer, &QTimer::timeout, d, &HeartbeatStopFlag::stop);
    QObject::connect(stop.data(), &HeartbeatStopFlag::stopped, d, &HeartbeatStopFlag::stop, Qt::QueuedConnection);
    timer.start(duration);
    // If the timer fires and a stop also arrives, stop() on the private flag emits only once, so
    // the coroutine is resumed once.
    co_await qCoro(d, &HeartbeatStopFlag::stopped);
}

QCoro::Task<bool> Heartbeat::send(HeartbeatPayload payload)
{
    QPointer<Heartbeat> self(this);
    // Recorded before any check, so a bad endpoint or a failed encoding still counts as an
    // attempt.
    m_lastAttemptAt = m_clock();
    const QUrl url(m_config.endpoint, QUrl::StrictMode);
    if (m_config.endpoint.isEmpty() || !url.isValid() || url.isRelative() || url.host().isEmpty()) {
        log(kError, QStringLiteral("HEARTBEAT bad endpoint URL: ") + m_config.endpoint);
        co_return false;
    }
    QByteArray body;
    try {
        body = payload.toJson();
    } catch (const std::exception &error) {
        log(kError, QStringLiteral("HEARTBEAT encode failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(static_cast<int>(toMillis(m_config.timeout).count()));

    HeartbeatResponse response;
    try {
        // A copy: the fetcher's state must outlive the await whatever happens to this sender.
        const Fetcher fetcher = m_fetcher;
        // The fetcher may throw; a thrown error becomes a failed beat rather than leaving the
        // loop.
        response = co_await fetcher(request, body);
    } catch (const std::exception &error) {
        // The sender may have been deleted while the fetcher was awaited, so it is only logged
        // when it still exists.
        if (self) {
            log(kError, QStringLiteral("HEARTBEAT failed: ") + QString::fromUtf8(error.what()));
        }
        co_return false;
    }
    // A response without an HTTP status counts as a failure and is not logged.
    if (!self || !response.httpStatus) {
        co_return false;
    }
    const int status = *response.httpStatus;
    // For example, 204 counts as a success; 301 and 503 are logged as failures, and the loop then
    // waits the recovery interval.
    if (status >= 200 && status <= 299) {
        m_lastSuccessAt = m_clock();
        log(kInfo, QStringLiteral("HEARTBEAT OK HTTP %1").arg(status));
        Q_EMIT lastSuccessAtChanged();
        co_return true;
    }
    log(kError, QStringLiteral("HEARTBEAT HTTP %1").arg(status));
    co_return false;
}

void Heartbeat::log(const QString &level, const QString &message) const
{
    // A logger that has been set receives every line, and nothing is printed.
    if (m_logger) {
        m_logger(level, message);
        return;
    }
    const QByteArray line =
        QStringLiteral("[%1] %2\n").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), message).toUtf8();
    // Flushed after each line, so the lines appear at once even when standard output is buffered.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

QString Heartbeat::serialNumber()
{
    return serialNumber(SerialSources::system());
}

QString Heartbeat::serialNumber(const SerialSources &sources)
{
    // Sources are tried in order: the DMI serial, then the machine id, then the computer name,
    // then "unknown".
    if (const auto serial = readSmallTextFile(sources.dmiSerialFile)) {
        const QString trimmed = serial->trimmed();
        if (!isPlaceholderSerial(trimmed)) {
            return trimmed;
        }
    }
    if (const auto machineId = readSmallTextFile(sources.machineIdFile)) {
        // 32 hexadecimal digits; anything else ("uninitialized", empty) is no identity.
        static const QRegularExpression idForm(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        const QString trimmed = machineId->trimmed();
        if (idForm.match(trimmed).hasMatch()) {
            // Upper-cased, so a lowercase and an uppercase form of the same id give one serial.
            return trimmed.toUpper();
        }
    }
    if (sources.computerName) {
        // An empty name is skipped, just like a missing one.
        if (const auto name = sources.computerName(); name && !name->isEmpty()) {
            return *name;
        }
    }
    return QStringLiteral("unknown");
}

std::optional<QString> Heartbeat::computerName(const QString &busAddress)
{
    if (auto pretty = prettyHostname(busAddress)) {
        return pretty;
    }
    // The buffer is one byte larger than passed to gethostname, so the final NUL survives even
    // when the name is truncated.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) == 0 && name[0] != '\0') {
        return QString::fromLocal8Bit(name);
    }
    return std::nullopt;
}

} // namespace morvane
