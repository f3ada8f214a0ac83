#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/SectionParts.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace vigilex {

class ThisComputerApps;

namespace kit {
class BusyIndicator;
class ColorDot;
class ElidedLabel;
class SegmentedControl;
} // namespace kit

// The scan of this computer's maker's applications: the two discoveries (every app root, then the
// applications folder alone) of one scan, merged (machinepage::mergeLocalApps). A page deleted while it runs
// drops the result.
QCoro::Task<std::vector<InstalledApp>> collectLocalApps(const ThisComputerApps &apps);

namespace machinepage {

// One card of "Installed QUAV Apps".
class LocalAppCard : public TintedCard
{
    Q_OBJECT
public:
    explicit LocalAppCard(QWidget *parent = nullptr);
    void show(const InstalledApp &app, const QDateTime &now);

private:
    kit::ColorDot *m_dot;
    kit::ElidedLabel *m_name;
    kit::ElidedLabel *m_bundleId;
    QLabel *m_version;
    QLabel *m_build;
    QWidget *m_lastOpenedRow;
    QLabel *m_lastOpened;
    QLabel *m_size;
};

// "Installed QUAV Apps" of this computer's page: the filter, the cards, the count line and the rescan button.
// Bound to the page model.
class LocalAppsSection : public QFrame
{
    Q_OBJECT
public:
    explicit LocalAppsSection(MachineDetailModel &model, QWidget *parent = nullptr);
    AppCardGrid *grid() const { return m_grid; }
    void refresh();

private:
    MachineDetailModel &m_model;
    kit::BusyIndicator *m_scanning;
    kit::SegmentedControl *m_filter;
    QToolButton *m_rescan;
    AppCardGrid *m_grid;
    QLabel *m_empty;
    QLabel *m_count;
};

} // namespace machinepage
} // namespace vigilex
