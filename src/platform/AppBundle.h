#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vigilex {

// The four Info.plist values that describe an application bundle. Each is present only when the plist
// holds a string under its key.
struct BundleInfo
{
    std::optional<QString> bundleIdentifier; // "CFBundleIdentifier"
    std::optional<QString> name;             // "CFBundleName"
    std::optional<QString> version;          // "CFBundleShortVersionString"
    std::optional<QString> build;            // "CFBundleVersion"

    bool operator==(const BundleInfo &) const = default;
};

// Application bundles as the maker's apps are laid out on every platform:
//
//     <Name>.app/Contents/Info.plist          (XML or binary property list)
//     <Name>.app/Contents/MacOS/<CFBundleExecutable>
//
// Everything here reads the file system afresh, keeps no state, never throws or logs, and may run on any
// thread. Paths are plain file-system paths; none is built from anything but the bundle's own files.
namespace AppBundle {

// The string values of the top-level dictionary of "<bundle>/Contents/Info.plist" under the keys the
// program reads: "CFBundleIdentifier", "CFBundleName", "CFBundleDisplayName", "CFBundleShortVersionString",
// "CFBundleVersion", "CFBundleExecutable", "CFBundleIconFile" and "CFBundleIconName" (values of any other type are left
// out; a value may hold NUL characters). Nothing when the file cannot be read, does not parse as a property list (XML
// or binary) or its top level is not a dictionary.
std::optional<QMap<QString, QString>> readInfoStrings(const QString &bundlePath);

// The BundleInfo of a bundle (a plist without any of the keys gives four empty fields); nothing when the
// plist cannot be read as a dictionary.
std::optional<BundleInfo> readBundleInfo(const QString &bundlePath);

// The name an application shows: "CFBundleDisplayName", else "CFBundleName", else empty.
QString displayName(const QMap<QString, QString> &infoStrings);

// "<bundle>/Contents/MacOS/<CFBundleExecutable>" when the plist names an executable that is a plain file
// name (not empty, no "/", not "." or ".."); empty otherwise. The file itself is not checked.
QString executablePath(const QString &bundlePath);

// The files that may hold the bundle's icon, in the order to try them: "<bundle>/Contents/Resources/" and the
// plist's "CFBundleIconFile", then its "CFBundleIconName", each as named when it has an extension, else with
// ".png", ".svg" and ".icns". A name that is not a plain file name is skipped. Nothing is checked on disk;
// empty when the plist cannot be read or names no icon.
QStringList iconFileCandidates(const QString &bundlePath);

// The bundle an executable belongs to: the path before the last "/Contents/MacOS/" whose folder name
// ends in ".app" ("/A/Foo.app/Contents/MacOS/foo" -> "/A/Foo.app"); empty when the path lies in no
// bundle's "Contents/MacOS" folder.
QString bundlePathOfExecutable(const QString &executablePath);

// A bundle's folder name without its ".app" ("/A/Foo.app" -> "Foo"), the last resort for its name.
QString folderNameWithoutExtension(const QString &bundlePath);

// Whether `fileName` ends in exactly ".app" (case-sensitive) and has a name before it.
bool isBundleName(const QString &fileName);

} // namespace AppBundle
} // namespace vigilex
