/*
 * Finds the maker's applications installed under a list of root folders and describes them for
 * reports and the app picker. Each search walks the roots depth first in name order and reads each
 * bundle's Info.plist digest. Per identifier it keeps the copy that isNewer ranks highest, with
 * the first found winning ties. makeInstalledApp then measures each kept copy's size and
 * last-opened time and marks it running from a set of identifiers taken from the workspace. The
 * first root is treated as the applications folder: several scans read only it, and discoverBoth
 * reuses its measured apps when merging the others.
 */
#include "agent/apps/InstalledAppsDiscovery.h"

#include "agent/AgentContext.h"
#include "platform/AppBundle.h"
#include "records/ServerTime.h"
#include "records/VersionRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace vigilex {

namespace {

// The folder entries a walk looks at: everything but hidden items, in name order.
QFileInfoList visibleEntries(const QString &folder)
{
    // Without QDir::Hidden, hidden items are left out; QDir::System adds FIFOs, sockets and device
    // files, and QDir::Name makes the walk order repeatable.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Walks `root` depth first in name order, skipping hidden items and never entering an "*.app" item or a
// link to a folder; calls `visit` with the path of every "*.app" item.
template<typename Visit> void walkBundles(const QString &root, Visit &&visit)
{
    const QFileInfo rootInfo(root);
    // A root that is missing or is not a folder contributes nothing rather than failing.
    if (!rootInfo.isDir()) {
        return;
    }
    for (const QFileInfo &entry : visibleEntries(root)) {
        // The name is tested before the entry's kind, so a bundle-named link or file is reported
        // too. A bundle's inside is never walked, so apps nested in another app are not found.
        if (AppBundle::isBundleName(entry.fileName())) {
            visit(entry.filePath());
        } else if (entry.isDir() && !entry.isSymLink()) {
            walkBundles(entry.filePath(), visit);
        }
    }
}

// The part of a bundle identifier after its last "." (the whole identifier without one).
QString lastIdentifierComponent(const QString &bundleId)
{
    // lastIndexOf answers -1 when there is no dot, so mid(0) returns the whole identifier;
    // "x.y.Tool" gives "Tool".
    return bundleId.mid(bundleId.lastIndexOf(QLatin1Char('.')) + 1);
}

// Keeps the newest copy per identifier in `found`; on a tie the stored copy stays.
void keepNewest(QMap<QString, FoundBundle> &found, const QString &id, FoundBundle bundle)
{
    const auto it = found.find(id);
    // The first copy seen is stored as is. A later copy replaces it only when isNewer ranks it
    // strictly higher, so on a tie the earlier copy in walk order stays.
    if (it == found.end()) {
        found.insert(id, std::move(bundle));
    } else if (InstalledAppsDiscovery::isNewer(bundle.info, it->info)) {
        *it = std::move(bundle);
    }
}

// The newest copies under `roots` of the identifiers `wanted` accepts.
template<typename Wanted> QMap<QString, FoundBundle> scanRoots(const QStringList &roots, Wanted &&wanted)
{
    QMap<QString, FoundBundle> found;
    for (const QString &root : roots) {
        walkBundles(root, [&](const QString &bundlePath) {
            auto info = AppBundle::readBundleInfo(bundlePath);
            // Bundles whose Info.plist cannot be read, that have no identifier, or whose
            // identifier the predicate rejects are skipped before any comparison.
            if (!info || !info->bundleIdentifier || !wanted(*info->bundleIdentifier)) {
                return;
            }
            const QString id = *info->bundleIdentifier;
            keepNewest(found, id, FoundBundle{bundlePath, std::move(info)});
        });
    }
    return found;
}

void sortByName(std::vector<InstalledApp> &apps)
{
    // Stable, so apps whose names compare equal keep their incoming order, which from makeApps is
    // the QMap's identifier order.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp &a, const InstalledApp &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
}

std::vector<InstalledApp> makeApps(const QMap<QString, FoundBundle> &found, const QSet<QString> &running)
{
    std::vector<InstalledApp> apps;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        apps.push_back(InstalledAppsDiscovery::makeInstalledApp(it.key(), it.value(), running));
    }
    sortByName(apps);
    return apps;
}

std::optional<qint64> allocatedBelow(const QString &folder)
{
    const QFileInfo info(folder);
    // A folder that cannot be listed makes the whole size unknown when it is the bundle itself.
    // Inside the walk, the value_or below counts it as zero.
    if (!info.isDir() || !info.isReadable() || !QDir(folder).isReadable()) {
        return std::nullopt;
    }
    qint64 sum = 0;
    for (const QFileInfo &entry : visibleEntries(folder)) {
        struct stat st
        {
        };
        // lstat does not follow links, so a symlink adds neither its target's size nor a walk into
        // the target.
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) != 0) {
            continue; // this item's size cannot be had: left out of the sum
        }
        if (S_ISREG(st.st_mode)) {
            // Counts allocated 512-byte blocks, not the file length: st_blocks 8 gives 4096 bytes,
            // and a sparse file counts only what is on disk.
            sum += qint64(st.st_blocks) * 512;
        } else if (S_ISDIR(st.st_mode)) {
            sum += allocatedBelow(entry.filePath()).value_or(0);
        }
    }
    return sum;
}

} // namespace

InstalledAppsDiscovery::InstalledAppsDiscovery(QStringList appRoots, AppWorkspace workspace)
    : m_appRoots(std::move(appRoots)), m_workspace(workspace)
{
}

// The system applications folder must come first: the scans that read only m_appRoots.mid(0, 1),
// and discoverBoth's applicationsFolder list, treat the first root as that folder.
InstalledAppsDiscovery::InstalledAppsDiscovery(const AgentContext &context)
    : InstalledAppsDiscovery({context.paths.applications, context.paths.userApplications},
                             AppWorkspace(context.platform))
{
}

const QStringList &InstalledAppsDiscovery::knownBundleIDList()
{
    // The maker's applications. The agent's own identifier (released and development builds) is here.
    static const QStringList ids{
        QStringLiteral("com.morvane.QUAV-Vigilex"),    QStringLiteral("com.morvane.QuavVigilex"),
        QStringLiteral("com.morvane.QUAV-Capture"),    QStringLiteral("com.morvane.QUAV-Tether"),
        QStringLiteral("com.morvane.QUAV-Kiosk"),      QStringLiteral("com.morvane.QUAV-Print"),
        QStringLiteral("com.morvane.QUAV-PrintQueue"), QStringLiteral("com.morvane.QUAV-Studio"),
        QStringLiteral("com.morvane.QUAV-Upload"),     QStringLiteral("com.morvane.QUAV-Sort"),
        QStringLiteral("com.morvane.QUAV-Cull"),       QStringLiteral("com.morvane.QUAV-GreenScreen"),
        QStringLiteral("com.morvane.QUAV-Booth"),      QStringLiteral("com.morvane.QUAV-Display"),
        QStringLiteral("com.morvane.QUAV-Slideshow"),  QStringLiteral("com.morvane.QUAV-Gallery"),
        QStringLiteral("com.morvane.QUAV-Sales"),      QStringLiteral("com.morvane.QUAV-Order"),
        QStringLiteral("com.morvane.QUAV-Scan"),       QStringLiteral("com.morvane.QUAV-Badge"),
        QStringLiteral("com.morvane.QUAV-Ticket"),     QStringLiteral("com.morvane.QUAV-CheckIn"),
        QStringLiteral("com.morvane.QUAV-FaceMatch"),  QStringLiteral("com.morvane.QUAV-Tagger"),
        QStringLiteral("com.morvane.QUAV-Ingest"),     QStringLiteral("com.morvane.QUAV-Backup"),
        QStringLiteral("com.morvane.QUAV-Sync"),       QStringLiteral("com.morvane.QUAV-Transfer"),
        QStringLiteral("com.morvane.QUAV-Watermark"),  QStringLiteral("com.morvane.QUAV-Retouch"),
        QStringLiteral("com.morvane.QUAV-Export"),     QStringLiteral("com.morvane.QUAV-Mailer"),
        QStringLiteral("com.morvane.QUAV-Share"),      QStringLiteral("com.morvane.QUAV-Social"),
        QStringLiteral("com.morvane.QUAV-Queue"),      QStringLiteral("com.morvane.QUAV-Monitor"),
        QStringLiteral("com.morvane.QUAV-Remote"),     QStringLiteral("com.morvane.QUAV-Timer"),
        QStringLiteral("com.morvane.QUAV-Signage"),    QStringLiteral("com.morvane.QUAV-Video"),
        QStringLiteral("com.morvane.QUAV-Stream"),     QStringLiteral("com.morvane.QUAV-Credentials"),
        QStringLiteral("com.morvane.QUAV-Setup"),      QStringLiteral("com.morvane.QUAV-Helper"),
        QStringLiteral("com.morvane.QUAV-Updater"),
    };
    return ids;
}

const QSet<QString> &InstalledAppsDiscovery::knownBundleIDs()
{
    // Built once from the list, so each scan predicate's membership test is a hash lookup over the
    // same identifiers.
    static const QSet<QString> ids(knownBundleIDList().cbegin(), knownBundleIDList().cend());
    return ids;
}

bool InstalledAppsDiscovery::isValidBundleId(const QString &bundleId)
{
    // Accepts 1 to 255 characters. The first must be an ASCII letter or digit and the rest
    // letters, digits, '.', '-' or '_'. "com.a_b-c" passes; "-abc", "a b" and non-ASCII letters
    // fail.
    if (bundleId.isEmpty() || bundleId.size() > 255) {
        return false;
    }
    auto alphanumeric = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    };
    if (!alphanumeric(bundleId.front())) {
        return false;
    }
    return std::all_of(bundleId.cbegin(), bundleId.cend(), [&](QChar c) {
        return alphanumeric(c) || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
    });
}

std::optional<BundleInfo> InstalledAppsDiscovery::readBundleInfo(const QString &bundlePath)
{
    return AppBundle::readBundleInfo(bundlePath);
}

QString InstalledAppsDiscovery::extractVersionNumber(const QString &version)
{
    // Takes the first run of digits joined by dots: "Version 2.10.1 (beta)" yields "2.10.1". Text
    // with no digit at all is returned unchanged.
    static const QRegularExpression number(QStringLiteral("(\\d+(?:\\.\\d+)*)"));
    const QRegularExpressionMatch match = number.match(version);
    return match.hasMatch() ? match.captured(1) : version;
}

bool InstalledAppsDiscovery::isNewer(const std::optional<BundleInfo> &a, const std::optional<BundleInfo> &b)
{
    auto version = [](const std::optional<BundleInfo> &info) {
        return extractVersionNumber(info && info->version ? *info->version : QString());
    };
    // A missing digest or version is passed on as an empty string, so compareNumerically decides
    // how that copy ranks.
    const int order = compareNumerically(version(a), version(b));
    if (order != 0) {
        return order > 0;
    }
    // Equal versions fall back to build numbers only when both copies have one. Otherwise neither
    // copy is newer, and keepNewest keeps the stored one.
    if (!a || !b || !a->build || !b->build) {
        return false;
    }
    return compareNumerically(buildNumber(*a->build), buildNumber(*b->build)) > 0;
}

std::optional<qint64> InstalledAppsDiscovery::bundleSize(const QString &bundlePath)
{
    return allocatedBelow(bundlePath);
}

std::optional<QDateTime> InstalledAppsDiscovery::lastOpened(const QString &bundlePath)
{
    const QString executable = AppBundle::executablePath(bundlePath);
    if (executable.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray path = QFile::encodeName(executable);
    struct statvfs volume
    {
    };
    // A volume mounted with ST_NOATIME does not update access times, so a stored one would not
    // show when the app ran. A failed statvfs is treated the same way.
    if (::statvfs(path.constData(), &volume) != 0 || (volume.f_flag & ST_NOATIME)) {
        return std::nullopt; // the file system does not record when files are read
    }
    struct stat st
    {
    };
    // stat follows links, so a linked executable is judged by its target; anything other than a
    // regular file gives no date.
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // An access time no later than the last write means the file was never read since it was put there.
    const qint64 accessed = qint64(st.st_atim.tv_sec) * 1000 + st.st_atim.tv_nsec / 1'000'000;
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    if (st.st_atim.tv_sec <= 0 || accessed <= modified) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(accessed, Qt::UTC);
}

std::optional<FoundBundle> InstalledAppsDiscovery::scanApplicationsFolder(const QString &bundleId) const
{
    if (m_appRoots.isEmpty() || bundleId.isEmpty()) {
        return std::nullopt;
    }
    // Only the first root is searched. The predicate admits one identifier, so the map holds at
    // most one entry and first() is that copy.
    const auto found = scanRoots(m_appRoots.mid(0, 1), [&](const QString &id) { return id == bundleId; });
    return found.isEmpty() ? std::nullopt : std::optional<FoundBundle>(found.first());
}

QMap<QString, FoundBundle> InstalledAppsDiscovery::scanApplicationsFolderForKnownApps() const
{
    if (m_appRoots.isEmpty()) {
        return {};
    }
    return scanRoots(m_appRoots.mid(0, 1), [](const QString &id) { return knownBundleIDs().contains(id); });
}

std::optional<FoundBundle> InstalledAppsDiscovery::locateApp(const QString &bundleId) const
{
    if (bundleId.isEmpty()) {
        return std::nullopt;
    }
    // Searches every root in order, so on equal versions a copy in an earlier root wins over one
    // found later.
    const auto found = scanRoots(m_appRoots, [&](const QString &id) { return id == bundleId; });
    return found.isEmpty() ? std::nullopt : std::optional<FoundBundle>(found.first());
}

std::optional<FoundBundle> InstalledAppsDiscovery::findApp(const QString &bundleId) const
{
    // Identifiers that fail isValidBundleId are rejected before any disk walk.
    return isValidBundleId(bundleId) ? locateApp(bundleId) : std::nullopt;
}

bool InstalledAppsDiscovery::isRunning(const QString &bundleId) const
{
    return m_workspace.isRunning(bundleId);
}

std::vector<InstalledApp> InstalledAppsDiscovery::discoverInstalledApps() const
{
    return discoverInstalledApps(m_workspace.runningBundleIds());
}

std::vector<InstalledApp> InstalledAppsDiscovery::discoverInstalledAppsAsync() const
{
    // Runs synchronously and covers only the first root, whereas discoverInstalledApps walks every
    // root.
    return discoverInstalledAppsAsync(m_workspace.runningBundleIds());
}

std::vector<InstalledApp> InstalledAppsDiscovery::discoverInstalledApps(const QSet<QString> &runningIds) const
{
    return makeApps(scanRoots(m_appRoots, [](const QString &id) { return knownBundleIDs().contains(id); }), runningIds);
}

std::vector<InstalledApp> InstalledAppsDiscovery::discoverInstalledAppsAsync(const QSet<QString> &runningIds) const
{
    return makeApps(scanApplicationsFolderForKnownApps(), runningIds);
}

InstalledAppsDiscovery::Discovered InstalledAppsDiscovery::discoverBoth(const QSet<QString> &runningIds) const
{
    const auto known = [](const QString &id) { return knownBundleIDs().contains(id); };
    // The first root is walked once and its result seeds the merge, so each copy there is read and
    // measured only once.
    const QMap<QString, FoundBundle> folder = scanApplicationsFolderForKnownApps();
    // The other roots, merged as one walk of every root would: the newest copy, the first found on a tie.
    QMap<QString, FoundBundle> all = folder;
    const QMap<QString, FoundBundle> others = scanRoots(m_appRoots.mid(1), known);
    for (auto it = others.cbegin(); it != others.cend(); ++it) {
        keepNewest(all, it.key(), it.value());
    }
    Discovered discovered;
    discovered.applicationsFolder = makeApps(folder, runningIds);
    // Pointers into discovered.applicationsFolder stay valid because that vector is not changed
    // after this point. Paths key the lookup because a first-root copy kept in the merge has the
    // same path in both maps.
    QHash<QString, const InstalledApp *> measured;
    for (const InstalledApp &app : discovered.applicationsFolder) {
        measured.insert(app.path, &app);
    }
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // A copy already measured for the folder list is reused, which skips a second size walk
        // and stat. Copies from other roots, including newer ones that displaced a first-root
        // copy, are measured here.
        if (const InstalledApp *same = measured.value(it.value().path)) {
            discovered.everywhere.push_back(*same);
        } else {
            discovered.everywhere.push_back(makeInstalledApp(it.key(), it.value(), runningIds));
        }
    }
    sortByName(discovered.everywhere);
    return discovered;
}

InstalledApp InstalledAppsDiscovery::makeInstalledApp(const QString &bundleId, const FoundBundle &bundle,
                                                      const QSet<QString> &runningIds)
{
    // A missing digest, version or build becomes "Unknown". The name falls back to the folder name
    // without its extension when the digest or its name is absent.
    const QString unknown = QStringLiteral("Unknown");
    InstalledApp app;
    app.bundleId = bundleId;
    app.name =
        bundle.info && bundle.info->name ? *bundle.info->name : AppBundle::folderNameWithoutExtension(bundle.path);
    app.version = bundle.info ? bundle.info->version.value_or(unknown) : unknown;
    app.build = bundle.info ? bundle.info->build.value_or(unknown) : unknown;
    app.path = bundle.path;
    app.lastOpened = lastOpened(bundle.path);
    app.fileSize = bundleSize(bundle.path);
    app.isRunning = runningIds.contains(bundleId);
    app.iconName = app.name;
    // Set without checking: each caller in this file passes only bundles already filtered to the
    // known identifiers.
    app.isQuavApp = true;
    return app;
}

RemoteInstalledApp InstalledAppsDiscovery::installedAppRecord(const InstalledApp &app)
{
    RemoteInstalledApp entry;
    entry.bundleId = app.bundleId;
    entry.name = app.name;
    entry.version = app.version;
    entry.build = app.build;
    entry.path = app.path;
    entry.isRunning = app.isRunning;
    entry.isQuavApp = app.isQuavApp;
    if (app.fileSize) {
        // Converts bytes to mebibytes: 52428800 bytes becomes 50.0. An unknown size leaves this
        // field untouched.
        entry.fileSizeMb = double(*app.fileSize) / 1048576.0;
    }
    if (app.lastOpened) {
        entry.lastOpened = internetTimeText(*app.lastOpened);
    }
    return entry;
}

QJsonObject InstalledAppsDiscovery::installedAppReport(const InstalledApp &app)
{
    return installedAppRecord(app).toJson(KeyStyle::Wire);
}

QJsonArray InstalledAppsDiscovery::installedAppReports(const std::vector<InstalledApp> &apps)
{
    QJsonArray entries;
    for (const auto &app : apps) {
        entries.append(installedAppReport(app));
    }
    return entries;
}

std::vector<AppRef> InstalledAppsDiscovery::localAppRefs() const
{
    // Keyed by identifier, so the first bundle found for each, in root order and then name order,
    // is the one kept. Unlike the discovery scans, every identifier is taken, not just the
    // maker's, and versions are not compared.
    QMap<QString, AppRef> refs;
    for (const QString &root : m_appRoots) {
        walkBundles(root, [&](const QString &bundlePath) {
            const auto strings = AppBundle::readInfoStrings(bundlePath);
            if (!strings) {
                return;
            }
            const QString id = strings->value(QStringLiteral("CFBundleIdentifier"));
            if (id.isEmpty() || refs.contains(id)) {
                return;
            }
            QString name = AppBundle::displayName(*strings);
            // The folder name is used only when the plist has neither name key. If a key is
            // present but displayName still gives empty text, the entry keeps an empty name.
            if (name.isEmpty() && !strings->contains(QStringLiteral("CFBundleDisplayName")) &&
                !strings->contains(QStringLiteral("CFBundleName"))) {
                name = AppBundle::folderNameWithoutExtension(bundlePath);
            }
            refs.insert(id, AppRef{id, name, knownBundleIDs().contains(id)});
        });
    }
    // Every known identifier appears even when it is not installed, named by its last identifier
    // component and marked as the maker's.
    for (const QString &id : knownBundleIDList()) {
        if (!refs.contains(id)) {
            refs.insert(id, AppRef{id, lastIdentifierComponent(id), true});
        }
    }
    std::vector<AppRef> list(refs.cbegin(), refs.cend());
    // Case-folded before the locale-aware compare, so letter case alone does not order names.
    // Stable, so equal names stay in the QMap's identifier order.
    std::stable_sort(list.begin(), list.end(), [](const AppRef &a, const AppRef &b) {
        return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
    });
    return list;
}

} // namespace vigilex
