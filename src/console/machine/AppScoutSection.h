#pragma once

#include "console/machine/ScoutCardRules.h"
#include "console/machine/SectionSlot.h"

namespace vigilex {

class MachineDetailModel;

namespace machinepage {

// The "App Scout" card: the front app and its browser address, the apps that do not respond, and the
// running apps of the latest snapshot.
class AppScoutSection : public SectionSlot
{
    Q_OBJECT
public:
    AppScoutSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    const scoutcards::AppScout &shown() const { return m_shown; }

    void refresh();

private:
    void rebuild();

    const MachineDetailModel &m_model;
    scoutcards::AppScout m_shown;
    bool m_built = false;
    QWidget *m_content;
};

} // namespace machinepage
} // namespace vigilex
