#include "agent/apps/FleetAppDirectory.h"

#include "fleet/FleetAPIClient.h"

namespace vigilex {

// Interface-first stub.
struct FleetAppDirectory::Fetch
{
};
FleetAppDirectory::FleetAppDirectory(FleetAPIClient &fleet, Clock &clock, QObject *parent)
    : QObject(parent), m_fleet(fleet), m_clock(clock)
{
}
FleetAppDirectory::~FleetAppDirectory() = default;
QCoro::Task<std::vector<AppRef>> FleetAppDirectory::appRefs(QStringList)
{
    co_return m_cachedRefs;
}
QCoro::Task<> FleetAppDirectory::runFetch(std::shared_ptr<Fetch>, QStringList)
{
    co_return;
}

} // namespace vigilex
