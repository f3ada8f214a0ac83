#pragma once

#include "console/dashboard/DashboardTexts.h"
#include "console/kit/CardFrame.h"

#include <QWidget>

#include <array>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace vigilex {
namespace kit {
class CapsuleBadge;
class CircularGauge;
class ColorDot;
class ElidedLabel;
class SymbolLabel;
} // namespace kit

// The dashboard's leaf widgets. Each takes the rows or figures it shows and updates its labels in place:
// a row set of the same length reuses its widgets.
namespace dashboard {

QColor toneColor(Tone tone);
// Colours a label's text by tone.
void setTone(QLabel *label, Tone tone);

// A grid card: header (symbol, title, badge), a divider, then the body.
class CardView : public kit::CardFrame
{
    Q_OBJECT
public:
    CardView(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }
    // Empty: no badge.
    void setBadge(const QString &text);
    QString badge() const;

private:
    kit::CapsuleBadge *m_badge;
    QVBoxLayout *m_body;
};

// Label / value rows (the value with an optional dot before it and a note after it).
class SummaryRowsView : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryRowsView(QWidget *parent = nullptr);
    void setRows(const std::vector<SummaryRow> &rows);
    // The value label of the row with this label, or null.
    QLabel *valueLabel(const QString &label) const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }

private:
    struct Row
    {
        QWidget *line;
        QLabel *label;
        kit::ColorDot *dot;
        QLabel *value;
        QLabel *note;
    };
    QVBoxLayout *m_layout;
    std::vector<Row> m_rows;
};

// The running apps of the maker's list: a table, or "No QUAV apps running".
class AppTableView : public QWidget
{
    Q_OBJECT
public:
    explicit AppTableView(QWidget *parent = nullptr);
    void setRows(const std::vector<AppRow> &rows);

private:
    struct Row
    {
        kit::ColorDot *dot;
        QLabel *name;
        kit::CapsuleBadge *hung;
        QLabel *cpu;
        QLabel *ram;
        QLabel *up;
    };
    QLabel *m_empty;
    QWidget *m_table;
    QGridLayout *m_grid;
    std::vector<Row> m_rows;
};

// The first four active alerts and "+n more", or "All clear".
class AlertRowsView : public QWidget
{
    Q_OBJECT
public:
    explicit AlertRowsView(QWidget *parent = nullptr);
    void setList(const AlertsList &list);

private:
    struct Row
    {
        QWidget *line;
        kit::SymbolLabel *symbol;
        QLabel *title;
    };
    QWidget *m_allClear;
    QVBoxLayout *m_rowsLayout;
    std::vector<Row> m_rows;
    QLabel *m_more;
};

// This computer's card: details and check-in, three gauges, the scout report and battery.
class ThisComputerCard : public kit::CardFrame
{
    Q_OBJECT
public:
    struct Values
    {
        ReportingHealth health;
        QString model;
        QString osName; // the label of the system row
        QString osVersion;
        QString serial;
        QString uptime;
        std::array<Gauge, 3> gauges;
        std::array<StatusRow, 3> status;
        std::optional<BatteryRow> battery;
    };

    explicit ThisComputerCard(QWidget *parent = nullptr);
    void setValues(const Values &values);
    // Stacked: details, gauges and scout report one above the other, for a narrow page.
    void setStacked(bool stacked);

private:
    void arrange();

    QGridLayout *m_columns;
    std::array<QLayout *, 3> m_parts{};
    std::array<QFrame *, 4> m_dividers{};
    bool m_stacked = false;
    kit::SymbolLabel *m_healthSymbol;
    QLabel *m_healthText;
    QWidget *m_checkIn;
    QLabel *m_osName;
    kit::ElidedLabel *m_model;
    kit::ElidedLabel *m_osVersion;
    kit::ElidedLabel *m_serial;
    kit::ElidedLabel *m_uptime;
    std::array<kit::CircularGauge *, 3> m_gauges{};
    std::array<QLabel *, 3> m_gaugeTitles{};
    std::array<QLabel *, 3> m_gaugeSubtitles{};
    std::array<kit::ColorDot *, 3> m_statusDots{};
    std::array<QLabel *, 3> m_statusValues{};
    QWidget *m_batteryRow;
    kit::SymbolLabel *m_bolt;
    QLabel *m_batteryLevel;
};

} // namespace dashboard
} // namespace vigilex
