#include "console/roster/KnownAppCatalogue.h"

#include "agent/apps/FleetAppDirectory.h"
#include "agent/apps/InstalledAppsDiscovery.h"
#include "console/kit/CapitalisedWords.h"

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
    return displayName(bundleId).value_or(kit::capitalisedWords(bundleId));
}

QString KnownAppCatalogue::lastIdentifierPart(const QString &bundleId)
{
    const qsizetype dot = bundleId.lastIndexOf(QLatin1Char('.'));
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
    if (!self) {
        co_return;
    }
    QHash<QString, QString> names;
    for (const AppRef &ref : refs) {
        if (!ref.name.isEmpty() && !names.contains(ref.bundleId)) {
            names.insert(ref.bundleId, ref.name);
        }
    }
    if (names != m_names) {
        m_names = std::move(names);
        Q_EMIT namesChanged();
    }
}

} // namespace vigilex
