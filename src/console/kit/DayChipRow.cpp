/*
 * Builds seven checkable chips and keeps them in step, through the read and write callbacks, with
 * a Weekdays mask held elsewhere. A click goes to press, which edits a freshly read mask and
 * writes it back. Then refresh sets every chip from read again, so the chips show what read
 * returns rather than their own toggled state.
 */
#include "console/kit/DayChipRow.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vigilex::kit {

const std::array<QString, 7> &DayChipRow::dayLabels()
{
    static const std::array<QString, 7> labels{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                               QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                               QStringLiteral("Sat")};
    return labels;
}

DayChipRow::DayChipRow(Read read, Write write, QWidget *parent)
    : QWidget(parent), m_read(std::move(read)), m_write(std::move(write))
{
    setObjectName(QStringLiteral("dayChipRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        auto *chip = new QPushButton(dayLabels()[i], this);
        chip->setObjectName(QStringLiteral("dayChip") + dayLabels()[i]);
        chip->setCheckable(true);
        // Without this, a chip could become a dialog's default button and be pressed by Return.
        chip->setAutoDefault(false);
        chip->setFlat(true);
        chip->setFixedSize(32, 24);
        chip->setFont(textFont(TextStyle::caption, QFont::Bold));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, i] { press(i); });
        layout->addWidget(chip);
        m_chips[i] = chip;
    }
    layout->addStretch(1);
    restyle();
    refresh();
}

QPushButton *DayChipRow::chip(int dayIndex) const
{
    // Indices outside 0...6 give null rather than reading past the array.
    return dayIndex >= 0 && dayIndex < 7 ? m_chips[dayIndex] : nullptr;
}

void DayChipRow::refresh()
{
    // Without a read callback the chips show an empty mask.
    const Weekdays days = m_read ? m_read() : Weekdays();
    for (int i = 0; i < 7; ++i) {
        // Day index i maps to day i + 1 of the mask, so Sunday at index 0 is day 1.
        m_chips[i]->setChecked(days.contains(i + 1));
    }
}

void DayChipRow::press(int dayIndex)
{
    // The button has already flipped its own state: it was on when it is off now.
    const bool wasOn = !m_chips[dayIndex]->isChecked();
    Weekdays days = m_read ? m_read() : Weekdays();
    const Weekdays day = Weekdays::day(dayIndex + 1);
    if (wasOn) {
        days.remove(day);
    } else {
        days.insert(day);
    }
    if (m_write) {
        m_write(days);
    }
    // If write does not keep the change, this refresh puts the chip back to match read.
    refresh();
}

void DayChipRow::restyle()
{
    const QColor accent = color(SystemColor::blue);
    const QColor secondary = color(Foreground::secondary);
    const QString sheet =
        QStringLiteral("QPushButton { border: none; border-radius: 6px; background: %1; color: %2; padding: 0px; }"
                       " QPushButton:checked { background: %3; color: white; }")
            .arg(styleSheetColor(withOpacity(secondary, 0.15)), styleSheetColor(secondary), styleSheetColor(accent));
    for (QPushButton *chip : m_chips) {
        chip->setStyleSheet(sheet);
    }
}

} // namespace vigilex::kit
