#include "console/kit/PauseDurations.h"

#include <algorithm>
#include <optional>

namespace vigilex::pause {
namespace {

bool isBlank(QChar c)
{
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

// An optional sign and at least one ASCII digit, within the signed 64-bit range.
std::optional<qint64> wholeNumber(QStringView text)
{
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))) {
        digits = digits.mid(1);
    }
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(),
                                         [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QList<qint64> parseOnly(const QString &stored)
{
    QList<qint64> minutes = storedNumbers(stored);
    minutes.removeIf([](qint64 value) { return value <= 0 || value > maxDurationMinutes; });
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

} // namespace

QList<qint64> storedNumbers(const QString &stored)
{
    QList<qint64> numbers;
    for (QStringView piece : QStringView(stored).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> value = wholeNumber(trimmedOfBlanks(piece))) {
            numbers.append(*value);
        }
    }
    return numbers;
}

QList<qint64> parsePauseDurations(const QString &stored)
{
    QList<qint64> minutes = parseOnly(stored);
    return minutes.isEmpty() ? parseOnly(standardDurations) : minutes;
}

QString pauseDurationLabel(qint64 minutes)
{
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
    return minutes % 60 == 0 ? QStringLiteral("%1h").arg(minutes / 60) : QStringLiteral("%1m").arg(minutes);
}

} // namespace vigilex::pause
