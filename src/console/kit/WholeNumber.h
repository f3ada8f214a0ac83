#pragma once

#include <QLocale>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The console's one reader of a whole decimal number in a text.
namespace vigilex::kit {

// Which spellings of a number are taken.
enum class NumberSpelling {
    // An optional "+" or "-" followed by ASCII digits and nothing else, not even white space: numbers the
    // console wrote itself ("-3", "+5", "012").
    plain,
    // A number as someone types it into a field: white space around it is ignored, and the locale's own
    // spelling is taken besides the plain one: its digits, its signs and its group separators where they
    // belong ("1,000" in English, "1.000" in German, "١٢" in Egyptian Arabic).
    typed,
};

// The whole number `text` spells, within the signed 64-bit range; none for anything else (an empty text, a
// fraction, trailing letters, a number out of range, group separators out of place).
std::optional<qint64> readWholeNumber(QStringView text, NumberSpelling spelling, const QLocale &locale = QLocale());

} // namespace vigilex::kit
