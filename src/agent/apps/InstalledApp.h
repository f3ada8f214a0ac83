#pragma once

#include "platform/AppBundle.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vigilex {

// One application found on this machine; identified by `bundleId`, equal when every field is equal.
struct InstalledApp
{
    // The bundle identifier it was looked up under (a member of the known set).
    QString bundleId;
    // "CFBundleName", else the bundle's folder name without ".app".
    QString name;
    // "CFBundleShortVersionString" / "CFBundleVersion"; "Unknown" when absent or unreadable.
    QString version;
    QString build;
    // The bundle's path.
    QString path;
    // When the app was last started: the executable's access time where the file system records it and
    // it is later than the file's modification; absent otherwise.
    std::optional<QDateTime> lastOpened;
    // Bytes allocated on disk by the bundle's contents; absent when the bundle cannot be walked.
    std::optional<qint64> fileSize;
    // A running process has this bundle identifier (from any copy).
    bool isRunning = false;
    // The same text as `name`.
    std::optional<QString> iconName;
    // The bundle identifier is one of the maker's (always true from discovery).
    bool isQuavApp = false;

    const QString &id() const { return bundleId; }
    bool operator==(const InstalledApp &) const = default;
};

// One application offered by the app picker; identified by `bundleId`, equal when all three fields are.
struct AppRef
{
    QString bundleId;
    QString name;
    bool isQuavApp = false;

    const QString &id() const { return bundleId; }
    bool operator==(const AppRef &) const = default;
};

// A bundle found on disk: its path and the digest of its Info.plist (absent when unreadable).
struct FoundBundle
{
    QString path;
    std::optional<BundleInfo> info;

    bool operator==(const FoundBundle &) const = default;
};

} // namespace vigilex
