#include "console/base/ActionOwner.h"

#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"

namespace vigilex::view {

ActionOwner::ActionOwner(QObject *parent) : QObject(parent) {}

ActionOwner::~ActionOwner() = default;

QCoro::Task<> ActionOwner::run(QString name, Work work)
{
    return keep(Guard(this), std::move(name), std::move(work));
}

QCoro::Task<> ActionOwner::keep(Guard owner, QString name, Work work)
{
    // The frame holds the callable (and what it captured) until the work ends.
    owner->setRunning(owner->m_running + 1);
    try {
        co_await work(owner);
    } catch (const std::exception &error) {
        logError(name + QStringLiteral(" failed: ") + errorText(error), logcat::general);
    } catch (...) {
        // Whatever else a work throws ends it as well: logged, and no longer counted as running.
        logError(name + QStringLiteral(" failed: unknown error"), logcat::general);
    }
    if (owner) {
        owner->setRunning(owner->m_running - 1);
    }
}

void ActionOwner::setRunning(int count)
{
    if (m_running != count) {
        m_running = count;
        Q_EMIT runningCountChanged(count);
    }
}

} // namespace vigilex::view
