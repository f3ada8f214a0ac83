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
    if (m_loop) {
        return false;
    }
    auto *loop = new ServiceLoop(this);
    adopt(loop);
    loop->start(std::move(body));
    return true;
}

bool ServiceTask::startPeriodic(Clock &clock, ServiceLoop::Pass pass)
{
    if (m_loop) {
        return false;
    }
    auto *loop = new ServiceLoop(this);
    adopt(loop);
    loop->startPeriodic(clock, std::move(pass));
    return true;
}

void ServiceTask::adopt(ServiceLoop *loop)
{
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
