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

// "Installed Apps" of the Software tab: one card per reported app, in the server's order.
class InstalledAppsSection : public QFrame
{
    Q_OBJECT
public:
    InstalledAppsSection(MachineDetailModel &model, AppCardCallbacks callbacks, QWidget *parent = nullptr);
    AppCardGrid *grid() const { return m_grid; }
    void refresh();

private:
    MachineDetailModel &m_model;
    AppCardCallbacks m_callbacks;
    QLabel *m_count;
    AppCardGrid *m_grid;
};

} // namespace machinepage
} // namespace vigilex
