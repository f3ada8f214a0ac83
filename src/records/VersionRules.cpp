/*
 * Reads and orders version and build texts: numericVersion cuts the dotted number out of a version
 * text, buildNumber picks the build number out of a build text, and compareNumerically orders the
 * results one digit run at a time. isNewerRelease chains them, deciding on versions first and
 * looking at build numbers only on a tie.
 */
#include "records/VersionRules.h"

#include <QRegularExpression>

#include <charconv>

namespace vigilex {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Returns the index just past the digits that start at from; it equals from when no digit is
// there, and it never passes the end of the text.
qsizetype digitRunEnd(const QString &text, qsizetype from)
{
    while (from < text.size() && isDigit(text.at(from))) {
        ++from;
    }
    return from;
}

// Compares two runs of ASCII digits by value, whatever their length.
int compareDigitRuns(QStringView a, QStringView b)
{
    const auto stripZeros = [](QStringView run) {
        qsizetype i = 0;
        while (i < run.size() && run.at(i) == QLatin1Char('0')) {
            ++i;
        }
        return run.mid(i);
    };
    // Leading zeros are dropped so that length alone decides between different values: "0042" and
    // "42" both become "42", and a run of only zeros becomes empty, the smallest value.
    a = stripZeros(a);
    b = stripZeros(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b); // same length, digits only: code order is numeric order
}

} // namespace

QString numericVersion(const QString &version)
{
    qsizetype start = 0;
    while (start < version.size() && !isDigit(version.at(start))) {
        ++start;
    }
    if (start == version.size()) {
        return version;
    }
    qsizetype end = digitRunEnd(version, start);
    // A dot continues the number only when a digit follows it, so "3.2." ends at "3.2" and "3..4"
    // ends at "3".
    while (end + 1 < version.size() && version.at(end) == QLatin1Char('.') && isDigit(version.at(end + 1))) {
        end = digitRunEnd(version, end + 1);
    }
    return version.mid(start, end - start);
}

QString buildNumber(const QString &build)
{
    static const QRegularExpression marked(QStringLiteral("(?:b|build)\\s*([0-9]+)"));
    const QRegularExpressionMatch match = marked.match(build);
    if (match.hasMatch()) {
        return match.captured(1);
    }

    std::optional<qint64> largest;
    for (qsizetype i = 0; i < build.size();) {
        if (!isDigit(build.at(i))) {
            ++i;
            continue;
        }
        const qsizetype end = digitRunEnd(build, i);
        const QByteArray digits = build.mid(i, end - i).toLatin1();
        qint64 value = 0;
        // A run too long for 64 bits fails to parse and is skipped, so it can never be the
        // largest; QString::number below also drops leading zeros.
        const auto parsed = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
        if (parsed.ec == std::errc() && (!largest || value > *largest)) {
            largest = value;
        }
        i = end;
    }
    return largest ? QString::number(*largest) : build;
}

int compareNumerically(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            // Equal runs such as "007" and "7" count as the same, so "1.007" and "1.7" compare
            // equal.
            const int order = compareDigitRuns(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j));
            if (order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a.at(i) != b.at(j)) {
            return a.at(i).unicode() < b.at(j).unicode() ? -1 : 1;
        }
        ++i;
        ++j;
    }
    const bool aEnded = i >= a.size();
    const bool bEnded = j >= b.size();
    if (aEnded && bEnded) {
        return 0;
    }
    return aEnded ? -1 : 1;
}

bool isNewerRelease(const QString &version, const std::optional<QString> &build, const QString &installedVersion,
                    const std::optional<QString> &installedBuild)
{
    // Example: "Version 1.10" against "1.9" compares "1.10" with "1.9", where 10 beats 9, so the
    // release is newer and the builds are never read.
    const int order = compareNumerically(numericVersion(version), numericVersion(installedVersion));
    if (order != 0) {
        return order > 0;
    }
    if (!build || build->isEmpty() || !installedBuild || installedBuild->isEmpty()) {
        return false;
    }
    return compareNumerically(buildNumber(*build), buildNumber(*installedBuild)) > 0;
}

} // namespace vigilex
