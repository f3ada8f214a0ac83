/*
 * Keeps shots in a name-keyed std::map, so all() lists them in name order; duplicate names are
 * refused.
 */
#include "ShotRegistry.h"

#include <QtGlobal>

namespace vigilex::shots {

void ShotRegistry::add(const QString &name, Shot shot)
{
    // emplace reports false for a taken name, keeping the first shot, and qFatal ends the run.
    if (!m_shots.emplace(name, std::move(shot)).second) {
        qFatal("view-shots: the shot name %s is registered twice", qPrintable(name));
    }
}

const Shot *ShotRegistry::find(const QString &name) const
{
    const auto it = m_shots.find(name);
    return it == m_shots.end() ? nullptr : &it->second;
}

} // namespace vigilex::shots
