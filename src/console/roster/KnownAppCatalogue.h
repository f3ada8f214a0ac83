#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

class FleetAppDirectory;
class MachineRosterProvider;
struct RemoteInstalledApp;

// The applications used across the fleet, by bundle identifier: the fleet app directory (what the
// machines last reported, kept for 600 seconds) over the maker's known identifiers. One instance for the
// console, which loads it after every successful refresh of the roster (follow) and takes the names of each
// installed-app report a machine page receives (takeReport), so a page names the apps its machine reported as
// soon as they land. A name once known stays until a newer load names the identifier otherwise. Main thread
// only.
class KnownAppCatalogue : public QObject
{
    Q_OBJECT
public:
    explicit KnownAppCatalogue(FleetAppDirectory &directory, QObject *parent = nullptr);

    FleetAppDirectory &directory() const { return m_directory; }
    // The maker's application identifiers.
    static const QStringList &knownBundleIds();

    // The name the fleet reported for this identifier, when one is known.
    std::optional<QString> displayName(const QString &bundleId) const;
    // The known name, else the identifier with its words capitalised (kit::capitalisedWords).
    QString appDisplayName(const QString &bundleId) const;

    // The last dot-separated part of a bundle identifier as it is ("com.morvane.QUAV-Tether" -> "QUAV-Tether"),
    // the name of an app known by its identifier alone; the identifier itself when it has no dot.
    static QString lastIdentifierPart(const QString &bundleId);
    // The console's one name made from a bundle identifier alone: lastIdentifierPart() with its words
    // capitalised ("com.apple.Safari" -> "Safari", "com.adobe.lightroomCC" -> "Lightroomcc"); an identifier
    // without a dot is capitalised whole.
    static QString nameFromBundleId(const QString &bundleId);

    // Asks the fleet app directory for the apps of these machines and takes their names over the ones known.
    // Never fails; a directory that cannot be reached names nothing.
    QCoro::Task<> load(QStringList serials);
    // Loads the names of the roster's machines after each of its successful refreshes.
    void follow(MachineRosterProvider &roster);
    // Takes the names of one machine's installed-app report for the identifiers no load has named yet.
    void takeReport(const std::vector<RemoteInstalledApp> &apps);

Q_SIGNALS:
    void namesChanged();

private:
    // Puts each named entry's name in place (over a known one only when `replace`); namesChanged on a change.
    template<typename Entries> void takeNames(const Entries &entries, bool replace);

    FleetAppDirectory &m_directory;
    QHash<QString, QString> m_names;
};

} // namespace vigilex
