/*
 * Builds and refreshes the System Scout card from the status model's telemetry snapshot. The
 * constructor lays out three gauge tiles, a ValueRowList, a battery row and an updated caption,
 * and keeps pointers to each. Refresh runs once at construction and again on every status change.
 * It fills the widgets through the scoutcards helpers gaugeTiles, systemRows, batteryRow and
 * updatedText. With no snapshot, refresh leaves every widget as it was.
 */
#include "console/machine/SystemScoutSection.h"

#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/RingGauge.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/SectionParts.h"
#include "console/machine/ValueRowList.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

SystemScoutSection::SystemScoutSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.systemScout"), QStringLiteral("System Scout"),
                  QStringLiteral("heart.text.square"), parent),
      m_model(model)
{
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Each tile is a centred gauge over a bold title and a tertiary caption. Equal column stretch
    // keeps the tiles equally wide. The three vectors stay parallel by index.
    for (int i = 0; i < 3; ++i) {
        auto *tile = new QWidget(this);
        tile->setMinimumWidth(10);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *gauge = new kit::RingGauge(tile);
        column->addWidget(gauge, 0, Qt::AlignHCenter);
        auto *title = sectionLabel(QStringLiteral("gaugeTitle"), tile);
        title->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        column->addWidget(title, 0, Qt::AlignHCenter);
        auto *caption = sectionLabel(QStringLiteral("gaugeCaption"), tile);
        kit::styleLabel(caption, kit::TextStyle::caption2, kit::Foreground::tertiary);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        grid->addWidget(tile, 0, i);
        grid->setColumnStretch(i, 1);
        m_gauges.push_back(gauge);
        m_titles.push_back(title);
        m_captions.push_back(caption);
    }
    body()->addLayout(grid);

    auto *details = new QWidget(this);
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(6);
    m_rows = new ValueRowList(QStringLiteral("systemScoutRows"), details);
    detailColumn->addWidget(m_rows);
    m_batteryRow = new QWidget(details);
    m_batteryRow->setObjectName(QStringLiteral("batteryRow"));
    auto *battery = new QHBoxLayout(m_batteryRow);
    battery->setContentsMargins(0, 0, 0, 0);
    battery->setSpacing(4);
    auto *batteryName = sectionLabel(QStringLiteral("rowLabel"), m_batteryRow);
    kit::styleLabel(batteryName, kit::TextStyle::callout, kit::Foreground::secondary);
    setLabelText(batteryName, QStringLiteral("Battery"));
    battery->addWidget(batteryName);
    battery->addStretch(1);
    // A green bolt at the caption2 design point size, shown only while the machine is plugged in.
    m_bolt = new kit::SymbolLabel(QStringLiteral("bolt.fill"), kit::color(kit::SystemColor::green),
                                  kit::designPointSize(kit::TextStyle::caption2), m_batteryRow);
    m_bolt->setObjectName(QStringLiteral("pluggedIn"));
    m_bolt->setAccessibleName(QStringLiteral("Plugged in"));
    battery->addWidget(m_bolt);
    m_battery = sectionLabel(QStringLiteral("batteryLevel"), m_batteryRow);
    // The level label carries only the level text; its description ties it to the battery.
    m_battery->setAccessibleDescription(QStringLiteral("Battery"));
    battery->addWidget(m_battery);
    detailColumn->addWidget(m_batteryRow);
    body()->addWidget(details);

    m_updated = sectionLabel(QStringLiteral("systemScoutUpdated"), this);
    kit::styleLabel(m_updated, kit::TextStyle::caption2, kit::Foreground::tertiary);
    body()->addWidget(m_updated);

    connect(&model.status(), &MachineStatusModel::changed, this, &SystemScoutSection::refresh);
    refresh();
}

void SystemScoutSection::refresh()
{
    const std::optional<DeviceTelemetrySnapshot> &snapshot = m_model.status().telemetry();
    if (!snapshot) {
        return; // the page hides the card
    }
    const std::vector<scoutcards::GaugeTile> tiles = scoutcards::gaugeTiles(*snapshot);
    // Fills only as many gauges as both lists have; if gaugeTiles returns fewer than three tiles,
    // the remaining gauges keep their previous values.
    for (size_t i = 0; i < tiles.size() && i < m_gauges.size(); ++i) {
        const scoutcards::GaugeTile &tile = tiles[i];
        kit::RingGauge *gauge = m_gauges[i];
        // The object name follows the tile's title, so a tile titled CPU names its gauge
        // gauge.CPU.
        gauge->setObjectName(QStringLiteral("gauge.") + tile.title);
        gauge->setAccessibleName(tile.title);
        gauge->setValue(tile.fraction);
        gauge->setCentreText(tile.percentText);
        gauge->setTint(toneColor(tile.tone));
        setLabelText(m_titles[i], tile.title);
        setLabelText(m_captions[i], tile.caption);
    }
    m_rows->setRows(scoutcards::systemRows(*snapshot));
    const std::optional<scoutcards::BatteryRow> battery = scoutcards::batteryRow(*snapshot);
    // The whole row hides when batteryRow gives no value; its label and bolt are then left
    // unchanged.
    m_batteryRow->setVisible(battery.has_value());
    if (battery) {
        m_bolt->setVisible(battery->pluggedIn);
        setLabelText(m_battery, battery->level);
        // The style is applied again on each refresh because the tone can change along with the
        // level.
        kit::styleLabel(m_battery, kit::TextStyle::callout, toneColor(battery->tone));
    }
    // Worked out at every redraw, so it ages with the page's reloads.
    setLabelText(m_updated, scoutcards::updatedText(*snapshot, m_model.now()));
}

} // namespace vigilex::machinepage
