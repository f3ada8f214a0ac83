#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace vigilex {

// One line of a service's in-memory log (policy engine, folder clean-up, share monitor).
struct LogEntry
{
    QUuid id;
    QDateTime date;
    QString message;
    bool operator==(const LogEntry &) const = default;
};

// Appends a line; when more than 100 entries are held the oldest is dropped, so a log holds at most 101.
inline void appendLogEntry(QList<LogEntry> &log, LogEntry entry)
{
    log.append(std::move(entry));
    if (log.size() > 101) {
        log.removeFirst();
    }
}

} // namespace vigilex
