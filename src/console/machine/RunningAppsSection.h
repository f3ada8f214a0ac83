#pragma once

#include "console/machine/AppCardCallbacks.h"
#include "console/machine/SectionParts.h"

#include <QFrame>

class QLabel;
class QToolButton;
class QWidget;

namespace vigilex {

class KnownAppCatalogue;

namespace kit {
class BusyIndicator;
class CapsuleBadge;
class ColorDot;
class ElidedLabel;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// "Running Apps": one card per app of the machine's fleet status, in its order.
class RunningAppsSection : public QFrame
{
    Q_OBJECT
public:
    RunningAppsSection(MachineDetailModel &model, const KnownAppCatalogue &catalogue, AppCardCallbacks callbacks,
                       QWidget *parent = nullptr);
    AppCardGrid *grid() const { return m_grid; }
    void refresh();

private:
    MachineDetailModel &m_model;
    AppCardCallbacks m_callbacks;
    AppCardGrid *m_grid;
};

} // namespace machinepage
} // namespace vigilex
