/*
 * Holds at most one ServiceLoop, as a child, behind a QPointer. Whether the loop ends by itself or
 * through cancel(), it is cleared, queued for deletion and announced once through changed.
 */
#include "agent/ServiceTask.h"

namespace vigilex {

ServiceTask::ServiceTask(QObject *parent) : QObject(parent) {}

ServiceTask::~ServiceTask()
{
    if (m_loop) {
        m_loop->stop();
    }
}

ServiceLoop *ServiceTask::newLoop()
{
    if (m_loop) {
        return nullptr;
    }
    auto *loop = new ServiceLoop(this);
    m_loop = loop;
    // A loop that ends by itself leaves no task behind.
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
    // The pointer is cleared before stop() so that the runningChanged handler's identity check
    // fails and does not emit changed a second time.
    m_loop = nullptr;
    loop->stop();
    loop->deleteLater();
    Q_EMIT changed();
}

} // namespace vigilex
