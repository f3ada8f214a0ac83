#include "agent/ServiceTask.h"

namespace vigilex {

ServiceTask::ServiceTask(QObject *parent) : QObject(parent) {}

ServiceTask::~ServiceTask()
{
    if (m_loop) {
        m_loop->stop();
    }
}

namespace {

// The body begins on the next turn of the event loop: a task started among other wiring steps exists at
// once, but its first pass sees everything its starter set up after starting it.
ServiceLoop::Body deferred(ServiceLoop::Body body)
{
    return [body = std::move(body)](CancelToken token) -> QCoro::Task<> {
        co_await nextTurn();
        if (token.isCancelled()) {
            co_return;
        }
        co_await body(token);
    };
}

ServiceLoop::Pass deferredFirst(ServiceLoop::Pass pass)
{
    auto first = std::make_shared<bool>(true);
    return [pass = std::move(pass), first](CancelToken token) -> QCoro::Task<Millis> {
        if (*first) {
            *first = false;
            co_await nextTurn();
            if (token.isCancelled()) {
                co_return Millis{0};
            }
        }
        co_return co_await pass(token);
    };
}

} // namespace

bool ServiceTask::start(ServiceLoop::Body body)
{
    ServiceLoop *loop = newLoop();
    return loop && loop->start(deferred(std::move(body)));
}

bool ServiceTask::startPeriodic(Clock &clock, ServiceLoop::Pass pass)
{
    ServiceLoop *loop = newLoop();
    return loop && loop->startPeriodic(clock, deferredFirst(std::move(pass)));
}

ServiceLoop *ServiceTask::newLoop()
{
    if (m_loop) {
        return nullptr;
    }
    // Each start gets a loop object of its own, so a restarted task is a different task.
    auto *loop = new ServiceLoop(this);
    m_loop = loop;
    // A body that ends by itself (it does not in normal work) leaves no task behind.
    connect(loop, &ServiceLoop::runningChanged, this, [this, loop](bool running) {
        if (!running && m_loop == loop) {
            m_loop = nullptr;
            loop->deleteLater();
            Q_EMIT changed();
        }
    });
    Q_EMIT changed();
    return loop;
}

void ServiceTask::cancel()
{
    if (!m_loop) {
        return;
    }
    ServiceLoop *loop = m_loop;
    m_loop = nullptr;
    loop->stop();
    loop->deleteLater();
    Q_EMIT changed();
}

} // namespace vigilex
