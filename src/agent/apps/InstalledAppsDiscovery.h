#pragma once

#include "agent/apps/AppWorkspace.h"
#include "agent/apps/InstalledApp.h"
#include "records/FleetDataRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vigilex {

struct AgentContext;

// Finds the maker's applications on this machine and describes them.
//
// App roots: the applications folder ("/Applications" by default) first, then the user's
// ("~/Applications"); AgentPaths gives both. A root is walked depth first in name order, hidden items
// skipped, never entering an item named "*.app" (so bundles nested in bundles are not found) nor
// following links to folders. Every call reads the file system afresh; nothing here logs or fails: every
// failure is an absent value or an empty list. Safe on any thread (the process table it reads the
// running set from is the caller's concern: make the calls that need it on the main thread).
//
// Bundle identifiers from the fleet server are checked with isValidBundleId() and only ever compared with
// identifiers read from Info.plist files; no path or command is built from one.
class InstalledAppsDiscovery
{
public:
    // `appRoots`: the folders to look in, the applications folder first (scanApplicationsFolder* and
    // discoverInstalledAppsAsync() use it alone). `workspace` gives the running set.
    InstalledAppsDiscovery(QStringList appRoots, AppWorkspace workspace);
    // Roots from the context's paths (applications, userApplications), running set from its platform.
    explicit InstalledAppsDiscovery(const AgentContext &context);

    // --- the known set ---

    // The maker's bundle identifiers, the agent's own among them: the one list that marks an app as one of
    // ours everywhere (discovery, app snapshots, the picker, updates). Built once, thread-safely.
    static const QSet<QString> &knownBundleIDs();
    // The same identifiers in their fixed order.
    static const QStringList &knownBundleIDList();

    // Whether `bundleId` is a well-formed bundle identifier: 1 to 255 characters of ASCII letters, digits,
    // ".", "-" and "_", beginning with a letter or digit.
    static bool isValidBundleId(const QString &bundleId);

    // --- bundles and versions ---

    // The BundleInfo of "<bundle>/Contents/Info.plist" (XML or binary); nothing when it cannot be read as
    // a dictionary.
    static std::optional<BundleInfo> readBundleInfo(const QString &bundlePath);
    // The first dotted number in a version text ("Version 3.1, beta 2" -> "3.1"); the text unchanged when
    // it holds no digit.
    static QString extractVersionNumber(const QString &version);
    // Whether copy `a` is newer than copy `b`: greater extracted version (numeric comparison, so 2.10 >
    // 2.9); on equal versions, both builds present and a's build number greater. Absent versions count as
    // empty text.
    static bool isNewer(const std::optional<BundleInfo> &a, const std::optional<BundleInfo> &b);
    // Bytes allocated by the bundle's contents (regular files' blocks x 512; hidden items neither counted
    // nor entered; links not followed); nothing when the bundle is not a readable folder.
    static std::optional<qint64> bundleSize(const QString &bundlePath);
    // When the bundle's executable was last read (see InstalledApp::lastOpened); nothing when unknown.
    static std::optional<QDateTime> lastOpened(const QString &bundlePath);

    // --- scans ---

    // The newest copy of `bundleId` under the applications folder; nothing when none is there.
    std::optional<FoundBundle> scanApplicationsFolder(const QString &bundleId) const;
    // The newest copy of every known app under the applications folder, by bundle identifier.
    QMap<QString, FoundBundle> scanApplicationsFolderForKnownApps() const;
    // The copy of `bundleId` the system would start: the newest among all app roots (on a tie the one
    // found first, so the applications folder wins). Nothing when no root holds it.
    std::optional<FoundBundle> locateApp(const QString &bundleId) const;
    // locateApp() for an identifier from outside (the fleet server): nothing unless isValidBundleId().
    std::optional<FoundBundle> findApp(const QString &bundleId) const;

    // Whether a running application has this bundle identifier.
    bool isRunning(const QString &bundleId) const;

    // --- discovery ---

    // The known apps that locateApp() finds, sorted by name.
    std::vector<InstalledApp> discoverInstalledApps() const;
    // The known apps under the applications folder alone, sorted by name. (Synchronous, like the other;
    // callers run it from their own tasks.)
    std::vector<InstalledApp> discoverInstalledAppsAsync() const;
    // The same two with the running set given, so that the walks can run on a worker thread while the
    // process table is read on the main thread.
    std::vector<InstalledApp> discoverInstalledApps(const QSet<QString> &runningIds) const;
    std::vector<InstalledApp> discoverInstalledAppsAsync(const QSet<QString> &runningIds) const;
    // Both lists from one walk of the app roots: `everywhere` as discoverInstalledApps(), `applicationsFolder`
    // as discoverInstalledAppsAsync() (a bundle in both is measured once).
    struct Discovered
    {
        std::vector<InstalledApp> everywhere;
        std::vector<InstalledApp> applicationsFolder;
    };
    Discovered discoverBoth(const QSet<QString> &runningIds) const;
    // The InstalledApp of a located bundle under `bundleId`, with `runningIds` as the running set.
    static InstalledApp makeInstalledApp(const QString &bundleId, const FoundBundle &bundle,
                                         const QSet<QString> &runningIds);

    // --- the fleet report ---

    // The installed-app report entry, the record the console reads back: "bundle_id", "name", "version",
    // "build", "path", "is_running", "is_quav_app" always; "file_size_mb" (bytes / 2^20, unrounded) when the
    // size is known; "last_opened" (an internet date-time, UTC, whole seconds) when the date is known.
    static RemoteInstalledApp installedAppRecord(const InstalledApp &app);
    // The entry's wire form.
    static QJsonObject installedAppReport(const InstalledApp &app);
    static QJsonArray installedAppReports(const std::vector<InstalledApp> &apps);

    // --- the app picker's local list ---

    // Every app bundle under the app roots (first copy of an identifier wins; name "CFBundleDisplayName",
    // else "CFBundleName", else the folder name), plus every known app not found (named after the last
    // dot-separated part of its identifier); sorted by name, case-insensitively.
    std::vector<AppRef> localAppRefs() const;

    const QStringList &appRoots() const { return m_appRoots; }

private:
    QStringList m_appRoots;
    AppWorkspace m_workspace;
};

} // namespace vigilex
