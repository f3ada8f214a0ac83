#include "agent/apps/FleetAppDirectory.h"

#include "fleet/FleetAPIClient.h"

#include <QHash>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace vigilex {

// One fetch over a list of serials: its children merge their rows as they finish; `done` fires once
// when the last has, and every caller waiting for the fetch reads `result`.
struct FleetAppDirectory::Fetch : QObject
{
    Q_OBJECT
public:
    int remaining = 0;
    bool finished = false;
    QStringList waiting; // serials not asked yet
    QHash<QString, AppRef> merged;
    std::vector<AppRef> order; // first row seen per identifier, in the order seen
    std::vector<AppRef> result;

    void take(const std::vector<RemoteInstalledApp> &rows)
    {
        for (const auto &row : rows) {
            if (merged.contains(row.bundleId)) {
                continue;
            }
            AppRef ref{row.bundleId, row.name, row.isQuavApp};
            merged.insert(row.bundleId, ref);
            order.push_back(std::move(ref));
        }
    }
    void childDone()
    {
        if (--remaining == 0) {
            finish();
        }
    }
    void finish()
    {
        finished = true;
        result = std::move(order);
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

FleetAppDirectory::FleetAppDirectory(FleetAPIClient &fleet, Clock &clock, QObject *parent)
    : QObject(parent), m_fleet(fleet), m_clock(clock)
{
}

FleetAppDirectory::~FleetAppDirectory() = default;

// QCoro 0.8 moves from a non-const lvalue given to co_return: every co_return below hands over a copy.
QCoro::Task<std::vector<AppRef>> FleetAppDirectory::appRefs(QStringList serials)
{
    if (m_fetchedAt && m_fetchedAt->msecsTo(m_clock.now()) < qint64(cacheLifetime.count()) * 1000) {
        co_return std::vector<AppRef>(m_cachedRefs);
    }
    QPointer<FleetAppDirectory> self(this);
    if (m_inFlight) {
        // Wait for the fetch that runs; this caller changes nothing.
        const std::shared_ptr<Fetch> fetch = m_inFlight;
        if (!fetch->finished) {
            co_await qCoro(fetch.get(), &Fetch::done);
        }
        co_return std::vector<AppRef>(fetch->result);
    }
    auto fetch = std::make_shared<Fetch>();
    m_inFlight = fetch;
    runFetch(fetch, std::move(serials));
    if (!fetch->finished) {
        co_await qCoro(fetch.get(), &Fetch::done);
    }
    if (!self) {
        co_return std::vector<AppRef>(fetch->result);
    }
    m_cachedRefs = fetch->result;
    m_fetchedAt = m_clock.now();
    m_inFlight.reset();
    co_return std::vector<AppRef>(m_cachedRefs);
}

QCoro::Task<> FleetAppDirectory::runFetch(std::shared_ptr<Fetch> fetch, QStringList serials)
{
    if (serials.isEmpty()) {
        fetch->finish();
        co_return;
    }
    fetch->remaining = int(serials.size());
    fetch->waiting = std::move(serials);
    // At most maxInFlight requests at a time: each child, when its reply is in, starts the next serial.
    for (int i = 0; i < maxInFlight && !fetch->waiting.isEmpty(); ++i) {
        fetchNext(&m_fleet, fetch);
    }
    co_return;
}

QCoro::Task<> FleetAppDirectory::fetchNext(FleetAPIClient *fleet, std::shared_ptr<Fetch> fetch)
{
    while (!fetch->waiting.isEmpty()) {
        const QString serial = fetch->waiting.takeFirst();
        std::vector<RemoteInstalledApp> rows;
        try {
            rows = co_await fleet->fetchInstalledApps(serial);
        } catch (...) {
            rows.clear(); // a machine whose fetch fails adds nothing
        }
        fetch->take(rows);
        fetch->childDone();
    }
}

} // namespace vigilex

#include "FleetAppDirectory.moc"
