// view-shots: the kit's shared pieces: symbols, gauges, the flow layout, day chips, elided labels.
#include "Areas.h"
#include "ShotRegistry.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CircularGauge.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/LevelColor.h"
#include "console/kit/Palette.h"
#include "console/kit/RingGauge.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vigilex::shots {

namespace {

// Grids every name from kit::symbolNames() in four columns, with colours cycling through five
// entries, the first a default QColor; e.g. symbol 6 lands at row 1, column 2 with colour index 1,
// blue.
QWidget *symbolSheet()
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    grid->setSpacing(6);
    const QStringList names = kit::symbolNames();
    const QList<QColor> colours{QColor(), kit::color(kit::SystemColor::blue), kit::color(kit::SystemColor::green),
                                kit::color(kit::SystemColor::orange), kit::color(kit::SystemColor::red)};
    constexpr int kColumns = 4;
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(2, 2, 2, 2);
        // The third argument is 22 here and 60 in largeSymbolSheet.
        row->addWidget(new kit::SymbolLabel(names[i], colours[i % colours.size()], 22));
        auto *label = new QLabel(names[i]);
        label->setFont(kit::textFont(kit::TextStyle::caption));
        // Stretch 1 gives the caption the room left beside the symbol.
        row->addWidget(label, 1);
        grid->addWidget(cell, i / kColumns, i % kColumns);
    }
    return sheet;
}

// The symbols of the tray, the credential views and the console pages, large enough to judge their drawing.
QWidget *largeSymbolSheet()
{
    // Names are listed by hand rather than taken from symbolNames(); with five columns the 27
    // names fill five rows and two cells of a sixth, each symbol above its caption.
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    const QStringList names{"shield.checkered",
                            "exclamationmark.triangle.fill",
                            "checkmark.circle.fill",
                            "xmark.circle.fill",
                            "clock.fill",
                            "clock.badge.exclamationmark.fill",
                            "exclamationmark.circle.fill",
                            "nosign",
                            "questionmark.circle.fill",
                            "arrow.clockwise",
                            "folder.badge.questionmark",
                            "doc.badge.plus",
                            "circle",
                            "circle.inset.filled",
                            "pencil",
                            "trash",
                            "desktopcomputer",
                            "bell",
                            "gearshape",
                            "arrow.triangle.2.circlepath",
                            "arrow.triangle.swap",
                            "clock.badge",
                            "clock.arrow.counterclockwise",
                            "gear",
                            "laptopcomputer",
                            "lock.open",
                            "pin"};
    constexpr int kColumns = 5;
    for (int i = 0; i < names.size(); ++i) {
        auto *cell = new QVBoxLayout;
        // A default QColor, as in the first colour of symbolSheet.
        cell->addWidget(new kit::SymbolLabel(names[i], QColor(), 60), 0, Qt::AlignHCenter);
        auto *label = new QLabel(names[i]);
        label->setFont(kit::textFont(kit::TextStyle::caption));
        cell->addWidget(label, 0, Qt::AlignHCenter);
        grid->addLayout(cell, i / kColumns, i % kColumns);
    }
    return sheet;
}

// Circular gauges (CPU, RAM, Disk) and ring gauges at the colour thresholds, a busy indicator.
QWidget *gaugeSheet()
{
    auto *sheet = new QWidget;
    auto *grid = new QGridLayout(sheet);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    struct Level
    {
        const char *title;
        double fraction;
    };
    // One column per level; each tint comes from levelColor with 0.75 and 0.9 as thresholds and
    // green as the colour argument: 0.37 is below both, 0.8 between, 0.95 above both, and 1.25 is
    // above 1.0.
    const Level levels[] = {{"CPU", 0.37}, {"RAM", 0.8}, {"Disk", 0.95}, {"Over", 1.25}};
    int column = 0;
    for (const Level &level : levels) {
        const QColor tint = kit::levelColor(level.fraction, 0.75, 0.9, kit::color(kit::SystemColor::green));
        auto *gauge = new kit::CircularGauge;
        gauge->setValue(level.fraction);
        // Rounds the fraction to a percentage: 0.37 gives "37%", 1.25 gives "125%".
        gauge->setCentreText(QString::number(qRound(level.fraction * 100)) + QLatin1Char('%'));
        gauge->setTint(tint);
        gauge->setAccessibleName(QString::fromLatin1(level.title));
        grid->addWidget(gauge, 0, column, Qt::AlignHCenter);
        auto *ring = new kit::RingGauge;
        ring->setValue(level.fraction);
        // The ring reuses the gauge's text and tint, so both rows of a column match.
        ring->setCentreText(gauge->centreText());
        ring->setTint(tint);
        grid->addWidget(ring, 1, column, Qt::AlignHCenter);
        auto *title = new QLabel(QString::fromLatin1(level.title));
        title->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        grid->addWidget(title, 2, column, Qt::AlignHCenter);
        ++column;
    }
    // After the loop column is 4, so the busy indicator takes a fifth column in the first row.
    grid->addWidget(new kit::BusyIndicator(20), 0, column, Qt::AlignCenter);
    return sheet;
}

// Chips in a flow layout, day chips on a Monday-to-Friday mask, and elided labels.
QWidget *flowSheet()
{
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    auto *chips = new QWidget;
    // The chips widget has no layout of its own besides this flow layout; 8 is passed with it and
    // the margins are zeroed so the chips start at the column's edge.
    auto *flow = new kit::FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const char *name : {"Photo Booth Pro", "Kiosk Viewer", "Lightroom", "Capture One", "Print Station", "Preview",
                             "Slideshow", "Uploader", "Backup Helper"}) {
        auto *chip = new QPushButton(QString::fromLatin1(name));
        chip->setFont(kit::textFont(kit::TextStyle::caption));
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    // The mask sits in a shared_ptr captured by both lambdas, so the getter returns what the
    // setter stored and the mask outlives flowSheet's return.
    auto days = std::make_shared<Weekdays>(Weekdays::mondayToFriday());
    column->addWidget(new kit::DayChipRow([days] { return *days; }, [days](Weekdays d) { *days = d; }));
    // A long path elided in the middle, above a short text for comparison.
    column->addWidget(new kit::ElidedLabel(
        QStringLiteral("/Users/Shared/Morvane/Events/2026/Winter Gala/Exports/Final selection/portrait-0042.jpg"),
        Qt::ElideMiddle));
    column->addWidget(new kit::ElidedLabel(QStringLiteral("A short name")));
    // The stretch keeps the rows at the top when the shot is taller than they need.
    column->addStretch(1);
    return sheet;
}

} // namespace

void addKitShots(ShotRegistry &registry)
{
    // The kit sheets are plain functions, passed directly as Shot::make.
    registry.add(QStringLiteral("symbols"), {QStringLiteral("every symbol of the icon table"), symbolSheet, QSize()});
    registry.add(
        QStringLiteral("symbols-large"),
        {QStringLiteral("the tray's, credential views' and console pages' symbols, large"), largeSymbolSheet, QSize()});
    registry.add(
        QStringLiteral("kit-gauges"),
        {QStringLiteral("circular and ring gauges at each colour level, a busy indicator"), gaugeSheet, QSize()});
    registry.add(QStringLiteral("kit-flow"),
                 {QStringLiteral("chips in a flow layout, day chips, elided labels"), flowSheet, QSize(360, 220)});
}

} // namespace vigilex::shots
