/*
 * Shows the Installed Apps section: a header with the app count and a grid of InstalledAppCard
 * widgets, one per app the machine reported. refresh() runs on every change of the apps model and
 * of the lock state. It rewrites the count, hands the grid one key per app and then fills each
 * card from its app. The grid creates and keeps cards by key, and its factory decides what kind of
 * card each key gets.
 */
#include "console/machine/InstalledAppsSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/InstalledAppCard.h"
#include "console/machine/MachineAppsModel.h"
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

InstalledAppsSection::InstalledAppsSection(MachineDetailModel &model, AppCardCallbacks callbacks, QWidget *parent)
    : QFrame(parent), m_model(model), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("section.installedApps"));
    setAccessibleName(QStringLiteral("Installed Apps"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Installed Apps"), QStringLiteral("square.stack.3d.up"), this);
    header->addStretch(1);
    m_count = sectionLabel(QStringLiteral("installedAppsCount"), this);
    kit::styleLabel(m_count, kit::TextStyle::caption, kit::Foreground::tertiary);
    header->addWidget(m_count);
    column->addLayout(header);
    m_grid = new AppCardGrid(
        [this](const QString &, QWidget *parent) -> QWidget * {
            return new InstalledAppCard(m_model, m_callbacks, parent);
        },
        this);
    m_grid->setObjectName(QStringLiteral("installedAppsGrid"));
    m_grid->setAccessibleName(QStringLiteral("Installed Apps"));
    column->addWidget(m_grid);
    connect(&m_model.apps(), &MachineAppsModel::changed, this, &InstalledAppsSection::refresh);
    // The lock decides whether each card shows its menu, so a lock change has to refresh the cards
    // too.
    connect(&m_model, &MachineDetailModel::lockChanged, this, &InstalledAppsSection::refresh);
    refresh();
}

void InstalledAppsSection::refresh()
{
    const std::vector<RemoteInstalledApp> &apps = m_model.apps().remoteInstalledApps();
    setLabelText(m_count, appsCountText(static_cast<qsizetype>(apps.size())));
    // Every reported app gets its card, in the server's order; a bundle id reported twice shows twice.
    QStringList bundleIds;
    for (const RemoteInstalledApp &app : apps) {
        bundleIds << app.bundleId;
    }
    // keys[i] is later read for apps[i], so cardKeys must return one key per bundle id, in the
    // same order.
    const QStringList keys = cardKeys(bundleIds);
    m_grid->setKeys(keys);
    for (size_t i = 0; i < apps.size(); ++i) {
        // The grid's factory only ever creates InstalledAppCard, so the cast matches the widget
        // the grid returns for that key.
        static_cast<InstalledAppCard *>(m_grid->card(keys[static_cast<qsizetype>(i)]))->show(apps[i]);
    }
}

} // namespace vigilex::machinepage
