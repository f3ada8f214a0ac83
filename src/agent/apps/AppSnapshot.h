#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace vigilex {

// One running process of one of the maker's applications, as the system monitor last measured it.
// Identified by `bundleId` (two instances of one app give two snapshots with the same id).
struct AppSnapshot
{
    QString bundleId;
    // The app's display name, or the part of the bundle identifier after its last ".".
    QString name;
    qint32 pid = 0;
    // CPU time used since the previous measurement of this process, in percent of one processor
    // (0 up to 100 x the processor count).
    double cpuPercent = 0;
    // Resident memory in MB of 2^20 bytes, unrounded.
    double memoryMB = 0;
    // False when the app is hung, terminated or still launching.
    bool isResponding = true;
    // When the process started; absent when it cannot be read.
    std::optional<QDateTime> launchDate;

    const QString &id() const { return bundleId; }
    bool operator==(const AppSnapshot &) const = default;

    // The time from launchDate to `now` as a short text: "<d>d <h>h" from 90000 s (25 hours) on,
    // "<h>h <m>m" from 3600 s, "<m>m" below; absent without a launch date.
    std::optional<QString> uptimeText(const QDateTime &now) const;
    // The same text for a whole number of seconds (negative counts as 0).
    static QString uptimeText(qint64 seconds);
};

// The bundle identifiers of the snapshots that do not respond, in the snapshots' order.
QStringList hungAppIds(const std::vector<AppSnapshot> &snapshots);

} // namespace vigilex
