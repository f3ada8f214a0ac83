#pragma once

#include "core/ServiceLoop.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>

namespace vigilex {

// The observed loop task of a service: a ServiceLoop made afresh by each start, so a restarted task is a
// different task. It exists from start until cancel() (or until its loop ends by itself); "changed" fires
// only when it appears, is replaced or goes away. Starting while it exists does nothing, so a service's
// start operation can simply ask.
class ServiceTask : public QObject
{
    Q_OBJECT
public:
    explicit ServiceTask(QObject *parent = nullptr);
    ~ServiceTask() override;

    bool exists() const { return m_loop != nullptr; }
    // The running loop (compare for identity); null when none.
    ServiceLoop *loop() const { return m_loop; }

    // Starts the loop of ServiceLoop::start unless a task exists; returns whether it started. The task
    // exists at once; a first pass without a first delay runs once the starter has returned to the event
    // loop, so it sees everything its starter set up after starting it.
    template<class Owner, class PassOf>
    bool start(Clock &clock, Owner *owner, PassOf pass, Millis firstDelay = Millis{0})
    {
        ServiceLoop *loop = newLoop();
        return loop && loop->start(clock, owner, std::move(pass), firstDelay, ServiceLoop::FirstPass::onNextTurn);
    }
    // Cancels and clears the task; nothing when there is none.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    // A fresh loop for this task; null while one exists.
    ServiceLoop *newLoop();

    QPointer<ServiceLoop> m_loop;
};

} // namespace vigilex
