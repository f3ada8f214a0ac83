#pragma once

#include "records/Weekdays.h"

#include <QWidget>

#include <array>
#include <functional>

class QPushButton;

namespace vigilex::kit {

// A row of seven day chips, "Sun" to "Sat" from left to right, 4 px apart, that edits a `Weekdays` mask.
// A chip is on while the mask holds its day. Pressing a chip reads the mask afresh, removes the day when
// the chip was on (the mask stays as it is when the day is already gone) or adds it when it was off, and
// hands the new mask to `write` at once; then the chips show the mask again. Nothing keeps a day chosen:
// every chip can be switched off, leaving the mask empty.
//
// Chips are checkable buttons named "dayChipSun" ... "dayChipSat", 32 x 24 px, small bold caption text:
// on, the accent colour with white text; off, the secondary colour at 15 % with secondary text.
class DayChipRow : public QWidget
{
    Q_OBJECT
public:
    using Read = std::function<Weekdays()>;
    using Write = std::function<void(Weekdays)>;

    DayChipRow(Read read, Write write, QWidget *parent = nullptr);

    // The day labels by day index, Sunday first.
    static const std::array<QString, 7> &dayLabels();

    // Shows the mask `read` gives now (call it when the mask changed elsewhere).
    void refresh();

    QPushButton *chip(int dayIndex) const;

private:
    void press(int dayIndex);
    void restyle();

    Read m_read;
    Write m_write;
    std::array<QPushButton *, 7> m_chips{};
};

} // namespace vigilex::kit
