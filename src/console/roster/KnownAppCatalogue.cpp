/*
 * Keeps a hash from bundle identifier to display name, filled from two sources through one
 * template merge. load() asks the fleet app directory for the apps of given machines and lets
 * their names replace known ones, while takeReport() only adds identifiers not yet named. follow()
 * ties load() to each refresh of a roster, listing its machines' serials. A merge emits
 * namesChanged once, and only when it added or replaced a name.
 */
#include "console/roster/KnownAppCatalogue.h"

#include "agent/apps/FleetAppDirectory.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/kit/CapitalisedWords.h"
#include "console/roster/MachineRosterProvider.h"
#include "records/FleetDataRecords.h"

#include <QPointer>

namespace vigilex {

KnownAppCatalogue::KnownAppCatalogue(FleetAppDirectory &directory, QObject *parent)
    : QObject(parent), m_directory(directory)
{
}

const QStringList &KnownAppCatalogue::knownBundleIds()
{
    return InstalledAppsDiscovery::knownBundleIDList();
}

std::optional<QString> KnownAppCatalogue::displayName(const QString &bundleId) const
{
    const auto found = m_names.constFind(bundleId);
    if (found == m_names.cend()) {
        return std::nullopt;
    }
    return *found;
}

QString KnownAppCatalogue::appDisplayName(const QString &bundleId) const
{
    // Without a known name the whole identifier is capitalised, not only its last part as in
    // nameFromBundleId().
    return displayName(bundleId).value_or(kit::capitalisedWords(bundleId));
}

QString KnownAppCatalogue::lastIdentifierPart(const QString &bundleId)
{
    const qsizetype dot = bundleId.lastIndexOf(QLatin1Char('.'));
    // "com.apple.Safari": the last dot is at index 9, so mid(10) gives "Safari"; a trailing dot
    // gives an empty string.
    return dot < 0 ? bundleId : bundleId.mid(dot + 1);
}

QString KnownAppCatalogue::nameFromBundleId(const QString &bundleId)
{
    return kit::capitalisedWords(lastIdentifierPart(bundleId));
}

QCoro::Task<> KnownAppCatalogue::load(QStringList serials)
{
    QPointer<KnownAppCatalogue> self(this);
    const std::vector<AppRef> refs = co_await m_directory.appRefs(std::move(serials));
    // If the catalogue is destroyed while the directory request is awaited, the coroutine returns
    // before takeNames could touch its members.
    if (!self) {
        co_return;
    }
    // The directory lists each identifier once, with the first name the fleet reported for it.
    takeNames(refs, true);
}

void KnownAppCatalogue::follow(MachineRosterProvider &roster)
{
    connect(&roster, &MachineRosterProvider::refreshed, this, [this, provider = &roster] {
        QStringList serials;
        serials.reserve(static_cast<qsizetype>(provider->machines().size()));
        for (const RosterMachine &machine : provider->machines()) {
            serials << machine.serialNumber;
        }
        // The load is started and not awaited, so loads from quick successive refreshes may finish
        // in any order, and the last to finish names last.
        load(std::move(serials));
    });
}

void KnownAppCatalogue::takeReport(const std::vector<RemoteInstalledApp> &apps)
{
    takeNames(apps, false);
}

template<typename Entries> void KnownAppCatalogue::takeNames(const Entries &entries, bool replace)
{
    bool changed = false;
    for (const auto &entry : entries) {
        // An entry lacking either part is skipped, so an empty name never replaces a known one.
        if (entry.bundleId.isEmpty() || entry.name.isEmpty()) {
            continue;
        }
        auto known = m_names.find(entry.bundleId);
        if (known == m_names.end()) {
            m_names.insert(entry.bundleId, entry.name);
            changed = true;
        } else if (replace && *known != entry.name) {
            *known = entry.name;
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT namesChanged();
    }
}

} // namespace vigilex
