#pragma once

#include <QString>

#include <functional>

namespace vigilex {

class AlertService;
class AppLock;
class FolderRetentionService;
class NetworkShareMonitor;
class PolicyEngine;
class SystemMonitor;
class SystemPermissions;
class UpdateService;

// Window ids of the application.
namespace WindowId {
inline const QString main = QStringLiteral("main");
inline const QString settings = QStringLiteral("settings");
inline const QString pauseEnforcement = QStringLiteral("pause-enforcement");
} // namespace WindowId

namespace AppLockKey {
// The lock of views built outside the application's environment (previews, tools, tests): one instance
// of its own, apart from the host's, made on first use the way the host makes its lock (over the standard
// defaults and this machine's serial). Main thread only.
AppLock &defaultValue();
} // namespace AppLockKey

// What a view reads from its surroundings: the application's services (each may be absent in previews
// and tests) and the window opener. The command poller is never handed to views.
struct ViewEnvironment
{
    // The host's lock; views read it through lock().
    AppLock *appLock = nullptr;
    PolicyEngine *policyEngine = nullptr;
    UpdateService *updateService = nullptr;
    SystemMonitor *systemMonitor = nullptr;
    AlertService *alertService = nullptr;
    FolderRetentionService *folderRetention = nullptr;
    NetworkShareMonitor *shareMonitor = nullptr;
    SystemPermissions *systemPermissions = nullptr;
    // Opens the window with the given id, or brings it forward when it is open.
    std::function<void(const QString &id)> openWindow;

    // The lock a view uses: the injected one, else AppLockKey's default instance. Never absent.
    AppLock &lock() const;
};

} // namespace vigilex
