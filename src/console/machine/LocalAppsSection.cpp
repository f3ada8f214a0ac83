/*
 * Shows the page's locally installed apps as a grid of LocalAppCard, under a header with a busy
 * indicator, a three-way filter and a rescan button, followed by an empty-state line and a count
 * line. The constructor builds the widgets and wires the filter and rescan button so that they
 * write only into the page's local apps model. It also connects the model's changed signal to
 * refresh(). refresh() then reads everything back from the model: scanning state, the selected
 * filter, the filtered cards and the texts. User input goes to the model, and the model's state
 * comes back to the widgets.
 */
#include "console/machine/LocalAppsSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/LocalAppCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {
namespace machinepage {

namespace {

// Segment i of the filter control stands for kFilters[i]; the mapping is used both when writing
// the model and when syncing the control back.
const MachineLocalAppsModel::AppFilter kFilters[] = {MachineLocalAppsModel::AppFilter::all,
                                                     MachineLocalAppsModel::AppFilter::running,
                                                     MachineLocalAppsModel::AppFilter::stopped};

} // namespace

LocalAppsSection::LocalAppsSection(MachineDetailModel &model, QWidget *parent) : QFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("section.localApps"));
    setAccessibleName(QStringLiteral("Installed QUAV Apps"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Installed QUAV Apps"), QStringLiteral("app.badge"), this);
    header->addStretch(1);
    m_scanning = new kit::BusyIndicator(14, this);
    m_scanning->setObjectName(QStringLiteral("scanningApps"));
    m_scanning->setAccessibleName(QStringLiteral("Scanning apps"));
    header->addWidget(m_scanning);
    QStringList titles;
    for (const MachineLocalAppsModel::AppFilter filter : kFilters) {
        titles << filterTitle(filter);
    }
    m_filter = new kit::SegmentedControl(titles, this);
    m_filter->setObjectName(QStringLiteral("appFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setFixedWidth(220);
    header->addWidget(m_filter);
    m_rescan = kit::plainSymbolButton(QString(), QStringLiteral("arrow.clockwise"), kit::color(kit::SystemColor::blue),
                                      QStringLiteral("rescanAppsButton"), this);
    m_rescan->setAccessibleName(QStringLiteral("Scan Again"));
    m_rescan->setToolTip(QStringLiteral("Scan Again"));
    header->addWidget(m_rescan);
    column->addLayout(header);

    // The grid asks this factory for a card per new key; the key itself is not needed to build the
    // card.
    m_grid =
        new AppCardGrid([](const QString &, QWidget *parent) -> QWidget * { return new LocalAppCard(parent); }, this);
    m_grid->setObjectName(QStringLiteral("localAppsGrid"));
    m_grid->setAccessibleName(QStringLiteral("Installed QUAV Apps"));
    column->addWidget(m_grid);
    m_empty = sectionLabel(QStringLiteral("localAppsEmpty"), this);
    kit::styleLabel(m_empty, kit::TextStyle::subheadline, kit::Foreground::secondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 12, 0, 12);
    column->addWidget(m_empty);
    m_count = sectionLabel(QStringLiteral("localAppsCount"), this);
    kit::styleLabel(m_count, kit::TextStyle::caption, kit::Foreground::tertiary);
    column->addWidget(m_count);

    connect(m_filter, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        // The bound 3 is the number of kFilters; an index of -1 or any other out-of-range value is
        // ignored.
        if (index >= 0 && index < 3) {
            m_model.localApps().setAppFilter(kFilters[index]);
        }
    });
    connect(m_rescan, &QToolButton::clicked, this, [this] {
        // A press during a scan starts nothing; refresh also disables the button then.
        if (!m_model.localApps().isScanningApps()) {
            m_model.localApps().scanLocalApps();
        }
    });
    connect(&m_model.localApps(), &MachineLocalAppsModel::changed, this, &LocalAppsSection::refresh);
    // Fills the section from the model's current state before any change arrives.
    refresh();
}

void LocalAppsSection::refresh()
{
    const MachineLocalAppsModel &model = m_model.localApps();
    const bool scanning = model.isScanningApps();
    setShown(m_scanning, scanning);
    m_rescan->setEnabled(!scanning);
    for (int i = 0; i < 3; ++i) {
        // The blocker keeps setCurrentIndex from emitting currentIndexChanged, which would write
        // the same filter back into the model and trigger another change.
        if (kFilters[i] == model.appFilter() && m_filter->currentIndex() != i) {
            const QSignalBlocker blocker(m_filter);
            m_filter->setCurrentIndex(i);
        }
    }
    // While a scan runs the previous cards stay.
    const std::vector<InstalledApp> apps = filteredApps(model.installedApps(), model.appFilter());
    QStringList keys;
    for (const InstalledApp &app : apps) {
        keys << app.bundleId;
    }
    // The grid is keyed by bundle id, so duplicates share one card: for the bundle ids [a, b, a],
    // the keys become [a, b] and card a ends up showing the third app, whose show() call runs
    // last.
    keys.removeDuplicates();
    m_grid->setKeys(keys);
    const QDateTime now = m_model.now();
    for (const InstalledApp &app : apps) {
        // The cast holds because the grid's factory makes a LocalAppCard for every key.
        static_cast<LocalAppCard *>(m_grid->card(app.bundleId))->show(app, now);
    }
    // During a scan the grid stays visible even when it is empty, and the empty line is shown only
    // when there are no apps and no scan is running.
    setShown(m_grid, !apps.empty() || scanning);
    setShown(m_empty, apps.empty() && !scanning);
    // The empty text depends on whether any apps are installed at all, unfiltered, so a filter
    // with no matches reads differently from a machine with no apps.
    setLabelText(m_empty, localAppsEmptyText(!model.installedApps().empty()));
    // The count is taken from the unfiltered list.
    setLabelText(m_count, localAppsCountText(model.installedApps()));
}

} // namespace machinepage
} // namespace vigilex
