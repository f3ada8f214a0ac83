#include "core/PlatformWording.h"

#include <QRegularExpression>

namespace vigilex {

const std::vector<PlatformWordingEntry> &platformWordingTable()
{
    static const std::vector<PlatformWordingEntry> table{
        {QStringLiteral("macOS Permissions"), QStringLiteral("System Permissions"),
         QStringLiteral("System Permissions")},
        {QStringLiteral("macOS blocked"), QStringLiteral("The system blocked"), QStringLiteral("The system blocked")},
        {QStringLiteral("This Mac"), QStringLiteral("This Computer"), QStringLiteral("This Computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer"), QStringLiteral("this computer")},
        // "the Finder" first, so a sentence does not read "the the file manager".
        {QStringLiteral("the Finder"), QStringLiteral("the File Manager"), QStringLiteral("the file manager")},
        {QStringLiteral("Finder"), QStringLiteral("File Manager"), QStringLiteral("the file manager")},
    };
    return table;
}

QString platformWording(const QString &text, TextRole role)
{
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> result;
        for (const PlatformWordingEntry &entry : platformWordingTable()) {
            result.emplace_back(QStringLiteral("\\b") + QRegularExpression::escape(entry.written) +
                                QStringLiteral("\\b"));
        }
        return result;
    }();
    QString result = text;
    const std::vector<PlatformWordingEntry> &table = platformWordingTable();
    for (size_t i = 0; i < table.size(); ++i) {
        result.replace(patterns[i], role == TextRole::title ? table[i].title : table[i].sentence);
    }
    return result;
}

} // namespace vigilex
