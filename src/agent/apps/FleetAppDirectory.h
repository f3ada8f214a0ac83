#pragma once

#include "agent/apps/InstalledApp.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vigilex {

class FleetAPIClient;

// The applications the fleet's machines last reported, merged by bundle identifier and kept for 600
// seconds: the app picker's fleet list. Main thread only; never persisted.
//
// appRefs() answers the cache while it is younger than 600 s (by wall time; a clock set back keeps it
// until 600 s past the fetch), whatever serials are passed. Otherwise it fetches: one
// fetchInstalledApps() per serial, at most maxInFlight (8) at a time; the first row seen for an identifier (in the
// order the replies finish) gives its entry; a machine whose fetch fails adds nothing. At most one fetch runs: callers
// arriving meanwhile wait for it and get the same list. The result, empty or not, is cached.
class FleetAppDirectory : public QObject
{
    Q_OBJECT
public:
    static constexpr Seconds cacheLifetime{600};
    // Requests of one fetch on their way at the same time.
    static constexpr int maxInFlight = 8;

    FleetAppDirectory(FleetAPIClient &fleet, Clock &clock, QObject *parent = nullptr);
    ~FleetAppDirectory() override;

    // The fleet list, in no particular order. Never fails. A caller waiting while the directory is
    // deleted still gets the fetch's list (nothing is cached then).
    QCoro::Task<std::vector<AppRef>> appRefs(QStringList serials);

    const std::vector<AppRef> &cachedRefs() const { return m_cachedRefs; }
    const std::optional<QDateTime> &fetchedAt() const { return m_fetchedAt; }
    bool isFetching() const { return m_inFlight != nullptr; }

private:
    struct Fetch;
    QCoro::Task<> runFetch(std::shared_ptr<Fetch> fetch, QStringList serials);
    static QCoro::Task<> fetchNext(FleetAPIClient *fleet, std::shared_ptr<Fetch> fetch);

    FleetAPIClient &m_fleet;
    Clock &m_clock;
    std::vector<AppRef> m_cachedRefs;
    std::optional<QDateTime> m_fetchedAt;
    std::shared_ptr<Fetch> m_inFlight;
};

} // namespace vigilex
