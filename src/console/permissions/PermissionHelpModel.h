#pragma once

#include "agent/permissions/SystemPermissions.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vigilex {

// The texts of the permission help, built from the permission findings without a screen.
//
// Each grant gets a section: its state, what the program needs, the detail of the last check, every place
// that refused access with the reason, and the commands an administrator would run to give this account
// access. The commands are text to read and copy: nothing is ever run for the user.
struct PermissionHelpSection
{
    QString anchor;      // SystemPermissions::appManagementAnchor or fullDiskAccessAnchor
    QString title;       // "Write Access to Applications", "Read Access to Personal Folders"
    QString symbolName;  // the state's symbol
    QString status;      // "Granted", "Denied", "Not confirmed yet"
    QString explanation; // what the program needs and where
    QString detail;      // the last check's detail; empty before the first check
    QStringList places;  // "<path> — errno <n> — <message>"
    QStringList commands;
    bool operator==(const PermissionHelpSection &) const = default;
};

// What the help window shows: both sections, the one the anchor names first.
std::vector<PermissionHelpSection> permissionHelpSections(const SystemPermissions &permissions, const QString &anchor,
                                                          const QString &userName);

// The command that gives `userName` access to one refused place: reading (rX) a folder, or changing
// (rwX, the whole tree) a bundle; a read-only file system instead gets the remount of the file system
// that holds the place.
QString accessCommand(const SystemPermissions::Refusal &refusal, bool forWriting, const QString &userName);

// The text as one word of a POSIX shell: unchanged when it holds only safe characters, otherwise in single
// quotes with every single quote written as '\''.
QString shellQuoted(const QString &text);

// The account this program runs as.
QString currentUserName();

} // namespace vigilex
