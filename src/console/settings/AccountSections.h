#pragma once

#include <QString>

namespace vigilex {

class AgentModeModel;
class AlertService;
class Clock;
class FleetSecretManager;
class LoginItem;
class SystemPermissions;
class UserDefaults;
class VigilexHeartbeatManager;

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
void buildFleetSection(kit::CardFrame *card, kit::CardFrame *pairingCard, UserDefaults &defaults,
                       FleetSecretManager &secrets, VigilexHeartbeatManager &heartbeat, const Clock &clock);
// `loginItem` null: this system has none (the switch shows off and changes nothing).
void buildStartupSection(kit::CardFrame *card, UserDefaults &defaults, LoginItem *loginItem,
                         const QString &executablePath);
// Checks both permissions once now and again whenever the application becomes active while the card lives.
void buildPermissionsSection(kit::CardFrame *card, SystemPermissions &permissions);

// The Agent Mode section: "agentModeToggle", "agentCredentialsLines", "noCredentialsNote", "alertScopePicker",
// "notificationStatusLabel", "pushTokenLabel", "checkStatusButton", "registerTokenButton",
// "sendTestPushButton", "testPushStatusLabel".
// Binds `model`, which must outlive the card.
void buildAgentModeSection(kit::CardFrame *card, AgentModeModel *model, UserDefaults &defaults, AlertService &alerts,
                           VigilexHeartbeatManager &heartbeat, const Clock &clock);

} // namespace settings
} // namespace vigilex
