/*
 * Implements the update rules as pure functions of their arguments. They cover choosing releases
 * against installed copies, the version check after an install, and pin checks. They also build
 * file names for backups and staged downloads, check download URLs and redirects, and compute the
 * update window. Version texts are reduced through numericVersion and buildNumber before they are
 * compared or used in names.
 */
#include "agent/updates/UpdateRules.h"

#include "fleet/FleetTransport.h"
#include "records/VersionRules.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

namespace vigilex::UpdateRules {

namespace {

// Unicode space separators such as the no-break space count as well as ASCII space and tab; line
// breaks are not trimmed.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Returns the text between the first and last non-space characters; an all-space text gives an
// empty string, which verifyInstalledVersion treats as no version.
QString trimmedSpaces(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start))) {
        ++start;
    }
    while (end > start && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

// A strict base-10 integer: an optional sign and ASCII digits, within 64 bits.
std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype at = 0;
    if (at < text.size() && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))) {
        ++at;
    }
    // A lone sign or an empty text is rejected before any conversion.
    if (at == text.size()) {
        return std::nullopt;
    }
    // Only ASCII digits pass, so "1 ", "1e3", "0x10" and non-ASCII digits are refused before
    // toLongLong sees them.
    for (qsizetype i = at; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // With only digits left, ok is false only on overflow, for example "9223372036854775808",
    // which is one past the qint64 maximum.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

bool isExcludedAppPath(const QString &path)
{
    // These are substring tests anywhere in the path, so "/Users/x/.Trash/Old.app" is excluded
    // wherever the trash folder sits.
    for (const char *part : {"/.Trash/", "/.local/share/Trash/", "/DerivedData/", "/Library/Developer/"}) {
        if (path.contains(QLatin1String(part))) {
            return true;
        }
    }
    // Covers per-volume trash folders such as "/Volumes/Data/.Trash-501/".
    return path.contains(QLatin1String("/.Trash-"));
}

std::vector<AvailableUpdate> computeAvailableUpdates(const std::vector<AvailableUpdate> &server,
                                                     const std::vector<InstalledApp> &installed,
                                                     const std::optional<QString> &ownBundleId)
{
    std::vector<AvailableUpdate> applicable;
    for (const AvailableUpdate &release : server) {
        // The agent's own releases never enter the list; download also refuses them.
        if (ownBundleId && !ownBundleId->isEmpty() && *ownBundleId == release.bundleId) {
            continue;
        }
        // find_if takes the first installed copy with the identifier, so with duplicates, the
        // order of `installed` decides which version is compared.
        const auto copy = std::find_if(installed.begin(), installed.end(),
                                       [&](const InstalledApp &app) { return app.bundleId == release.bundleId; });
        if (copy == installed.end()) {
            continue;
        }
        // A release is kept only when isNewer says it is newer than that copy's version and build;
        // equal or older releases are dropped.
        if (release.isNewer(copy->version, copy->build)) {
            applicable.push_back(release);
        }
    }
    return applicable;
}

std::optional<QString> verifyInstalledVersion(const std::optional<QString> &installedVersion,
                                              const QString &expectedVersion)
{
    const QString expected = numericVersion(expectedVersion);
    // An absent or blank installed version fails the check, so an unreadable Info.plist is never
    // taken as success.
    if (!installedVersion || trimmedSpaces(*installedVersion).isEmpty()) {
        return QStringLiteral(
                   "Install finished, but the installed app shows no version, so it can't be confirmed as ") +
               expected;
    }
    const QString installed = numericVersion(*installedVersion);
    if (installed == expected) {
        return std::nullopt;
    }
    const auto a = versionComponents(installed);
    const auto b = versionComponents(expected);
    // This is the fallback for texts that differ only in form: "2.0" and "2.0.0" both give {2},
    // and "2.01" and "2.1" both give {2, 1}. When either text has a non-numeric segment, the
    // versions count as different.
    if (a && b && *a == *b) {
        return std::nullopt;
    }
    return QStringLiteral("Install finished, but the app on disk is ") + installed + QStringLiteral(", not ") +
           expected + QStringLiteral(". The update archive may hold a different version");
}

std::optional<std::vector<qint64>> versionComponents(const QString &version)
{
    std::vector<qint64> numbers;
    // SkipEmptyParts drops segments from doubled or edge dots, so "1..2" gives {1, 2} and an empty
    // text gives an empty vector rather than nothing.
    for (const QString &segment : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const auto number = parseInteger(segment);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    // At least one number is kept: "0.0" becomes {0} and "1.0.0" becomes {1}.
    while (numbers.size() > 1 && numbers.back() == 0) {
        numbers.pop_back();
    }
    return numbers;
}

bool pinAllows(const QMap<QString, QString> &pins, const AvailableUpdate &update)
{
    const auto pin = pins.constFind(update.bundleId);
    // Without a pin, any release is allowed. With a pin, the numeric texts must be equal, so here
    // a pin of "2.0" does not allow "2.0.0".
    return pin == pins.constEnd() || numericVersion(*pin) == numericVersion(update.version);
}

QString safeNameComponent(const QString &text, int maxLength)
{
    static const QString kept = QStringLiteral(" ._-+(),@");
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        // Anything outside the kept set becomes "_". That includes "/", control characters and
        // each half of a surrogate pair, so the length in QChar units is unchanged before
        // truncation.
        const bool keep = (c.isLetterOrNumber() && !c.isSurrogate()) || kept.contains(c);
        name.append(keep ? c : QLatin1Char('_'));
    }
    qsizetype dots = 0;
    // Leading dots are rewritten so the result can be neither ".", nor "..", nor a hidden name:
    // "..x" becomes "__x".
    while (dots < name.size() && name.at(dots) == QLatin1Char('.')) {
        ++dots;
    }
    name.replace(0, dots, QString(dots, QLatin1Char('_')));
    // qMax(1, ...) keeps at least one character when the limit is zero or negative; an empty input
    // still ends empty and becomes "_".
    name.truncate(qMax(1, maxLength));
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString backupFileName(const QString &bundlePath, const QString &version, const QString &build)
{
    QString base = QFileInfo(bundlePath).fileName();
    // Only a lowercase ".app" suffix is cut, so for "Foo.APP" the suffix stays part of the base.
    if (base.endsWith(QLatin1String(".app"))) {
        base.chop(4);
    }
    // Name, version and build are sanitized separately and joined by fixed ASCII text, so no
    // separator in the Info.plist texts can reach the file name.
    return safeNameComponent(base) + QLatin1Char('_') + safeNameComponent(numericVersion(version), 40) +
           QStringLiteral("_b") + safeNameComponent(buildNumber(build), 40) + QStringLiteral(".app");
}

std::optional<QUrl> downloadURL(const QString &trimmedText)
{
    QString text = trimmedText;
    // Brackets and spaces are escaped first because strict parsing refuses them raw; "/my app.zip"
    // becomes "/my%20app.zip".
    text.replace(QLatin1Char('['), QStringLiteral("%5B"));
    text.replace(QLatin1Char(']'), QStringLiteral("%5D"));
    text.replace(QLatin1Char(' '), QStringLiteral("%20"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !isAllowedDownloadURL(url)) {
        return std::nullopt;
    }
    return url;
}

bool isAllowedDownloadURL(const QUrl &url)
{
    // URLs with user info are refused, so no credentials travel in them; the scheme and host rules
    // come from isAllowedFleetURL.
    return url.isValid() && url.userInfo().isEmpty() && isAllowedFleetURL(url);
}

bool isAllowedRedirect(const QUrl &from, const QUrl &to)
{
    if (!isAllowedDownloadURL(to)) {
        return false;
    }
    // The schemes compare without regard to case, so "HTTPS" to "http" counts as a downgrade and
    // is refused, while http to https passes.
    return !(from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
             to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0);
}

QString stagedFileExtension(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A path that is empty or ends in "/" has no file name, and "zip" is assumed.
    if (last.isEmpty()) {
        return QStringLiteral("zip");
    }
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // Without a dot, as in "/download/latest", the staged file gets no extension.
    if (dot < 0) {
        return QString();
    }
    const QString extension = last.mid(dot + 1);
    // A trailing dot or an extension longer than 16 characters gives no extension.
    if (extension.isEmpty() || extension.size() > 16) {
        return QString();
    }
    for (const QChar c : extension) {
        const bool ascii = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!ascii) {
            return QString();
        }
    }
    return extension;
}

std::optional<QDateTime> currentWindowOpening(const UpdatePolicy &policy, const QDateTime &localNow)
{
    const qint64 start = policy.windowStart;
    const qint64 end = policy.windowEnd;
    // Bounds outside 0 to 24 give an empty window. Equal bounds give none too, since the first
    // branch would need start <= hour < start.
    if (start < 0 || start > 24 || end < 0 || end > 24) {
        return std::nullopt;
    }
    const QDate today = localNow.date();
    // The day tested is today's date, including in the after-midnight part of a window that
    // crosses midnight.
    if (!policy.days.containsDate(today)) {
        return std::nullopt;
    }
    const int hour = localNow.time().hour();
    // The opening is that day's midnight plus start hours, and it serves as the identity of the
    // window.
    const auto openedOn = [start](const QDate &day) {
        return QDateTime(day, QTime(0, 0), QTimeZone::utc()).addSecs(start * 3600);
    };
    // In a same-day window such as 1 to 5, hours 1, 2, 3 and 4 are inside; an end of 24 includes
    // hour 23.
    if (end >= start) {
        if (start <= hour && hour < end) {
            return openedOn(today);
        }
        return std::nullopt;
    }
    // Across midnight, with 22 to 3: at 23 the window opened today at 22, at 2 it opened yesterday
    // at 22, and at 10 there is no window.
    if (hour >= start) {
        return openedOn(today);
    }
    if (hour < end) {
        return openedOn(today.addDays(-1));
    }
    return std::nullopt;
}

} // namespace vigilex::UpdateRules
