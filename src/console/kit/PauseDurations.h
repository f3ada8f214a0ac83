#pragma once

#include <QList>
#include <QString>

// The pause lengths offered by the pause window and chosen in the settings window, and their labels.
namespace vigilex::pause {

// The user default holding the offered lengths as comma-separated minutes, and its value when absent.
inline const QString durationsKey = QStringLiteral("pauseDurationsMinutes");
inline const QString standardDurations = QStringLiteral("5,15,30,60");
// The longest length that may be offered: one year of minutes. Longer pieces are dropped like pieces that
// are not numbers (a pause without end is offered anyway).
inline constexpr qint64 maxDurationMinutes = qint64(365) * 24 * 60;

// Every whole number of a stored text, in its order: its comma-separated pieces, trimmed of blanks and tabs,
// read as whole decimal numbers (an optional sign, digits only, within 64 bits); other pieces are skipped.
QList<qint64> storedNumbers(const QString &stored);

// The offered lengths of a stored text: its comma-separated pieces, trimmed of blanks and tabs, read as
// whole decimal numbers (an optional sign, digits only), kept when above 0 and at most a year, without
// repeats, ascending. A text that leaves nothing gives the standard lengths 5, 15, 30 and 60.
QList<qint64> parsePauseDurations(const QString &stored);

// "1 minute", "5 minutes", "1 hour", "2 hours", "1h 30m".
QString pauseDurationLabel(qint64 minutes);
// "5m", "1h", "90m".
QString shortPauseDurationLabel(qint64 minutes);

} // namespace vigilex::pause
