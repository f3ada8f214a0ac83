/*
 * Rewrites texts through a fixed table of platform words, replacing each entry's whole-word
 * matches in table order with its title or sentence form. Each entry works on the output of the
 * ones before it, so the table order decides which phrase wins where one phrase contains another.
 */
#include "core/PlatformWording.h"

#include <QRegularExpression>

namespace vigilex {

const std::vector<PlatformWordingEntry> &platformWordingTable()
{
    // Order is part of the rule: "the Keychain" must come before "Keychain", and "menu bar icon"
    // before "menu bar"; otherwise the shorter entry would consume the words the longer one needs.
    static const std::vector<PlatformWordingEntry> table{
        {QStringLiteral("macOS Permissions"), QStringLiteral("System Permissions"),
         QStringLiteral("System Permissions")},
        {QStringLiteral("macOS blocked"), QStringLiteral("The system blocked"), QStringLiteral("The system blocked")},
        {QStringLiteral("This Mac"), QStringLiteral("This Computer"), QStringLiteral("This Computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer"), QStringLiteral("this computer")},
        // "the Finder" first, so a sentence does not read "the the file manager".
        {QStringLiteral("the Finder"), QStringLiteral("the File Manager"), QStringLiteral("the file manager")},
        {QStringLiteral("Finder"), QStringLiteral("File Manager"), QStringLiteral("the file manager")},
        // The store of passwords and secrets is the desktop's keyring (the Secret Service).
        {QStringLiteral("the Keychain"), QStringLiteral("the Keyring"), QStringLiteral("the keyring")},
        {QStringLiteral("Keychain"), QStringLiteral("Keyring"), QStringLiteral("keyring")},
        {QStringLiteral("keychain"), QStringLiteral("keyring"), QStringLiteral("keyring")},
        // The program's status item sits in the desktop's system tray.
        {QStringLiteral("menu bar icon"), QStringLiteral("tray icon"), QStringLiteral("tray icon")},
        {QStringLiteral("Menu Bar Icon"), QStringLiteral("Tray Icon"), QStringLiteral("tray icon")},
        {QStringLiteral("menu bar"), QStringLiteral("system tray"), QStringLiteral("system tray")},
        {QStringLiteral("Menu Bar"), QStringLiteral("System Tray"), QStringLiteral("system tray")},
        // A pointer clicks where a finger taps.
        {QStringLiteral("Tap"), QStringLiteral("Click"), QStringLiteral("Click")},
        {QStringLiteral("tap"), QStringLiteral("click"), QStringLiteral("click")},
    };
    return table;
}

QString platformWording(const QString &text, TextRole role)
{
    // Built once, on the first call, and index-aligned with the table: patterns[i] matches
    // table[i].written.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> result;
        for (const PlatformWordingEntry &entry : platformWordingTable()) {
            // Escaping keeps the written text literal. The \b boundaries mean "Tap" leaves
            // "Tapped" alone, because a word character follows it there.
            result.emplace_back(QStringLiteral("\\b") + QRegularExpression::escape(entry.written) +
                                QStringLiteral("\\b"));
        }
        return result;
    }();
    QString result = text;
    const std::vector<PlatformWordingEntry> &table = platformWordingTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Example: "Open in the Finder" as a sentence becomes "Open in the file manager" at the
        // "the Finder" entry, and the later "Finder" entry then finds nothing to replace.
        result.replace(patterns[i], role == TextRole::title ? table[i].title : table[i].sentence);
    }
    return result;
}

} // namespace vigilex
