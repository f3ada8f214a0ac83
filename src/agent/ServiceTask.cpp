#include "agent/ServiceTask.h"

namespace vigilex {

ServiceTask::ServiceTask(QObject *parent) : QObject(parent) {}

ServiceTask::~ServiceTask()
{
    if (m_loop) {
        m_loop->stop();
    }
}

bool ServiceTask::start(ServiceLoop::Body body)
{
    ServiceLoop *loop = newLoop();
    return loop && loop->start(std::move(body));
}

bool ServiceTask::startPeriodic(Clock &clock, ServiceLoop::Pass pass)
{
    ServiceLoop *loop = newLoop();
    return loop && loop->startPeriodic(clock, std::move(pass));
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
