/*
 * Keeps the "Running Apps" grid in step with the machine's fleet status. The constructor builds
 * the header and an AppCardGrid whose factory makes RunningAppCard widgets. It then connects the
 * status, apps, lock and catalogue-name signals to refresh() and runs it once. refresh() collects
 * the status's apps, turns their identifiers into grid keys and lets the grid match cards to keys,
 * then hands each card its status row by position.
 */
#include "console/machine/RunningAppsSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/RunningAppCard.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex::machinepage {

RunningAppsSection::RunningAppsSection(MachineDetailModel &model, const KnownAppCatalogue &catalogue,
                                       AppCardCallbacks callbacks, QWidget *parent)
    : QFrame(parent), m_model(model), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("section.runningApps"));
    setAccessibleName(QStringLiteral("Running Apps"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Running Apps"), QStringLiteral("app.badge.fill"), this);
    header->addStretch(1);
    column->addLayout(header);
    // The factory lambda stores a pointer to the catalogue, so the catalogue must outlive every
    // card the grid creates.
    const KnownAppCatalogue *names = &catalogue;
    m_grid = new AppCardGrid(
        [this, names](const QString &, QWidget *parent) -> QWidget * {
            // Each card gets a reference to this section's own m_callbacks member, which lives as
            // long as the section does.
            return new RunningAppCard(m_model, *names, m_callbacks, parent);
        },
        this);
    m_grid->setObjectName(QStringLiteral("runningAppsGrid"));
    m_grid->setAccessibleName(QStringLiteral("Running Apps"));
    column->addWidget(m_grid);
    // The status, each app's feedback and the lock show on the cards.
    connect(&m_model.status(), &MachineStatusModel::changed, this, &RunningAppsSection::refresh);
    connect(&m_model.apps(), &MachineAppsModel::changed, this, &RunningAppsSection::refresh);
    connect(&m_model, &MachineDetailModel::lockChanged, this, &RunningAppsSection::refresh);
    connect(&catalogue, &KnownAppCatalogue::namesChanged, this, &RunningAppsSection::refresh);
    refresh();
}

void RunningAppsSection::refresh()
{
    // Every app the status lists gets its card, an identifier listed twice included.
    std::vector<const FleetAppStatus *> apps;
    QStringList identifiers;
    // Without a fleet status both lists stay empty, and the grid is given no keys.
    if (const std::optional<FleetDeviceStatus> &status = m_model.status().fleetStatus()) {
        for (const FleetAppStatus &app : status->apps) {
            identifiers << app.app;
            apps.push_back(&app);
        }
    }
    // The loop below indexes keys by each app's position, so cardKeys must give one key per
    // identifier, in the same order.
    const QStringList keys = cardKeys(identifiers);
    m_grid->setKeys(keys);
    for (size_t i = 0; i < apps.size(); ++i) {
        // The cast holds because the grid's factory only ever makes RunningAppCard. The pointers
        // in apps point into the model's fleet status, so they stay valid only while that status
        // is left unchanged during this loop.
        static_cast<RunningAppCard *>(m_grid->card(keys[static_cast<qsizetype>(i)]))->show(*apps[i]);
    }
}

} // namespace vigilex::machinepage
