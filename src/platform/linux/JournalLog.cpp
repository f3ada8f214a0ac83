#include "platform/SystemLog.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <vector>

namespace vigilex::platform {

QList<QByteArray> systemLogFields(const QString &identifier, const QString &category, SystemLogPriority priority,
                                  const QString &message)
{
    // Each field is "NAME=" followed by the value's bytes; nothing is ever expanded as a format.
    return {
        QByteArray("MESSAGE=") + message.toUtf8(),
        QByteArray("PRIORITY=") + QByteArray::number(static_cast<int>(priority)),
        QByteArray("SYSLOG_IDENTIFIER=") + identifier.toUtf8(),
        QByteArray("CATEGORY=") + category.toUtf8(),
    };
}

void writeSystemLog(const QString &identifier, const QString &category, SystemLogPriority priority,
                    const QString &message)
{
    const QList<QByteArray> fields = systemLogFields(identifier, category, priority, message);
    std::vector<iovec> vectors;
    vectors.reserve(static_cast<size_t>(fields.size()));
    for (const QByteArray &field : fields)
        vectors.push_back(iovec{const_cast<char *>(field.constData()), static_cast<size_t>(field.size())});
    // Without a journal (containers, test machines) the call fails; the log never fails its callers.
    (void)sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
}

} // namespace vigilex::platform
