/*
 * Implements the three scout cards and the ValueRowList they share. Each section builds its fixed
 * widgets once, connects MachineStatusModel::changed to refresh(), and runs refresh() right away.
 * refresh() reads the model's telemetry snapshot, asks the scoutcards rules for texts and tones
 * and writes them into the widgets. With no snapshot it returns and leaves whatever was shown
 * before. ValueRowList and the App Scout card compare new data with what they last showed, so
 * unchanged data rebuilds no widgets, and toneColor maps every Tone to a palette colour.
 */
#include "console/machine/AppScoutSection.h"
#include "console/machine/NetworkScoutSection.h"
#include "console/machine/SystemScoutSection.h"
#include "console/machine/ValueRowList.h"

#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/RingGauge.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/SectionParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

using scoutcards::Tone;

namespace {

// Primary is handled after the switch, so it is also the colour for any value outside the enum.
QColor toneColor(Tone tone)
{
    switch (tone) {
    case Tone::green:
        return kit::color(kit::SystemColor::green);
    case Tone::orange:
        return kit::color(kit::SystemColor::orange);
    case Tone::red:
        return kit::color(kit::SystemColor::red);
    case Tone::secondary:
        return kit::color(kit::Foreground::secondary);
    case Tone::primary:
        break;
    }
    return kit::color(kit::Foreground::primary);
}

// A labeled value row: the label dimmed at the leading edge, the value at the trailing edge.
QWidget *valueRow(const QString &label, QLabel **labelOut, QLabel **valueOut, QWidget *parent)
{
    // The caller gets both labels through the out parameters so it can fill and restyle the value
    // later. The value can be selected with the mouse so its text can be copied.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = sectionLabel(QStringLiteral("rowLabel"), row);
    kit::styleLabel(name, kit::TextStyle::callout, kit::Foreground::secondary);
    setLabelText(name, label);
    layout->addWidget(name);
    layout->addStretch(1);
    auto *value = sectionLabel(QStringLiteral("rowValue"), row);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value);
    *labelOut = name;
    *valueOut = value;
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Value rows

ValueRowList::ValueRowList(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    // Starts with no rows; setRows creates them.
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
}

// There are three cases. Identical rows change nothing. Rows with the same labels in the same
// order keep their widgets and only get new values, descriptions and tones. Any other change
// deletes every row and builds new ones. For example, a new primary address keeps the network
// rows, while an interface going inactive changes the count and rebuilds them. m_labels, m_values
// and m_rows always stay index-aligned.
void ValueRowList::setRows(const std::vector<scoutcards::ValueRow> &rows)
{
    if (rows == m_rows) {
        return;
    }
    bool sameLabels = rows.size() == m_rows.size();
    for (size_t i = 0; sameLabels && i < rows.size(); ++i) {
        sameLabels = rows[i].label == m_rows[i].label;
    }
    if (!sameLabels) {
        // Takes items until the layout is empty; stretch items have no widget, and deleting a null
        // widget pointer does nothing.
        while (QLayoutItem *item = layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_labels.clear();
        m_values.clear();
        for (const scoutcards::ValueRow &row : rows) {
            QLabel *label = nullptr;
            QLabel *value = nullptr;
            layout()->addWidget(valueRow(row.label, &label, &value, this));
            m_labels.push_back(label);
            m_values.push_back(value);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        setLabelText(m_values[i], rows[i].value);
        // Trimming drops the two-space indent of interface rows, so "  en0" is described as "en0".
        m_values[i]->setAccessibleDescription(rows[i].label.trimmed());
        kit::styleLabel(m_values[i], kit::TextStyle::callout, toneColor(rows[i].tone));
    }
    // Stored last, so the next call compares against exactly what is on screen.
    m_rows = rows;
}

// Returns the value label of the first row whose label matches exactly, leading spaces included,
// or nullptr when no row matches.
QLabel *ValueRowList::valueLabel(const QString &label) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].label == label) {
            return m_values[i];
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// System Scout

SystemScoutSection::SystemScoutSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.systemScout"), QStringLiteral("System Scout"),
                  QStringLiteral("heart.text.square"), parent),
      m_model(model)
{
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Three tiles, one each for the CPU, RAM and Disk gauges; refresh() fills only as many as both
    // lists hold.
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
    // The battery row sits outside the list because it carries the bolt icon between its label and
    // its value.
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
    m_bolt = new kit::SymbolLabel(QStringLiteral("bolt.fill"), kit::color(kit::SystemColor::green),
                                  kit::designPointSize(kit::TextStyle::caption2), m_batteryRow);
    m_bolt->setObjectName(QStringLiteral("pluggedIn"));
    m_bolt->setAccessibleName(QStringLiteral("Plugged in"));
    battery->addWidget(m_bolt);
    m_battery = sectionLabel(QStringLiteral("batteryLevel"), m_batteryRow);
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
    // A reference into the model's status, read fresh on every refresh.
    const std::optional<DeviceTelemetrySnapshot> &snapshot = m_model.status().telemetry();
    if (!snapshot) {
        return; // the page hides the card
    }
    const std::vector<scoutcards::GaugeTile> tiles = scoutcards::gaugeTiles(*snapshot);
    for (size_t i = 0; i < tiles.size() && i < m_gauges.size(); ++i) {
        const scoutcards::GaugeTile &tile = tiles[i];
        kit::RingGauge *gauge = m_gauges[i];
        // The object name follows the tile's title, for example "gauge.CPU".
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
    // The whole row is hidden when the snapshot has no battery level; the bolt shows only while
    // plugged in.
    m_batteryRow->setVisible(battery.has_value());
    if (battery) {
        m_bolt->setVisible(battery->pluggedIn);
        setLabelText(m_battery, battery->level);
        kit::styleLabel(m_battery, kit::TextStyle::callout, toneColor(battery->tone));
    }
    // Worked out at every redraw, so it ages with the page's reloads.
    setLabelText(m_updated, scoutcards::updatedText(*snapshot, m_model.now()));
}

// ---------------------------------------------------------------------------------------------------------
// Network Scout

NetworkScoutSection::NetworkScoutSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.networkScout"), QStringLiteral("Network Scout"), QStringLiteral("network"),
                  parent),
      m_model(model)
{
    // The rows and the empty line share the card; refresh() shows exactly one of them.
    m_rows = new ValueRowList(QStringLiteral("networkScoutRows"), this);
    body()->addWidget(m_rows);
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("networkScoutEmpty"));
    auto *empty = new QHBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(6);
    empty->addWidget(new kit::SymbolLabel(QStringLiteral("wifi.slash"), kit::color(kit::SystemColor::red),
                                          kit::designPointSize(kit::TextStyle::callout), m_empty));
    auto *text = sectionLabel(QStringLiteral("networkScoutEmptyText"), m_empty);
    kit::styleLabel(text, kit::TextStyle::callout, kit::Foreground::secondary);
    setLabelText(text, scoutcards::noNetworkDataText());
    empty->addWidget(text);
    empty->addStretch(1);
    body()->addWidget(m_empty);

    connect(&model.status(), &MachineStatusModel::changed, this, &NetworkScoutSection::refresh);
    refresh();
}

void NetworkScoutSection::refresh()
{
    const std::optional<DeviceTelemetrySnapshot> &snapshot = m_model.status().telemetry();
    if (!snapshot) {
        return;
    }
    const std::vector<scoutcards::ValueRow> rows = scoutcards::networkRows(*snapshot);
    m_rows->setRows(rows);
    // Shows either the rows or the no-data line, never both.
    m_rows->setVisible(!rows.empty());
    m_empty->setVisible(rows.empty());
}

// ---------------------------------------------------------------------------------------------------------
// App Scout

AppScoutSection::AppScoutSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.appScout"), QStringLiteral("App Scout"),
                  QStringLiteral("app.badge.checkmark"), parent),
      m_model(model)
{
    // A container that rebuild() empties and refills, so the card's blocks can change shape
    // between snapshots.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("appScoutContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    body()->addWidget(m_content);
    connect(&model.status(), &MachineStatusModel::changed, this, &AppScoutSection::refresh);
    refresh();
}

void AppScoutSection::refresh()
{
    const std::optional<DeviceTelemetrySnapshot> &snapshot = m_model.status().telemetry();
    if (!snapshot) {
        return;
    }
    scoutcards::AppScout scout = scoutcards::appScout(*snapshot);
    // m_built makes the first refresh always build, even when the new scout equals the
    // default-constructed m_shown.
    if (m_built && scout == m_shown) {
        return;
    }
    // Stored before rebuilding, because rebuild() reads only m_shown.
    m_shown = std::move(scout);
    m_built = true;
    rebuild();
}

void AppScoutSection::rebuild()
{
    QLayout *column = m_content->layout();
    // Removes and deletes every block from the last build before adding the new ones.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_shown.activeApp) {
        auto *front = new QWidget(m_content);
        front->setObjectName(QStringLiteral("appScoutFront"));
        auto *rows = new QVBoxLayout(front);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        auto *active = new ValueRowList(QStringLiteral("appScoutActive"), front);
        // A one-row list gives the front app the same label-and-value look as the other rows.
        active->setRows({{QStringLiteral("Active App"), *m_shown.activeApp, Tone::primary}});
        rows->addWidget(active);
        if (m_shown.browserURL) {
            auto *urlRow = new QHBoxLayout();
            auto *label = sectionLabel(QStringLiteral("rowLabel"), front);
            kit::styleLabel(label, kit::TextStyle::callout, kit::Foreground::secondary);
            setLabelText(label, QStringLiteral("URL"));
            urlRow->addWidget(label);
            urlRow->addStretch(1);
            // Elided in the middle so the start and end of a long URL both stay visible.
            auto *url = new kit::ElidedLabel(*m_shown.browserURL, Qt::ElideMiddle, front);
            url->setObjectName(QStringLiteral("appScoutURL"));
            kit::styleLabel(url, kit::TextStyle::callout, kit::color(kit::SystemColor::blue));
            // A stretch of 1 gives the URL all the width the label leaves over.
            urlRow->addWidget(url, 1);
            rows->addLayout(urlRow);
        }
        column->addWidget(front);
    }
    if (m_shown.hungText) {
        auto *hung = new QWidget(m_content);
        hung->setObjectName(QStringLiteral("appScoutHung"));
        auto *row = new QHBoxLayout(hung);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new kit::SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                            kit::color(kit::SystemColor::red),
                                            kit::designPointSize(kit::TextStyle::caption), hung));
        auto *text = sectionLabel(QStringLiteral("appScoutHungText"), hung);
        text->setWordWrap(true);
        kit::styleLabel(text, kit::TextStyle::caption, kit::color(kit::SystemColor::red));
        setLabelText(text, *m_shown.hungText);
        row->addWidget(text, 1);
        column->addWidget(hung);
    }
    if (m_shown.runningCount) {
        auto *running = new QWidget(m_content);
        running->setObjectName(QStringLiteral("appScoutRunning"));
        auto *rows = new QVBoxLayout(running);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        auto *count = new ValueRowList(QStringLiteral("appScoutRunningCount"), running);
        count->setRows({{QStringLiteral("Running Apps"), *m_shown.runningCount, Tone::primary}});
        rows->addWidget(count);
        // One line per running entry, in snapshot order, duplicates included.
        for (const scoutcards::RunningAppRow &app : m_shown.running) {
            auto *line = new QWidget(running);
            line->setObjectName(QStringLiteral("runningApp"));
            line->setAccessibleName(app.bundleId);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(new kit::ColorDot(kit::color(kit::SystemColor::green), 6, line));
            auto *name = sectionLabel(QStringLiteral("runningAppName"), line);
            kit::styleLabel(name, kit::TextStyle::caption, kit::Foreground::secondary);
            setLabelText(name, app.name);
            row->addWidget(name);
            row->addStretch(1);
            auto *id = sectionLabel(QStringLiteral("runningAppId"), line);
            id->setFont(kit::monospacedFont(kit::TextStyle::caption2));
            kit::setForegroundColor(id, kit::color(kit::Foreground::tertiary));
            setLabelText(id, app.bundleId);
            row->addWidget(id);
            rows->addWidget(line);
        }
        column->addWidget(running);
    }
    // Added only when the rules found nothing else to show, so it never sits beside the other
    // blocks.
    if (m_shown.showEmpty) {
        auto *empty = sectionLabel(QStringLiteral("appScoutEmpty"), m_content);
        kit::styleLabel(empty, kit::TextStyle::callout, kit::Foreground::secondary);
        setLabelText(empty, scoutcards::noAppActivityText());
        column->addWidget(empty);
    }
}

} // namespace vigilex::machinepage
