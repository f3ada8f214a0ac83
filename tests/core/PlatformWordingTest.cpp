// The words naming another platform and what this system shows instead.
#include "core/PlatformWording.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vigilex;

// The role picks the form of the replacement. A title keeps it capitalised ("This Computer",
// "System Tray"), while a sentence lowers it in mid-sentence ("this computer", "the file
// manager"). A sentence still keeps a capital at its start ("This Computer's", "The system").
TEST(PlatformWording, ReplacesWholeWordsInTheFormOfTheirPlace)
{
    struct Case
    {
        const char *text;
        TextRole role;
        const char *expected;
    };
    const auto title = TextRole::title;
    const auto sentence = TextRole::sentence;
    // The article is part of some entries: "in the Finder" and "in Finder" both become "in the
    // file manager", never "the the". Lower-case "keychain" is replaced too, but only the listed
    // spellings match, as whole words. An all-capitals form, a plural, or a longer word that
    // contains a listed one stays as written, and empty text stays empty.
    const Case cases[] = {
        {"This Mac: Reporting", title, "This Computer: Reporting"},
        {"QUAV Vigilex — This Mac: Drifting", title, "QUAV Vigilex — This Computer: Drifting"},
        {"This Mac's settings appear here.", sentence, "This Computer's settings appear here."},
        {"Restart this Mac now?", sentence, "Restart this computer now?"},
        {"macOS Permissions", title, "System Permissions"},
        {"macOS blocked the app.", sentence, "The system blocked the app."},
        {"Open in Finder", title, "Open in File Manager"},
        {"Show in Finder", title, "Show in File Manager"},
        {"The export is shown in Finder.", sentence, "The export is shown in the file manager."},
        {"Reveal it in the Finder.", sentence, "Reveal it in the file manager."},
        {"Couldn't save the secret to the Keychain. Try again.", sentence,
         "Couldn't save the secret to the keyring. Try again."},
        {"Stored in the keychain on this Mac.", sentence, "Stored in the keyring on this computer."},
        {"Keychain Access", title, "Keyring Access"},
        {"Quit from the menu bar icon.", sentence, "Quit from the tray icon."},
        {"Show in menu bar", sentence, "Show in system tray"},
        {"Menu Bar", title, "System Tray"},
        {"Tap to open the alert.", sentence, "Click to open the alert."},
        {"Double tap a row", sentence, "Double click a row"},
        // Everything else stays as written: other words, other capitalisation, words that merely contain one.
        {"Open System Settings", title, "Open System Settings"},
        {"MacBook Pro and Macintosh HD", sentence, "MacBook Pro and Macintosh HD"},
        {"THIS MAC", title, "THIS MAC"},
        {"Findership of the macOSX folder", sentence, "Findership of the macOSX folder"},
        {"Taps, tapes and Keychains", sentence, "Taps, tapes and Keychains"},
        {"", sentence, ""},
    };
    // The streamed text names the failing case, since this loop has no SCOPED_TRACE.
    for (const Case &c : cases) {
        EXPECT_EQ(platformWording(QString::fromUtf8(c.text), c.role), QString::fromUtf8(c.expected)) << c.text;
    }
}

// Runs over the whole table rather than chosen cases, so any entry in it must map its written form
// to its own title form and its own sentence form.
TEST(PlatformWording, EveryEntryReadsAsItsReplacement)
{
    // Each entry carries its written form plus the exact title and sentence results expected for
    // it.
    for (const PlatformWordingEntry &entry : platformWordingTable()) {
        SCOPED_TRACE(entry.written.toStdString());
        EXPECT_EQ(platformWording(entry.written, TextRole::title), entry.title);
        EXPECT_EQ(platformWording(entry.written, TextRole::sentence), entry.sentence);
        // Nothing of the other platform is left in what is shown.
        for (const QString &shown : {entry.title, entry.sentence}) {
            EXPECT_FALSE(shown.contains(QStringLiteral("Mac")));
            EXPECT_FALSE(shown.contains(QStringLiteral("Finder")));
            EXPECT_FALSE(shown.contains(QStringLiteral("macOS")));
            EXPECT_FALSE(shown.contains(QStringLiteral("Keychain"), Qt::CaseInsensitive));
            EXPECT_FALSE(shown.contains(QStringLiteral("menu bar"), Qt::CaseInsensitive));
            EXPECT_FALSE(shown.contains(QStringLiteral("tap"), Qt::CaseInsensitive));
        }
    }
}
