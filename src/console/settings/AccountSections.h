#pragma once

#include "console/base/ViewEnvironment.h"

namespace vigilex {

namespace kit {
class CardFrame;
}

// The General tab's "Fleet", "Startup" and permission sections, built into their (empty) cards. The
// widgets only lay out and bind; the rules are in FleetAccountModel.
//
// Named children: "fleetNote", "photographerField", "eventcodeField", "scoutsDeployedLabel",
// "useDetectedCredentialsButton", "standingByLabel"; "launchAtLoginToggle", "autoStartServicesToggle",
// "hideWindowAtLaunchToggle", "autoRestartServicesToggle", "startupNote"; "appManagementRow",
// "appManagementBadge", "askForAccessButton", "appManagementSettingsButton", "fullDiskAccessRow",
// "fullDiskAccessBadge", "fullDiskAccessSettingsButton", "permissionsNote".
namespace settings {

// `pairingCard` is shown while an account is stored.
void buildFleetSection(kit::CardFrame *card, kit::CardFrame *pairingCard, const ViewEnvironment &environment);
void buildStartupSection(kit::CardFrame *card, const ViewEnvironment &environment);
// Checks both permissions once now and again whenever the application becomes active while the card lives.
void buildPermissionsSection(kit::CardFrame *card, const ViewEnvironment &environment);

// The Agent Mode section: "agentModeToggle", "agentCredentialsLines", "noCredentialsNote", "alertScopePicker",
// "notificationStatusLabel", "pushTokenLabel", "checkStatusButton", "registerTokenButton",
// "sendTestPushButton", "testPushStatusLabel".
void buildAgentModeSection(kit::CardFrame *card, const ViewEnvironment &environment);

} // namespace settings
} // namespace vigilex
