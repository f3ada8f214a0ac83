#pragma once

#include "core/AppLog.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vigilex::test {

// Collects the program's log lines for the life of the object.
class LogCapture
{
public:
    struct Line
    {
        QString category;
        LogLevel level;
        QString message;
    };

    LogCapture()
    {
        AppLog::setSinkForTesting([this](const QString &, const QString &category, LogLevel level,
                                         const QString &message) { lines.push_back({category, level, message}); });
    }
    ~LogCapture() { AppLog::setSinkForTesting({}); }

    int count(const QString &message) const
    {
        int n = 0;
        for (const Line &line : lines) {
            n += line.message == message ? 1 : 0;
        }
        return n;
    }
    int countStartingWith(const QString &prefix) const
    {
        int n = 0;
        for (const Line &line : lines) {
            n += line.message.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    std::vector<Line> lines;
};

// The text of a credentials file with the given elements.
inline QByteArray credentialsFile(const std::vector<std::pair<QString, QString>> &elements)
{
    QString text = QStringLiteral("<credentials>\n");
    for (const auto &[tag, value] : elements) {
        text += QStringLiteral("  <%1>%2</%1>\n").arg(tag, value);
    }
    text += QStringLiteral("</credentials>\n");
    return text.toUtf8();
}

} // namespace vigilex::test
