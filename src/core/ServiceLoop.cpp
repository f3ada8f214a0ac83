#include "core/ServiceLoop.h"

#include "core/AppLog.h"

#include <algorithm>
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

bool ServiceLoop::startPass(Clock &clock, Pass pass, Millis firstDelay, FirstPass first)
{
    if (m_running) {
        return false;
    }
    m_token = CancelToken();
    ++m_generation;
    setRunning(true);
    // The coroutine runs detached; its frame owns the pass and the token.
    run(&clock, std::move(pass), firstDelay, first, m_token, QPointer<ServiceLoop>(this), m_generation);
    return true;
}

void ServiceLoop::stop()
{
    m_token.cancel();
    setRunning(false);
}

QCoro::Task<> ServiceLoop::run(Clock *clock, Pass pass, Millis firstDelay, FirstPass first, CancelToken token,
                               QPointer<ServiceLoop> self, int generation)
{
    // A pass that throws leaves the last pause in force, but never less than a floor: a first pass that
    // throws (pause 0) must not run again at once, over and over.
    Millis pause = firstDelay;
    if (firstDelay > Millis{0}) {
        co_await clock->sleep(firstDelay, token);
    } else if (first == FirstPass::onNextTurn) {
        co_await nextTurn();
    }
    while (!token.isCancelled()) {
        NextPass next = pause;
        if (self) {
            ++self->m_passesUnderWay;
        }
        try {
            next = co_await pass(token);
        } catch (const std::exception &error) {
            logError(QStringLiteral("Service loop pass failed: ") + QString::fromUtf8(error.what()),
                     QStringLiteral("services"));
            next = std::max(pause, pauseAfterFailure);
        } catch (...) {
            // Whatever else a pass throws ends it the same way: logged, and the loop goes on.
            logError(QStringLiteral("Service loop pass failed: unknown error"), QStringLiteral("services"));
            next = std::max(pause, pauseAfterFailure);
        }
        if (self) {
            --self->m_passesUnderWay;
        }
        if (!next || token.isCancelled()) {
            break;
        }
        pause = *next;
        co_await clock->sleep(pause, token);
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
