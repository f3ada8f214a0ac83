#pragma once

#include "console/dashboard/DashboardTexts.h"
#include "console/kit/CardFrame.h"

#include <QWidget>

#include <array>

class QFrame;
class QGridLayout;
class QLabel;
class QLayout;

namespace vigilex {
namespace kit {
class CircularGauge;
class ColorDot;
class ElidedLabel;
class SymbolLabel;
} // namespace kit

namespace dashboard {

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
