#pragma once

#include "agent/apps/InstalledApp.h"
#include "records/UpdateRecords.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace vigilex {

// The rules of the update service that need nothing but their arguments: which releases apply, the version
// check after an install, pins, the backup file name, the download URL and the update window. Versions are
// compared through records/VersionRules.h; the agent's own release choice is SelfUpdateDecision.h.
namespace UpdateRules {

// True when the path lies in a trash folder ("/.Trash/", the desktop trash "/.local/share/Trash/" and the
// per-volume ".Trash-<uid>" folders), in build products ("/DerivedData/") or developer tool folders
// ("/Library/Developer/"): such copies never count as installed. Plain, case-sensitive substring tests.
bool isExcludedAppPath(const QString &path);

// The releases of `server` (in its order) that are newer than the first installed copy of the same bundle
// identifier; releases of `ownBundleId` (when present and not empty) and of apps not installed are left out.
std::vector<AvailableUpdate> computeAvailableUpdates(const std::vector<AvailableUpdate> &server,
                                                     const std::vector<InstalledApp> &installed,
                                                     const std::optional<QString> &ownBundleId);

// The failure text of the version check after an install, or nothing when the installed version matches
// the expected one (same numeric part, or the same numbers once trailing zeros are dropped).
std::optional<QString> verifyInstalledVersion(const std::optional<QString> &installedVersion,
                                              const QString &expectedVersion);
// The numbers of a dotted version ("2.01.0" -> 2, 1); empty segments are dropped, trailing zeros removed
// while more than one number is left; nothing when a segment is not a base-10 integer.
std::optional<std::vector<qint64>> versionComponents(const QString &version);

// Whether a pin allows the release: no pin for its bundle identifier, or the pin's numeric part equals the
// release version's numeric part as text.
bool pinAllows(const QMap<QString, QString> &pins, const AvailableUpdate &update);

// `text` as one harmless file-name component: letters, digits and " ._-+(),@" kept, anything else
// (separators, control characters) written "_", leading dots written "_", at most `maxLength` characters,
// never empty.
QString safeNameComponent(const QString &text, int maxLength = 80);
// The backup copy's file name: "<bundle file name without .app>_<numeric version>_b<build number>.app",
// each part made a safe component, so the whole is one file name that cannot leave the backups folder.
QString backupFileName(const QString &bundlePath, const QString &version, const QString &build);

// The download URL of a release: the text with "[", "]" and spaces escaped, parsed strictly; nothing when it
// does not parse or is not allowed (isAllowedDownloadURL).
std::optional<QUrl> downloadURL(const QString &trimmedText);
// https to any host; http only to loopback hosts.
bool isAllowedDownloadURL(const QUrl &url);
// A redirect must lead to an allowed URL and never from https down to http.
bool isAllowedRedirect(const QUrl &from, const QUrl &to);
// The extension the staged package gets: that of the decoded last path component when it is 1 to 16 ASCII
// letters and digits (its case kept); "zip" when the component is empty; empty otherwise.
QString stagedFileExtension(const QUrl &url);

// The moment the update window that contains `localNow` opened (local date and time, used as an identity
// of that window), or nothing when `localNow` lies outside the window: a day not in the policy's days, an
// hour outside [windowStart, windowEnd) (across midnight when windowEnd < windowStart), or bounds outside
// 0...24 (an empty window).
std::optional<QDateTime> currentWindowOpening(const UpdatePolicy &policy, const QDateTime &localNow);

} // namespace UpdateRules
} // namespace vigilex
