#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vigilex::test {

// Runs a coroutine to completion on the test's event loop (tests only: never on the app's main thread).
template<typename T>
T runTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition's last value.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace vigilex::test
