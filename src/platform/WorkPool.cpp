#include "platform/WorkPool.h"

#include <QThreadPool>

#include <algorithm>

namespace vigilex {

QThreadPool &workPool()
{
    static QThreadPool pool;
    return pool;
}

void limitPaintPool(int threads)
{
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, threads));
}

} // namespace vigilex
