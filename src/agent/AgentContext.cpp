/*
 * Gathers the agent's fixed locations in one of two ways: from the program's own AppPaths and the
 * credentials package's default folders, or all laid out below a single root folder. It also lets
 * a context reach the user defaults through its settings store.
 */
#include "agent/AgentContext.h"

#include "core/AppPaths.h"
#include "core/FleetSettingsStore.h"
#include "credentials/CredentialManager.h"

namespace vigilex {

AgentPaths AgentPaths::fromAppPaths()
{
    AgentPaths paths;
    paths.home = AppPaths::home();
    paths.applications = AppPaths::applicationsFolder();
    paths.userApplications = AppPaths::userApplicationsFolder();
    paths.shared = AppPaths::sharedFolder();
    paths.morvaneShared = AppPaths::morvaneSharedFolder();
    paths.payloadBackups = AppPaths::payloadBackupsFolder();
    paths.applicationSupport = AppPaths::applicationSupport();
    paths.privateTemp = AppPaths::privateTempFolder();
    paths.appBackups = AppPaths::appBackupsFolder();
    paths.updateStaging = AppPaths::updateStagingFolder();
    // Desktop and Documents come from the credentials package's default URLs, turned into local
    // paths, rather than from AppPaths.
    paths.desktop = morvane::CredentialManager::defaultDesktopURL().toLocalFile();
    paths.documents = morvane::CredentialManager::defaultDocumentsURL().toLocalFile();
    return paths;
}

// Several paths are built from fields set earlier, so the order of these assignments matters. For
// example, root "/t" gives userApplications "/t/home/Applications" and appBackups
// "/t/home/.local/share/QUAVVigilex/Backups".
AgentPaths AgentPaths::under(const QString &root)
{
    AgentPaths paths;
    paths.home = root + QStringLiteral("/home");
    paths.applications = root + QStringLiteral("/Applications");
    paths.userApplications = paths.home + QStringLiteral("/Applications");
    paths.shared = root + QStringLiteral("/Shared");
    paths.morvaneShared = paths.shared + QStringLiteral("/Morvane");
    paths.payloadBackups = paths.shared + QStringLiteral("/.vigilex-backups");
    paths.applicationSupport = paths.home + QStringLiteral("/.local/share/QUAVVigilex");
    paths.privateTemp = root + QStringLiteral("/private-tmp");
    paths.appBackups = paths.applicationSupport + QStringLiteral("/Backups");
    paths.updateStaging = paths.privateTemp + QStringLiteral("/updates");
    paths.desktop = paths.home + QStringLiteral("/Desktop");
    paths.documents = paths.home + QStringLiteral("/Documents");
    return paths;
}

UserDefaults &AgentContext::defaults() const
{
    // The context's settings pointer must be set before this is called, since it is dereferenced
    // without a check.
    return settings->defaults();
}

} // namespace vigilex
