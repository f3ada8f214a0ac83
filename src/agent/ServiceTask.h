#pragma once

#include "core/Clock.h"
#include "core/ServiceLoop.h"

#include <QObject>
#include <QPointer>

#include <memory>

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
    // The same with a member of `owner` as the pass, the first pass after `firstDelay`; the loop ends when
    // the owner is gone.
    template<class Owner>
    bool startPeriodic(Clock &clock, Owner *owner, QCoro::Task<Millis> (Owner::*pass)(CancelToken),
                       Millis firstDelay = Millis{0});
    // Cancels and clears the task; nothing when there is none.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    // A fresh loop for this task; null while one exists.
    ServiceLoop *newLoop();

    QPointer<ServiceLoop> m_loop;
};

template<class Owner>
bool ServiceTask::startPeriodic(Clock &clock, Owner *owner, QCoro::Task<Millis> (Owner::*pass)(CancelToken),
                                Millis firstDelay)
{
    // With a first delay, the loop's first turn only waits.
    auto waited = std::make_shared<bool>(firstDelay <= Millis{0});
    return startPeriodic(
        clock, [self = QPointer<Owner>(owner), pass, firstDelay, waited](CancelToken token) -> QCoro::Task<Millis> {
            if (!*waited) {
                *waited = true;
                co_return firstDelay;
            }
            if (!self) {
                // The owner took the task (and so this loop's token) with it.
                co_return Millis{0};
            }
            co_return co_await (self.data()->*pass)(token);
        });
}

} // namespace vigilex
