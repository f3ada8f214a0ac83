#pragma once

#include <QString>

#include <optional>

namespace vigilex {

// The rules for reading and comparing application version and build texts, shared by installed-app
// discovery, the update service, the dashboard and the machine page. None of them fails: texts without
// digits pass through unchanged. Digits are ASCII digits.

// The leftmost run of digits with its ".digits" groups ("Version 3.2.1 (Release)" -> "3.2.1",
// "10.4b12" -> "10.4"); the whole text when it holds no digit.
QString numericVersion(const QString &version);

// The build number of a build text: the digits after the first lower-case "b" or "build" (white space
// allowed between, leading zeros kept: "b007" -> "007"); else the largest digit run that fits in 64 bits,
// without leading zeros ("2024.06.01" -> "2024"); else the text unchanged ("rc").
QString buildNumber(const QString &build);

// Compares two texts from the left: digit runs at the same place by numeric value (of any length, without
// overflow), other characters by code; the first difference decides, and a text that ends first is
// smaller. Returns <0, 0 or >0.
int compareNumerically(const QString &a, const QString &b);

// Whether a release (version, build) is newer than an installed (version, build): its numeric version is
// greater; or equal with both builds present and non-empty and its build number greater. An empty or
// absent build on either side never makes a release newer.
bool isNewerRelease(const QString &version, const std::optional<QString> &build, const QString &installedVersion,
                    const std::optional<QString> &installedBuild);

} // namespace vigilex
