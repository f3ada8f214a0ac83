#pragma once

#include <QtGlobal>

namespace vigilex::view {

// Numbers the requests of one load so that only the newest reply is applied:
//
//     const quint64 mine = m_telemetryRequests.next();
//     auto reply = co_await ...;
//     if (!self || !m_telemetryRequests.isCurrent(mine)) co_return;
class RequestGeneration
{
public:
    quint64 next() { return ++m_current; }
    bool isCurrent(quint64 generation) const { return generation == m_current; }
    // Makes every request in flight stale (the page changed machine or went away).
    void invalidate() { ++m_current; }

private:
    quint64 m_current = 0;
};

} // namespace vigilex::view
