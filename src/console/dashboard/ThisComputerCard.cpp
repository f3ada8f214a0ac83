/*
 * Builds the dashboard's top card from three parts: identity details with the check-in state, a
 * row of gauges, and a scout report of status rows plus an optional battery row. The constructor
 * creates every widget once and keeps pointers to those that change; setValues then rewrites their
 * text, colours and accessible names. The three parts and four dividers share one grid, placed by
 * arrange side by side or stacked, and setStacked rebuilds that grid only when the mode changes.
 */
#include "console/dashboard/ThisComputerCard.h"

#include "console/dashboard/DashboardTone.h"
#include "console/kit/AssistiveName.h"
#include "console/kit/CircularGauge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::dashboard {

namespace {

// A name on the left in the secondary style and a value on the right.
kit::ElidedLabel *addDetailRow(QVBoxLayout *layout, const QString &name, QWidget *parent, bool monospaced = false,
                               QLabel **nameLabel = nullptr)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *title = kit::plainLabel(QString(), line);
    title->setText(name);
    kit::styleLabel(title, kit::TextStyle::callout, kit::Foreground::secondary);
    // Long values (a serial, a model name) are shortened in the middle rather than widening the card.
    auto *value = new kit::ElidedLabel(QString(), Qt::ElideMiddle, line);
    kit::styleLabel(value, kit::TextStyle::callout);
    // Of the rows built here, only the serial asks for a monospaced value.
    if (monospaced) {
        value->setFont(kit::monospacedFont(kit::TextStyle::callout));
    }
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setAccessibleName(name);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(value, 1);
    layout->addWidget(line);
    // The caller gets the name label when it must rewrite it, as the System row does with the OS
    // name.
    if (nameLabel) {
        *nameLabel = title;
    }
    return value;
}

} // namespace

ThisComputerCard::ThisComputerCard(QWidget *parent) : kit::CardFrame(QString(), parent)
{
    setObjectName(QStringLiteral("thisComputerCard"));
    setAccessibleName(QStringLiteral("This Computer"));
    // One grid holds all parts and dividers, so arrange can move them between a row and a column
    // without rebuilding them.
    m_columns = new QGridLayout();
    m_columns->setHorizontalSpacing(12);
    m_columns->setVerticalSpacing(10);
    contentLayout()->addLayout(m_columns);

    // Column 1: which computer this is, and whether it checks in.
    auto *details = new QVBoxLayout();
    details->setSpacing(3);
    auto *heading = new QHBoxLayout();
    heading->addWidget(
        new kit::SymbolLabel(QStringLiteral("desktopcomputer"), kit::color(kit::Foreground::primary), 13, this));
    QLabel *title = kit::plainLabel(QString(), this);
    title->setText(QStringLiteral("This Computer"));
    kit::styleLabel(title, kit::TextStyle::headline);
    heading->addWidget(title);
    heading->addStretch(1);
    details->addLayout(heading);
    m_checkIn = new QWidget(this);
    m_checkIn->setObjectName(QStringLiteral("checkIn"));
    auto *checkIn = new QHBoxLayout(m_checkIn);
    checkIn->setContentsMargins(0, 0, 0, 0);
    checkIn->setSpacing(4);
    m_healthSymbol =
        new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::caption), m_checkIn);
    m_healthText = kit::plainLabel(QString(), m_checkIn);
    kit::styleLabel(m_healthText, kit::TextStyle::caption, kit::Foreground::secondary);
    checkIn->addWidget(m_healthSymbol);
    checkIn->addWidget(m_healthText);
    checkIn->addStretch(1);
    details->addWidget(m_checkIn);
    details->addSpacing(6);
    m_model = addDetailRow(details, QStringLiteral("Model"), this);
    // The System row's title is kept so setValues can replace it with the OS name.
    m_osVersion = addDetailRow(details, QStringLiteral("System"), this, false, &m_osName);
    m_serial = addDetailRow(details, QStringLiteral("Serial"), this, true);
    m_uptime = addDetailRow(details, QStringLiteral("Uptime"), this);
    // Short figures are never shortened: only the serial and the model give way to a narrow window.
    m_osVersion->setShortenable(false);
    m_uptime->setShortenable(false);
    details->addStretch(1);
    // m_parts keeps the three part layouts in display order; arrange places them by this index.
    m_parts[0] = details;
    // Two vertical dividers separate the parts side by side, and two horizontal ones when stacked;
    // arrange shows only the pair in use.
    m_dividers[0] = kit::divider(this, Qt::Vertical);
    m_dividers[1] = kit::divider(this, Qt::Vertical);
    m_dividers[2] = kit::divider(this);
    m_dividers[3] = kit::divider(this);

    // Column 2: the gauges.
    auto *gauges = new QHBoxLayout();
    gauges->setSpacing(12);
    gauges->addStretch(1);
    // Each gauge sits in a column with a bold title and a smaller subtitle below, all filled in by
    // setValues.
    for (size_t i = 0; i < m_gauges.size(); ++i) {
        auto *stack = new QVBoxLayout();
        stack->setSpacing(2);
        m_gauges[i] = new kit::CircularGauge(this);
        stack->addWidget(m_gauges[i], 0, Qt::AlignHCenter);
        m_gaugeTitles[i] = kit::plainLabel(QString(), this);
        m_gaugeTitles[i]->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        m_gaugeTitles[i]->setAlignment(Qt::AlignHCenter);
        stack->addWidget(m_gaugeTitles[i]);
        m_gaugeSubtitles[i] = kit::plainLabel(QString(), this);
        kit::styleLabel(m_gaugeSubtitles[i], kit::TextStyle::caption2, kit::Foreground::tertiary);
        m_gaugeSubtitles[i]->setAlignment(Qt::AlignHCenter);
        stack->addWidget(m_gaugeSubtitles[i]);
        stack->addStretch(1);
        gauges->addLayout(stack);
    }
    gauges->addStretch(1);
    m_parts[1] = gauges;

    // Column 3: the scout report.
    auto *report = new QVBoxLayout();
    report->setSpacing(3);
    auto *reportHeading = new QHBoxLayout();
    reportHeading->addWidget(
        new kit::SymbolLabel(QStringLiteral("heart.fill"), kit::color(kit::Foreground::primary), 13, this));
    QLabel *reportTitle = kit::plainLabel(QString(), this);
    reportTitle->setText(QStringLiteral("Scout Report"));
    kit::styleLabel(reportTitle, kit::TextStyle::headline);
    reportHeading->addWidget(reportTitle);
    reportHeading->addStretch(1);
    report->addLayout(reportHeading);
    report->addSpacing(6);
    // The row names give each value its object and accessible name; setValues fills the rows by
    // the same index.
    const QStringList statusNames{QStringLiteral("Thermal"), QStringLiteral("Enforcement"), QStringLiteral("Alerts")};
    for (int i = 0; i < 3; ++i) {
        auto *line = new QHBoxLayout();
        line->setSpacing(4);
        QLabel *name = kit::plainLabel(QString(), this);
        name->setText(statusNames[i]);
        kit::styleLabel(name, kit::TextStyle::callout, kit::Foreground::secondary);
        line->addWidget(name);
        line->addStretch(1);
        m_statusDots[static_cast<size_t>(i)] = new kit::ColorDot(QColor(), 8, this);
        line->addWidget(m_statusDots[static_cast<size_t>(i)]);
        QLabel *value = kit::plainLabel(QString(), this);
        value->setObjectName(QStringLiteral("scout.") + statusNames[i]);
        value->setAccessibleName(statusNames[i]);
        value->setFont(kit::textFont(kit::TextStyle::callout));
        line->addWidget(value);
        m_statusValues[static_cast<size_t>(i)] = value;
        report->addLayout(line);
    }
    // The battery row is its own widget so it can be hidden as a whole when there is no battery.
    m_batteryRow = new QWidget(this);
    auto *battery = new QHBoxLayout(m_batteryRow);
    battery->setContentsMargins(0, 0, 0, 0);
    battery->setSpacing(4);
    QLabel *batteryName = kit::plainLabel(QString(), m_batteryRow);
    batteryName->setText(QStringLiteral("Battery"));
    kit::styleLabel(batteryName, kit::TextStyle::callout, kit::Foreground::secondary);
    battery->addWidget(batteryName);
    battery->addStretch(1);
    // The bolt is green and shown only while plugged in.
    m_bolt = new kit::SymbolLabel(QStringLiteral("bolt.fill"), kit::color(kit::SystemColor::green),
                                  kit::designPointSize(kit::TextStyle::caption), m_batteryRow);
    battery->addWidget(m_bolt);
    m_batteryLevel = kit::plainLabel(QString(), m_batteryRow);
    m_batteryLevel->setObjectName(QStringLiteral("batteryLevel"));
    m_batteryLevel->setAccessibleName(QStringLiteral("Battery"));
    m_batteryLevel->setFont(kit::textFont(kit::TextStyle::callout));
    battery->addWidget(m_batteryLevel);
    report->addWidget(m_batteryRow);
    report->addStretch(1);
    m_parts[2] = report;
    // Places the parts for the initial mode.
    arrange();
}

void ThisComputerCard::setStacked(bool stacked)
{
    // Rebuilds the grid only when the mode actually changes.
    if (stacked != m_stacked) {
        m_stacked = stacked;
        arrange();
    }
}

void ThisComputerCard::arrange()
{
    // Side by side: details | gauges | report. Stacked (a narrow window): one above the other, so that
    // nothing is pushed past the card's right edge.
    for (QLayout *part : m_parts) {
        // Every part and divider is taken out before re-adding, so none is left in an old cell.
        m_columns->removeItem(part);
    }
    for (QFrame *line : m_dividers) {
        m_columns->removeWidget(line);
    }
    // Stretch from the other mode is cleared; side by side uses columns 0 to 4.
    for (int column = 0; column < 5; ++column) {
        m_columns->setColumnStretch(column, 0);
    }
    if (m_stacked) {
        for (int i = 0; i < 3; ++i) {
            // Stacked: parts go to rows 0, 2 and 4 of column 0, with the horizontal dividers in
            // rows 1 and 3 between them.
            m_columns->addLayout(m_parts[static_cast<size_t>(i)], 2 * i, 0);
        }
        m_columns->addWidget(m_dividers[2], 1, 0);
        m_columns->addWidget(m_dividers[3], 3, 0);
        m_columns->setColumnStretch(0, 1);
    } else {
        for (int i = 0; i < 3; ++i) {
            // Side by side: parts go to columns 0, 2 and 4 with equal stretch, and the vertical
            // dividers to columns 1 and 3.
            m_columns->addLayout(m_parts[static_cast<size_t>(i)], 0, 2 * i);
            m_columns->setColumnStretch(2 * i, 1);
        }
        m_columns->addWidget(m_dividers[0], 0, 1);
        m_columns->addWidget(m_dividers[1], 0, 3);
    }
    // Dividers out of use are hidden as well as removed, since a widget removed from a layout
    // stays a visible child of the card.
    m_dividers[0]->setVisible(!m_stacked);
    m_dividers[1]->setVisible(!m_stacked);
    m_dividers[2]->setVisible(m_stacked);
    m_dividers[3]->setVisible(m_stacked);
}

void ThisComputerCard::setValues(const Values &values)
{
    // The check-in symbol, text and accessible names all come from the same health value.
    m_healthSymbol->setSymbolAndColor(values.health.symbolName(), healthColor(values.health));
    m_healthText->setText(values.health.label());
    kit::nameForAssistiveTech(m_checkIn, checkInAccessibleLabel(values.health));
    kit::nameForAssistiveTech(m_healthText, checkInAccessibleLabel(values.health));
    // The System row's title shows the OS name passed in, such as the view's fallback "System".
    m_osName->setText(values.osName);
    m_model->setFullText(values.model);
    m_osVersion->setFullText(values.osVersion);
    m_serial->setFullText(values.serial);
    m_uptime->setFullText(values.uptime);
    // values.gauges is read by the same index as the card's gauges, so it must hold at least as
    // many entries.
    for (size_t i = 0; i < m_gauges.size(); ++i) {
        const Gauge &gauge = values.gauges[i];
        m_gauges[i]->setObjectName(QStringLiteral("gauge.") + gauge.title);
        kit::nameForAssistiveTech(m_gauges[i], gauge.title);
        m_gauges[i]->setValue(gauge.value);
        m_gauges[i]->setCentreText(gauge.centre);
        m_gauges[i]->setTint(toneColor(gauge.tone));
        m_gaugeTitles[i]->setText(gauge.title);
        m_gaugeSubtitles[i]->setText(gauge.subtitle);
    }
    for (size_t i = 0; i < m_statusValues.size(); ++i) {
        m_statusValues[i]->setText(values.status[i].value);
        kit::nameForAssistiveTech(m_statusValues[i],
                                  figureAccessibleName(values.status[i].name, values.status[i].value));
        // The value text is coloured only secondary or primary; the status tone itself goes to the
        // dot, so a red status shows a red dot beside primary text.
        setTone(m_statusValues[i], values.status[i].tone == Tone::secondary ? Tone::secondary : Tone::primary);
        m_statusDots[i]->setColor(toneColor(values.status[i].tone));
        // setTone stored the text's tone; this overwrites the property with the status tone, so
        // the property matches the dot.
        m_statusValues[i]->setProperty("tone", static_cast<int>(values.status[i].tone));
    }
    // Without a battery the whole row hides and its old values are left untouched.
    m_batteryRow->setVisible(values.battery.has_value());
    if (values.battery) {
        m_batteryLevel->setText(values.battery->level);
        kit::nameForAssistiveTech(m_batteryLevel,
                                  figureAccessibleName(QStringLiteral("Battery"), values.battery->level));
        setTone(m_batteryLevel, values.battery->tone);
        m_bolt->setVisible(values.battery->pluggedIn);
    }
}

} // namespace vigilex::dashboard
