#include "agent/apps/InstalledAppsDiscovery.h"

#include "agent/AgentContext.h"

namespace vigilex {

// Interface-first stub.
InstalledAppsDiscovery::InstalledAppsDiscovery(QStringList appRoots, AppWorkspace workspace)
    : m_appRoots(std::move(appRoots)), m_workspace(workspace)
{
}
InstalledAppsDiscovery::InstalledAppsDiscovery(const AgentContext &context)
    : InstalledAppsDiscovery({context.paths.applications, context.paths.userApplications},
                             AppWorkspace(context.platform))
{
}
const QSet<QString> &InstalledAppsDiscovery::knownBundleIDs()
{
    static const QSet<QString> ids(knownBundleIDList().cbegin(), knownBundleIDList().cend());
    return ids;
}
const QStringList &InstalledAppsDiscovery::knownBundleIDList()
{
    static const QStringList ids{QStringLiteral("com.morvane.QUAV-Vigilex")};
    return ids;
}
bool InstalledAppsDiscovery::isValidBundleId(const QString &)
{
    return false;
}
std::optional<BundleInfo> InstalledAppsDiscovery::readBundleInfo(const QString &bundlePath)
{
    return AppBundle::readBundleInfo(bundlePath);
}
QString InstalledAppsDiscovery::extractVersionNumber(const QString &version)
{
    return version;
}
bool InstalledAppsDiscovery::isNewer(const std::optional<BundleInfo> &, const std::optional<BundleInfo> &)
{
    return false;
}
std::optional<qint64> InstalledAppsDiscovery::bundleSize(const QString &)
{
    return std::nullopt;
}
std::optional<QDateTime> InstalledAppsDiscovery::lastOpened(const QString &)
{
    return std::nullopt;
}
std::optional<FoundBundle> InstalledAppsDiscovery::scanApplicationsFolder(const QString &) const
{
    return std::nullopt;
}
QMap<QString, FoundBundle> InstalledAppsDiscovery::scanApplicationsFolderForKnownApps() const
{
    return {};
}
std::optional<FoundBundle> InstalledAppsDiscovery::locateApp(const QString &) const
{
    return std::nullopt;
}
std::optional<FoundBundle> InstalledAppsDiscovery::findApp(const QString &) const
{
    return std::nullopt;
}
bool InstalledAppsDiscovery::isRunning(const QString &bundleId) const
{
    return m_workspace.isRunning(bundleId);
}
std::vector<InstalledApp> InstalledAppsDiscovery::discoverInstalledApps() const
{
    return {};
}
std::vector<InstalledApp> InstalledAppsDiscovery::discoverInstalledAppsAsync() const
{
    return {};
}
InstalledApp InstalledAppsDiscovery::makeInstalledApp(const QString &bundleId, const FoundBundle &bundle,
                                                      const QSet<QString> &runningIds)
{
    InstalledApp app;
    app.bundleId = bundleId;
    app.path = bundle.path;
    app.isRunning = runningIds.contains(bundleId);
    app.isQuavApp = true;
    return app;
}
QJsonObject InstalledAppsDiscovery::installedAppReport(const InstalledApp &)
{
    return {};
}
QJsonArray InstalledAppsDiscovery::installedAppReports(const std::vector<InstalledApp> &)
{
    return {};
}
std::vector<AppRef> InstalledAppsDiscovery::localAppRefs() const
{
    return {};
}

} // namespace vigilex
