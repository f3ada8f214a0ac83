#pragma once

#include "console/machine/ScoutCardRules.h"
#include "console/machine/SectionSlot.h"

#include <QPointer>

#include <functional>
#include <vector>

class QGridLayout;
class QLabel;

namespace vigilex {

class MachineDetailModel;

namespace kit {
class RingGauge;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// A column of label / value rows ("labeledValueRow"s), updated in place while the labels stay the same.
class ValueRowList : public QWidget
{
    Q_OBJECT
public:
    ValueRowList(const QString &objectName, QWidget *parent = nullptr);
    void setRows(const std::vector<scoutcards::ValueRow> &rows);
    // The value label of the row with that label (tests); null when none.
    QLabel *valueLabel(const QString &label) const;

private:
    std::vector<scoutcards::ValueRow> m_rows;
    std::vector<QLabel *> m_labels;
    std::vector<QLabel *> m_values;
};

// The "System Scout" card of the page model's latest telemetry snapshot: CPU, RAM and Disk gauges, the
// machine's model, system version, uptime, thermal state and battery, and when the snapshot was taken.
class SystemScoutSection : public SectionSlot
{
    Q_OBJECT
public:
    SystemScoutSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    kit::RingGauge *gauge(int index) const { return m_gauges[static_cast<size_t>(index)]; }
    ValueRowList *rows() const { return m_rows; }
    QLabel *updatedLabel() const { return m_updated; }
    QLabel *batteryLabel() const { return m_battery; }
    kit::SymbolLabel *boltSymbol() const { return m_bolt; }

    void refresh();

private:
    const MachineDetailModel &m_model;
    std::vector<kit::RingGauge *> m_gauges;
    std::vector<QLabel *> m_titles;
    std::vector<QLabel *> m_captions;
    ValueRowList *m_rows;
    QWidget *m_batteryRow;
    kit::SymbolLabel *m_bolt;
    QLabel *m_battery;
    QLabel *m_updated;
};

// The "Network Scout" card: connection, primary address and interface, the active interfaces and the network
// mounts of the latest snapshot, or "No network data available" without a primary address.
class NetworkScoutSection : public SectionSlot
{
    Q_OBJECT
public:
    NetworkScoutSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    ValueRowList *rows() const { return m_rows; }
    QWidget *emptyLine() const { return m_empty; }

    void refresh();

private:
    const MachineDetailModel &m_model;
    ValueRowList *m_rows;
    QWidget *m_empty;
};

// The "App Scout" card: the front app and its browser address, the apps that do not respond, and the
// running apps of the latest snapshot.
class AppScoutSection : public SectionSlot
{
    Q_OBJECT
public:
    AppScoutSection(const MachineDetailModel &model, QWidget *parent = nullptr);
    const scoutcards::AppScout &shown() const { return m_shown; }

    void refresh();

private:
    void rebuild();

    const MachineDetailModel &m_model;
    scoutcards::AppScout m_shown;
    bool m_built = false;
    QWidget *m_content;
};

} // namespace machinepage
} // namespace vigilex
