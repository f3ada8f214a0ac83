#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vigilex::platform {

enum class SystemLogPriority { Info = 6, Error = 3 };

// The fields of one system-log entry, each "NAME=value" with the value as plain bytes (no format
// expansion): MESSAGE, PRIORITY, SYSLOG_IDENTIFIER and CATEGORY.
QList<QByteArray> systemLogFields(const QString &identifier, const QString &category, SystemLogPriority priority,
                                  const QString &message);

// Writes one entry to the system log (journald). Silent when the journal is not reachable.
void writeSystemLog(const QString &identifier, const QString &category, SystemLogPriority priority,
                    const QString &message);

} // namespace vigilex::platform
