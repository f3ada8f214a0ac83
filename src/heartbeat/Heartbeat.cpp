#include "heartbeat/Heartbeat.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <cmath>
#include <cstdio>
#include <exception>

namespace morvane {

QString HeartbeatConfig::defaultEndpoint()
{
    return QStringLiteral("https://fleet.morvane.com/api/heartbeat");
}

QByteArray HeartbeatPayload::toJson() const
{
    QJsonObject stateObject;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        std::visit(
            [&](const auto &value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, QString>) {
                    stateObject.insert(it.key(), value);
                } else if constexpr (std::is_same_v<T, bool>) {
                    stateObject.insert(it.key(), value);
                } else {
                    stateObject.insert(it.key(), static_cast<qint64>(value));
                }
            },
            it.value());
    }
    QJsonObject body{{QStringLiteral("eventcode"), eventcode},
                     {QStringLiteral("serial"), serial},
                     {QStringLiteral("app"), app},
                     {QStringLiteral("version"), version},
                     {QStringLiteral("state"), stateObject}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void HeartbeatStopFlag::stop()
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    Q_EMIT stopped();
}

Heartbeat::Heartbeat(HeartbeatConfig config, Fetcher fetcher, ClockFunction clock, Sleeper sleeper, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_fetcher(std::move(fetcher)), m_clock(std::move(clock)),
      m_sleeper(std::move(sleeper))
{
}

Heartbeat::~Heartbeat()
{
    if (m_stop) {
        m_stop->stop();
        m_stop->deleteLater();
    }
}

void Heartbeat::start(PayloadProvider payloadProvider)
{
    const bool wasRunning = isRunning();
    if (m_stop) {
        m_stop->stop();
        m_stop->deleteLater();
    }
    m_provider = std::move(payloadProvider);
    m_stop = new HeartbeatStopFlag;
    log(QStringLiteral("info"),
        QStringLiteral("Heartbeat started (interval: %1s, recovery: %2s, app: %3)")
            .arg(QString::number(static_cast<qint64>(std::trunc(m_config.interval))),
                 QString::number(static_cast<qint64>(std::trunc(m_config.recoveryInterval))), m_config.appType));
    runLoop(QPointer<Heartbeat>(this), m_stop);
    if (!wasRunning) {
        Q_EMIT runningChanged(true);
    }
}

void Heartbeat::stop()
{
    if (!m_stop) {
        return;
    }
    m_stop->stop();
    m_stop->deleteLater();
    m_stop = nullptr;
    Q_EMIT runningChanged(false);
}

void Heartbeat::sendNow()
{
    if (!m_provider) {
        return;
    }
    sendOnce(QPointer<Heartbeat>(this), m_provider());
}

QCoro::Task<> Heartbeat::sendOnce(QPointer<Heartbeat> self, HeartbeatPayload payload)
{
    if (self) {
        co_await self->send(std::move(payload));
    }
}

QCoro::Task<> Heartbeat::runLoop(QPointer<Heartbeat> self, QPointer<HeartbeatStopFlag> stop)
{
    while (self && stop && !stop->isStopped()) {
        const HeartbeatPayload payload = self->m_provider ? self->m_provider() : HeartbeatPayload{};
        const bool ok = co_await self->send(payload);
        if (!self || !stop || stop->isStopped()) {
            co_return;
        }
        const double seconds = ok ? self->m_config.interval : self->m_config.recoveryInterval;
        co_await self->sleep(std::chrono::milliseconds(static_cast<qint64>(std::max(0.0, seconds) * 1000.0)), stop);
    }
}

QCoro::Task<> Heartbeat::sleep(std::chrono::milliseconds duration, QPointer<HeartbeatStopFlag> stop)
{
    if (m_sleeper) {
        co_await m_sleeper(duration, stop);
        co_return;
    }
    if (!stop || stop->isStopped()) {
        co_return;
    }
    // The timer's firing or the stop flag ends the wait (the stop lands on the next turn of the event
    // loop, so the loop never resumes inside stop()).
    auto done = std::make_unique<HeartbeatStopFlag>();
    QTimer timer;
    timer.setSingleShot(true);
    HeartbeatStopFlag *d = done.get();
    QObject::connect(&timer, &QTimer::timeout, d, &HeartbeatStopFlag::stop);
    QObject::connect(stop.data(), &HeartbeatStopFlag::stopped, d, &HeartbeatStopFlag::stop, Qt::QueuedConnection);
    timer.start(duration);
    co_await qCoro(d, &HeartbeatStopFlag::stopped);
}

QCoro::Task<bool> Heartbeat::send(HeartbeatPayload payload)
{
    QPointer<Heartbeat> self(this);
    m_lastAttemptAt = m_clock();
    const QUrl url(m_config.endpoint, QUrl::StrictMode);
    if (m_config.endpoint.isEmpty() || !url.isValid() || url.isRelative()) {
        log(QStringLiteral("error"), QStringLiteral("HEARTBEAT bad endpoint URL: ") + m_config.endpoint);
        co_return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(std::max(0.0, m_config.timeout) * 1000.0));
    HeartbeatResponse response;
    try {
        response = co_await m_fetcher(request, payload.toJson());
    } catch (const std::exception &error) {
        if (self) {
            log(QStringLiteral("error"), QStringLiteral("HEARTBEAT failed: ") + QString::fromUtf8(error.what()));
        }
        co_return false;
    }
    if (!self || !response.httpStatus) {
        co_return false;
    }
    const int status = *response.httpStatus;
    if (status >= 200 && status <= 299) {
        m_lastSuccessAt = m_clock();
        log(QStringLiteral("info"), QStringLiteral("HEARTBEAT OK HTTP %1").arg(status));
        Q_EMIT lastSuccessAtChanged();
        co_return true;
    }
    log(QStringLiteral("error"), QStringLiteral("HEARTBEAT HTTP %1").arg(status));
    co_return false;
}

void Heartbeat::log(const QString &level, const QString &message) const
{
    if (m_logger) {
        m_logger(level, message);
        return;
    }
    const QByteArray line =
        QStringLiteral("[%1] %2\n").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), message).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

QString Heartbeat::serialNumber()
{
    QFile dmi(QStringLiteral("/sys/class/dmi/id/product_serial"));
    if (dmi.open(QIODevice::ReadOnly)) {
        const QString serial = QString::fromUtf8(dmi.readAll()).trimmed();
        static const QStringList placeholders{QStringLiteral("to be filled by o.e.m."),
                                              QStringLiteral("not specified"),
                                              QStringLiteral("default string"),
                                              QStringLiteral("0"),
                                              QStringLiteral("none"),
                                              QStringLiteral("system serial number")};
        if (!serial.isEmpty() && !placeholders.contains(serial.toLower())) {
            return serial;
        }
    }
    const QString host = QHostInfo::localHostName();
    return host.isEmpty() ? QStringLiteral("unknown") : host;
}

} // namespace morvane
