#pragma once

#include <QString>

#include <functional>

namespace morvane {
class CredentialManager;
}

namespace vigilex {

struct AgentContext;
class AlertService;
class AppLock;
class FolderRetentionService;
class KnownAppCatalogue;
class MachineRosterProvider;
class NetworkShareMonitor;
class PolicyEngine;
class SystemMonitor;
class SystemPermissions;
class ThisComputerApps;
class UpdateService;
class VigilexHeartbeatManager;

namespace view {
class ActionOwner;
class PageTick;
} // namespace view

namespace kit {
class FileChooser;
class FileOpener;
class FolderChooser;
class Prompter;
} // namespace kit

// Window ids of the application.
namespace WindowId {
inline const QString main = QStringLiteral("main");
inline const QString settings = QStringLiteral("settings");
inline const QString pauseEnforcement = QStringLiteral("pause-enforcement");
} // namespace WindowId

// The console's bundle: everything a page reads from its surroundings, built once by the application
// (tests build it with tests/support/ViewHarness.h). Every field is required — a missing one does not
// compile — and each outlives every view. The command poller is never handed to views.
//
// Pages take the whole environment; leaf widgets take data, callbacks or their model (see
// console/base/ViewRules.h).
struct ViewEnvironment
{
    // The agent's own context: clock, user defaults and settings store, fleet client, secret manager,
    // this machine's serial, paths and platform.
    const AgentContext &agent;

    AppLock &appLock;
    PolicyEngine &policyEngine;
    UpdateService &updateService;
    SystemMonitor &systemMonitor;
    AlertService &alertService;
    FolderRetentionService &folderRetention;
    NetworkShareMonitor &shareMonitor;
    SystemPermissions &systemPermissions;
    VigilexHeartbeatManager &heartbeat;
    morvane::CredentialManager &credentials;

    // The fleet's machines, and the names of the applications used across the fleet.
    MachineRosterProvider &roster;
    KnownAppCatalogue &appCatalogue;
    // This computer's applications: the scans of the app roots, and opening one.
    ThisComputerApps &thisComputerApps;

    // Alerts, choosers and the file manager / browser, so tests answer instead of showing.
    kit::Prompter &prompter;
    kit::FolderChooser &folderChooser;
    kit::FileChooser &fileChooser;
    kit::FileOpener &fileOpener;

    // The console's tick for what ages on screen; pages subscribe while shown (view::Page).
    view::PageTick &tick;
    // The owner of the work a page's button starts (an update, an upload, a restore), which runs to its end
    // when the page goes (view::ActionOwner).
    view::ActionOwner &actions;

    // Opens the window with the given id, or brings it forward when it is open.
    std::function<void(const QString &id)> openWindow;
};

} // namespace vigilex
