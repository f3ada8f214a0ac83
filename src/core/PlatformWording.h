#pragma once

#include <QString>

#include <vector>

namespace vigilex {

// The one table of words that name another platform in this system's texts, with what this system shows
// instead. Texts are written in the code as they were first worded and passed through platformWording()
// where they are made, so every such word is replaced in one place and one way:
//
//   "This Mac" / "this Mac"   -> "This Computer" / "this computer"
//   "macOS Permissions"       -> "System Permissions"
//   "Finder"                  -> "File Manager" in titles ("Open in File Manager"),
//                                "the file manager" in sentences ("… shown in the file manager")
//   "macOS blocked"           -> "The system blocked"
//   "Keychain" / "keychain"   -> "Keyring" in titles, "keyring" in sentences ("the Keychain" -> "the keyring")
//   "menu bar (icon)"         -> "system tray" ("tray icon"); "Menu Bar" -> "System Tray" in titles
//   "Tap" / "tap"             -> "Click" / "click"
//
// Behaviour that goes with the words lives elsewhere: "Open in File Manager" opens the desktop's own file
// manager (console/kit/FileManager.h), and "Open System Settings" keeps its words but opens the program's
// permission help window.

// Where a text is shown: titles (window and section titles, buttons, menu items) or running sentences.
enum class TextRole {
    title,
    sentence,
};

struct PlatformWordingEntry
{
    QString written;  // as the text is written, matched as whole words, case-sensitively
    QString title;    // shown in a title
    QString sentence; // shown in a sentence
};

// The entries in the order they are applied (longer phrases before the words they contain).
const std::vector<PlatformWordingEntry> &platformWordingTable();

// `text` with every entry replaced in the form for `role`.
QString platformWording(const QString &text, TextRole role = TextRole::sentence);

} // namespace vigilex
