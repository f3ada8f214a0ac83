#pragma once

#include <QString>

#include <optional>

namespace vigilex {

// The application's own bundle: "<Name>.app/Contents/MacOS/<executable>" with "Contents/Info.plist"
// beside it, as the build lays it out. A program run from elsewhere (tests, tools) has no bundle.
namespace MainBundle {

// "<...>.app" holding the running executable, or empty when it does not run inside a bundle.
QString bundlePath();
// The running executable's path (empty only when it cannot be told).
QString executablePath();
// A string value of the bundle's Info.plist ("CFBundleIdentifier", "CFBundleShortVersionString", ...).
std::optional<QString> infoString(const QString &key);
// CFBundleIdentifier, or nothing.
std::optional<QString> identifier();
// The bundle identifier, or "com.morvane.QuavVigilex" when there is none.
QString identifierOrDefault();
// CFBundleShortVersionString, or "1.0".
QString shortVersionOrDefault();

// The string values of an XML property list's top-level dictionary entry (nothing when the file cannot
// be read or the key is not a string there).
std::optional<QString> readInfoString(const QString &plistPath, const QString &key);

} // namespace MainBundle
} // namespace vigilex
