#pragma once

#include "records/JsonKit.h"

#include <QHashFunctions>

namespace vigilex {

// One time of day at which something restarts; identified by `id`. All keys required. Hour and minute are
// taken as read (any integer); editors may refuse out-of-range values.
struct RestartTime
{
    QUuid id = QUuid::createUuid();
    qint64 hour = 3;
    qint64 minute = 0;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id);
        io("hour", self.hour);
        io("minute", self.minute);
    }
    VIGILEX_RECORD_CODING(RestartTime)
};

inline size_t qHash(const RestartTime &time, size_t seed = 0) noexcept
{
    return hashFields(time, seed);
}

} // namespace vigilex
