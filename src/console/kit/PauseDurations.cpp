/*
 * Turns the stored comma-separated text of pause lengths into minutes, and minutes into labels.
 * storedNumbers reads every whole number in order. parseOnly drops those out of range and sorts
 * them without repeats. parsePauseDurations falls back to the standard text when nothing is left.
 */
#include "console/kit/PauseDurations.h"

#include "console/kit/WholeNumber.h"

#include <algorithm>
#include <optional>

namespace vigilex::pause {
namespace {

bool isBlank(QChar c)
{
    // Only spaces and tabs count as blanks; any other whitespace stays in the piece.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView trimmedOfBlanks(QStringView piece)
{
    while (!piece.isEmpty() && isBlank(piece.front())) {
        piece = piece.mid(1);
    }
    while (!piece.isEmpty() && isBlank(piece.back())) {
        piece.chop(1);
    }
    return piece;
}

QList<qint64> parseOnly(const QString &stored)
{
    QList<qint64> minutes = storedNumbers(stored);
    // Sorting must come before std::unique, which removes only adjacent repeats: "30, 5,30,-2"
    // gives 30, 5, 30 and -2, then 5, 30, 30, then 5, 30.
    minutes.removeIf([](qint64 value) { return value <= 0 || value > maxDurationMinutes; });
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

} // namespace

QList<qint64> storedNumbers(const QString &stored)
{
    QList<qint64> numbers;
    // SkipEmptyParts drops the empty piece between two commas ("5,,15" yields two pieces). A piece
    // of blanks only is not empty and reaches readWholeNumber trimmed to nothing.
    for (QStringView piece : QStringView(stored).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> value =
                kit::readWholeNumber(trimmedOfBlanks(piece), kit::NumberSpelling::plain)) {
            numbers.append(*value);
        }
    }
    return numbers;
}

QList<qint64> parsePauseDurations(const QString &stored)
{
    QList<qint64> minutes = parseOnly(stored);
    // The standard text goes through the same filter, so the fallback is sorted and checked like
    // stored text.
    return minutes.isEmpty() ? parseOnly(standardDurations) : minutes;
}

QString pauseDurationLabel(qint64 minutes)
{
    // Whole hours are tested first, so 120 gives "2 hours" and 0 gives "0 hours"; 90 falls through
    // to "1h 30m".
    if (minutes % 60 == 0) {
        return minutes == 60 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(minutes / 60);
    }
    if (minutes < 60) {
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString shortPauseDurationLabel(qint64 minutes)
{
    // Anything that is not whole hours stays in minutes: 90 gives "90m", not "1h 30m".
    return minutes % 60 == 0 ? QStringLiteral("%1h").arg(minutes / 60) : QStringLiteral("%1m").arg(minutes);
}

} // namespace vigilex::pause
