#include "core/ServiceLoop.h"

#include "core/AppLog.h"

#include <exception>

namespace vigilex {

ServiceLoop::ServiceLoop(QObject *parent) : QObject(parent)
{
    m_token.cancel();
}

ServiceLoop::~ServiceLoop()
{
    m_token.cancel();
}

bool ServiceLoop::start(Body body)
{
    if (m_running) {
        return false;
    }
    m_token = CancelToken();
    ++m_generation;
    setRunning(true);
    // The coroutine runs detached; its frame owns `body` and the token.
    run(std::move(body), m_token, QPointer<ServiceLoop>(this), m_generation);
    return true;
}

bool ServiceLoop::startPeriodic(Clock &clock, Pass pass)
{
    Clock *clockPtr = &clock;
    return start([clockPtr, pass = std::move(pass)](CancelToken token) -> QCoro::Task<> {
        Millis delay{0};
        while (!token.isCancelled()) {
            try {
                delay = co_await pass(token);
            } catch (const std::exception &error) {
                logError(QStringLiteral("Service loop pass failed: ") + QString::fromUtf8(error.what()),
                         QStringLiteral("services"));
            }
            if (token.isCancelled()) {
                co_return;
            }
            co_await clockPtr->sleep(delay, token);
        }
    });
}

void ServiceLoop::stop()
{
    m_token.cancel();
    setRunning(false);
}

QCoro::Task<> ServiceLoop::run(Body body, CancelToken token, QPointer<ServiceLoop> self, int generation)
{
    try {
        co_await body(token);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Service loop ended with an error: ") + QString::fromUtf8(error.what()),
                 QStringLiteral("services"));
    }
    if (self && self->m_generation == generation) {
        self->setRunning(false);
    }
}

void ServiceLoop::setRunning(bool running)
{
    if (m_running == running) {
        return;
    }
    m_running = running;
    Q_EMIT runningChanged(running);
}

} // namespace vigilex
