#pragma once

#include <QString>

// The titles of the two accesses the agent needs to do its work, shown by the settings window's permission
// rows and the permission help window: write access to the applications folders (to update other apps) and
// read access to the user's personal folders (credentials files and payloads).
namespace vigilex::kit {

inline const QString applicationsAccessTitle = QStringLiteral("Write Access to Applications");
inline const QString personalFoldersAccessTitle = QStringLiteral("Read Access to Personal Folders");

} // namespace vigilex::kit
