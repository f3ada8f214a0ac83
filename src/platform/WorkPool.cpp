#include "platform/WorkPool.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace vigilex {

QThreadPool &workPool()
{
    static QThreadPool *pool = [] {
        static QThreadPool instance;
        // As Qt does for its global pool: the threads end with the application object, while the thread-local
        // data they hold (a locale's collator, say) can still be freed, not at some later point of the exit.
        qAddPostRoutine([] { workPool().waitForDone(); });
        return &instance;
    }();
    return *pool;
}

void limitPaintPool(int threads)
{
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, threads));
}

} // namespace vigilex
