#include "app/InterpretedPatterns.h"

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

namespace vigilex {

void interpretRegularExpressions()
{
    static constexpr char setting[] = "QT_ENABLE_REGEXP_JIT";
    const bool chosen = qEnvironmentVariableIsSet(setting);
    if (!chosen) {
        qputenv(setting, "0");
    }
    // The first match compiles a pattern, and Qt then reads and keeps the setting.
    (void)QRegularExpression(QStringLiteral("^$")).match(QString()).hasMatch();
    if (!chosen) {
        qunsetenv(setting);
    }
}

} // namespace vigilex
