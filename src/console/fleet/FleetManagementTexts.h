/*
 * Holds the fixed wording of the fleet management page: labels, toggle titles and the help lines
 * the view joins into card footers. Plain constants are built once. The texts that name the
 * computer pass through platformWording on each call, which is why anywhere and remoteRestartHelp
 * are functions.
 */
#pragma once

#include "core/PlatformWording.h"

#include <QString>

// The fixed texts of the fleet management page.
namespace vigilex::fleetpage {

inline const QString pageTitle = QStringLiteral("Fleet Management");
inline const QString masterToggle = QStringLiteral("Enable Scout Reporting");
inline QString masterHelp()
{
    return QStringLiteral("Master switch for all fleet features. When enabled, scouts gather system, app, and network "
                          "data and report back to Command.");
}
inline const QString systemScout = QStringLiteral("System Scout");
inline const QString appScout = QStringLiteral("App Scout");
inline const QString activityScout = QStringLiteral("Activity Scout");
inline const QString sensitiveContext = QStringLiteral("Sensitive Context");
inline const QString remoteRestart = QStringLiteral("Remote restart");
inline const QString appManagement = QStringLiteral("App management");
inline const QString updateScopeLabel = QStringLiteral("Look for apps to update");
// The view adds the two update scopes to its picker in this order: index 0 means the Applications
// folder and index 1 means anywhere.
inline const QString applicationsFolderOnly = QStringLiteral("In the Applications folder only");
inline QString anywhere()
{
    return platformWording(QStringLiteral("Anywhere on this Mac"));
}

inline const QString systemScoutHelp = QStringLiteral("System Scout — CPU, RAM, disk, thermal, battery, uptime");
inline const QString appScoutHelp = QStringLiteral("App Scout — installed apps, running state, versions");
inline const QString activityScoutHelp = QStringLiteral("Activity Scout — foreground app identity");
inline const QString sensitiveContextHelp =
    QStringLiteral("Sensitive Context — local IP, Wi-Fi SSID, network mounts (no browser address is ever sent from "
                   "this system)");
inline const QString optInNote =
    QStringLiteral("Activity Scout and Sensitive Context stay opt-in and are never enabled automatically.");
inline QString remoteRestartHelp()
{
    return platformWording(QStringLiteral("Remote restart — allow this Mac to be restarted remotely"));
}
inline const QString appManagementHelp =
    QStringLiteral("App management — quit, launch, restart, and update apps remotely");
// Quotes applicationsFolderOnly word for word, so a change to that label needs the same change
// here.
inline const QString updateScopeHelp =
    QStringLiteral("Look for apps to update — where Vigilex finds the installed copy an update replaces. Choose "
                   "“In the Applications folder only” on computers that keep extra copies of QUAV apps, like a "
                   "development machine.");

// Shown in the locked notice and also set as that notice's accessible name.
inline const QString consoleLocked =
    QStringLiteral("The console is locked. Unlock it to change the fleet settings or upload payloads.");

// Contains an "&", which the view's button helper escapes before use.
inline const QString saveAndApply = QStringLiteral("Save & Apply");
inline const QString disableReporting = QStringLiteral("Disable Scout Reporting");

} // namespace vigilex::fleetpage
