#pragma once

#include "core/Clock.h"
#include "core/ServiceLoop.h"

#include <QObject>
#include <QPointer>

namespace vigilex {

// The observed loop task of a service. It exists from start until cancel() (or until its body ends by
// itself); "changed" fires only when it appears, is replaced or goes away. Starting while it exists does
// nothing, so a service's start operation can simply ask.
class ServiceTask : public QObject
{
    Q_OBJECT
public:
    explicit ServiceTask(QObject *parent = nullptr);
    ~ServiceTask() override;

    bool exists() const { return m_loop != nullptr; }
    // The running loop (compare for identity); null when none.
    ServiceLoop *loop() const { return m_loop; }

    // Starts `body` unless a task exists. Returns whether it started.
    bool start(ServiceLoop::Body body);
    // Runs `pass` at once and again after each delay it returns, sleeping on `clock`.
    bool startPeriodic(Clock &clock, ServiceLoop::Pass pass);
    // Cancels and clears the task; nothing when there is none.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    void adopt(ServiceLoop *loop);

    QPointer<ServiceLoop> m_loop;
};

} // namespace vigilex
