/*
 * Parses backup names into key and timestamp, builds keys from target paths and picks a target's
 * backups out of a folder listing. A name is split at its fixed 16-character suffix. Its key marks
 * it current form when it begins with the encoded "/Users/Shared/" prefix; otherwise it is read as
 * earlier form. sortedBackups gathers and orders the names from which backupsOf, backupsToPrune
 * and newestBackup answer.
 */
#include "agent/payloads/PayloadBackups.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace vigilex::PayloadBackups {

namespace {

// "-yyyyMMdd-HHmmss" at the end of a name.
constexpr qsizetype kSuffixLength = 16;
// A file name holds at most 255 bytes: what the key may take of them.
constexpr qsizetype kMaxKeyBytes = 255 - kSuffixLength;

struct ParsedName
{
    QString name;
    QString key;
    QString timestamp;
    bool currentForm = false;
};

const QString &currentFormPrefix()
{
    // Evaluates to "Users%2FShared%2F"; that key is short, so backupKey returns at its length test
    // and never calls back into this function while the static is being set.
    static const QString prefix = backupKey(QStringLiteral("/Users/Shared/"));
    return prefix;
}

std::optional<ParsedName> parse(const QString &name)
{
    static const QRegularExpression suffix(QStringLiteral("-([0-9]{8}-[0-9]{6})$"));
    const QRegularExpressionMatch match = suffix.match(name);
    // The size test refuses a name that is the suffix alone, which would leave an empty key.
    // "Config-20260302-093005" gives key "Config" and timestamp "20260302-093005".
    if (!match.hasMatch() || name.size() <= kSuffixLength) {
        return std::nullopt;
    }
    ParsedName parsed;
    parsed.name = name;
    parsed.key = name.left(name.size() - kSuffixLength);
    parsed.timestamp = match.captured(1);
    parsed.currentForm = parsed.key.startsWith(currentFormPrefix());
    return parsed;
}

QString lastPathComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The last path component a current-form key was made from.
QString lastComponentOfKey(const QString &key)
{
    // "Users%2FShared%2FKiosk%2FConfig" gives "Config"; a literal "%" was written "%25", so it
    // cannot form a false "%2F", and it is decoded back after the cut.
    const qsizetype slash = key.lastIndexOf(QLatin1String("%2F"));
    QString last = slash < 0 ? key : key.mid(slash + 3);
    return last.replace(QLatin1String("%25"), QLatin1String("%"));
}

bool olderFirst(const ParsedName &a, const ParsedName &b)
{
    if (a.timestamp != b.timestamp) {
        return a.timestamp < b.timestamp;
    }
    if (a.currentForm != b.currentForm) {
        return !a.currentForm;
    }
    return a.name < b.name;
}

std::vector<ParsedName> sortedBackups(const QString &targetPath, const QStringList &names, bool includeEarlierForm)
{
    const QString key = backupKey(targetPath);
    const QString last = lastPathComponent(targetPath);
    std::vector<ParsedName> mine;
    std::vector<ParsedName> earlier;
    bool lastComponentShared = false;
    for (const QString &name : names) {
        const auto parsed = parse(name);
        if (!parsed) {
            continue;
        }
        if (parsed->currentForm) {
            if (parsed->key == key) {
                mine.push_back(*parsed);
            } else if (lastComponentOfKey(parsed->key) == last) {
                lastComponentShared = true;
            }
        } else if (parsed->key == last) {
            earlier.push_back(*parsed);
        }
    }
    // Pruning passes false, so earlier-form names are never among those removed.
    if (includeEarlierForm && !lastComponentShared) {
        mine.insert(mine.end(), earlier.begin(), earlier.end());
    }
    std::sort(mine.begin(), mine.end(), olderFirst);
    return mine;
}

} // namespace

QString timestampText(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss"));
}

namespace {

QString encodedPath(QString path)
{
    // "%" must be escaped first; the other order would turn each new "%2F" into "%252F".
    path.replace(QLatin1String("%"), QLatin1String("%25"));
    path.replace(QLatin1String("/"), QLatin1String("%2F"));
    return path;
}

} // namespace

QString backupKey(const QString &targetPath)
{
    const QString path = targetPath.startsWith(QLatin1Char('/')) ? targetPath.mid(1) : targetPath;
    const QString key = encodedPath(path);
    // Measured in UTF-8 bytes, the unit of the file name limit; 239 is 255 less the 16-byte
    // suffix.
    if (key.toUtf8().size() <= kMaxKeyBytes) {
        return key;
    }
    // Too long for a file name: the shared folder's prefix (when the target lies in it), "#" and a digest of
    // the whole path, then as much of the path's end as fits, cut between characters and never inside an
    // escape.
    const QString prefix = key.startsWith(currentFormPrefix()) ? currentFormPrefix() : QString();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(targetPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    QString head = prefix + QLatin1Char('#') + digest + QLatin1String("%2F");
    // For a target inside the shared folder the head takes 17 + 1 + 16 + 3 = 37 bytes, leaving 202
    // for the tail.
    qsizetype room = kMaxKeyBytes - head.toUtf8().size();
    QString tail;
    for (qsizetype i = path.size(); i > 0;) {
        qsizetype start = i - 1;
        // A surrogate pair is taken as one character so it is never split.
        if (path.at(start).isLowSurrogate() && start > 0) {
            --start;
        }
        const QString piece = encodedPath(path.mid(start, i - start));
        const qsizetype bytes = piece.toUtf8().size();
        // The first piece that does not fit ends the tail, so the tail stays a contiguous end of
        // the path.
        if (bytes > room) {
            break;
        }
        tail.prepend(piece);
        room -= bytes;
        i = start;
    }
    return head + tail;
}

QString backupFolderName(const QString &targetPath, const QDateTime &date)
{
    return backupKey(targetPath) + QLatin1Char('-') + timestampText(date);
}

QStringList backupsOf(const QString &targetPath, const QStringList &names)
{
    QStringList result;
    for (const ParsedName &parsed : sortedBackups(targetPath, names, true)) {
        result.push_back(parsed.name);
    }
    return result;
}

QStringList backupsToPrune(const QString &targetPath, const QStringList &names, int keep)
{
    const std::vector<ParsedName> mine = sortedBackups(targetPath, names, false);
    QStringList result;
    // A negative keep counts as zero. With 5 backups and keep 3, excess is 2 and the two oldest
    // are named; with fewer than keep, nothing is named.
    const qsizetype excess = static_cast<qsizetype>(mine.size()) - std::max(keep, 0);
    for (qsizetype i = 0; i < excess; ++i) {
        result.push_back(mine[static_cast<size_t>(i)].name);
    }
    return result;
}

std::optional<QString> newestBackup(const QString &targetPath, const QStringList &names)
{
    const QStringList all = backupsOf(targetPath, names);
    if (all.isEmpty()) {
        return std::nullopt;
    }
    // The list is oldest first, so its last entry is the newest, which may be an earlier-form
    // name.
    return all.last();
}

} // namespace vigilex::PayloadBackups
