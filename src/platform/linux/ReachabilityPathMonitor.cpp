/*
 * Reports network reachability from Qt's process-wide QNetworkInformation as a path that is or is
 * not satisfied. The constructor loads a backend only when no loaded one supports reachability,
 * then forwards change notices. start() also queues one report of the current level, and stop()
 * silences both kinds of report.
 */
#include "platform/linux/ReachabilityPathMonitor.h"

namespace vigilex {

ReachabilityPathMonitor::ReachabilityPathMonitor(QObject *parent) : NetworkPathMonitor(parent)
{
    // Process-wide and loaded once; a second monitor reuses the loaded backend.
    QNetworkInformation *information = QNetworkInformation::instance();
    // Loads a backend only when the current one is missing or lacks reachability; if the load
    // fails, the check below sets the reason.
    if ((!information || !information->supports(QNetworkInformation::Feature::Reachability)) &&
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        information = QNetworkInformation::instance();
    }
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability)) {
        m_reason = QStringLiteral("no network information backend reports reachability");
        return;
    }
    m_information = information;
    connect(information, &QNetworkInformation::reachabilityChanged, this, &ReachabilityPathMonitor::reportReachability);
}

bool ReachabilityPathMonitor::isSatisfied(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return true;
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

void ReachabilityPathMonitor::start()
{
    if (!m_information) {
        return;
    }
    m_started = true;
    // Each start or stop bumps the generation, so a queued report is dropped if the monitor was
    // stopped or restarted before it ran. For example, start, stop, start queues two reports, but
    // only the second one emits.
    const quint64 generation = ++m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (m_started && generation == m_generation && m_information) {
                Q_EMIT pathUpdated(isSatisfied(m_information->reachability()));
            }
        },
        Qt::QueuedConnection);
}

void ReachabilityPathMonitor::stop()
{
    m_started = false;
    ++m_generation;
}

void ReachabilityPathMonitor::reportReachability(QNetworkInformation::Reachability reachability)
{
    if (m_started) {
        Q_EMIT pathUpdated(isSatisfied(reachability));
    }
}

} // namespace vigilex
