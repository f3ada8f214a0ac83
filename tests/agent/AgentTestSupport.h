#pragma once

#include "support/LogCapture.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vigilex::test {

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
