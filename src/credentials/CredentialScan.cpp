// The credentials file scan and parse, and the package's text utilities.

#include "credentials/CredentialManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace morvane {

namespace {

// A credentials file is a few hundred bytes; anything far larger is not one, and is not read whole
// into memory on the main thread.
constexpr qint64 kMaxCredentialsFileSize = 1024 * 1024;

bool isCredentialsFileName(const QString &name)
{
    // Case-insensitive: "Credentials_North.XML" qualifies, while "mycredentials.xml" and
    // "credentials.json" do not.
    const QString lower = name.toLower();
    return lower.startsWith(QStringLiteral("credentials")) &&
           (lower.endsWith(QStringLiteral(".xml")) || lower.endsWith(QStringLiteral(".txt")));
}

bool isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

// Bundle folders whose contents are never enumerated.
bool isPackageName(const QString &name)
{
    static const QSet<QString> extensions = {
        QStringLiteral("app"),       QStringLiteral("bundle"),      QStringLiteral("framework"),
        QStringLiteral("plugin"),    QStringLiteral("kext"),        QStringLiteral("xpc"),
        QStringLiteral("appex"),     QStringLiteral("pkg"),         QStringLiteral("mpkg"),
        QStringLiteral("component"), QStringLiteral("rtfd"),        QStringLiteral("photoslibrary"),
        QStringLiteral("prefpane"),  QStringLiteral("qlgenerator"), QStringLiteral("saver"),
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // `dot > 0` ignores a leading dot, so ".app" is not a package. The extension is compared in
    // lower case, so "Tool.APP" is.
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

// Something that is not a folder exists at the path (symbolic links followed).
bool isRetainedEntry(const QString &path, const QString &name)
{
    // Only the name test comes first; the filesystem is touched only for names that pass it. A
    // folder named like a credentials file is not retained, and collectRecursively may then
    // descend into it.
    if (!isCredentialsFileName(name)) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString joinPath(const QString &folder, const QString &name)
{
    // Avoids a doubled slash when `folder` already ends with one, for example "/" plus "a" gives
    // "/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The non-hidden entry names of a folder, or nothing when it cannot be opened.
std::optional<QStringList> entryNames(const QString &folder)
{
    // readdir returns entries in no particular order. credentialFiles sorts the collected paths
    // afterwards, so results are stable.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return std::nullopt;
    }
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // Hidden names are skipped here, so hidden files and hidden folders never reach the scan.
        if (name == QLatin1String(".") || name == QLatin1String("..") || isHiddenName(name)) {
            continue;
        }
        names.append(name);
    }
    ::closedir(dir);
    return names;
}

void collectRecursively(const QString &folder, const QStringList &names, QList<QString> &found, int depth)
{
    for (const QString &name : names) {
        const QString path = joinPath(folder, name);
        if (isRetainedEntry(path, name)) {
            found.append(path);
            continue;
        }
        // Descend into real folders only (not through links), skipping bundle contents. The depth
        // limit keeps a pathological tree from exhausting the stack.
        struct stat st
        {
        };
        // lstat does not follow links, so a symbolic link to a folder is never entered. A link to
        // a file can still be retained above, because QFileInfo follows it.
        if (depth < 64 && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            !isPackageName(name)) {
            // A subfolder that cannot be opened is silently skipped, and the rest of the tree is
            // still collected.
            if (const std::optional<QStringList> children = entryNames(path)) {
                collectRecursively(path, *children, found, depth + 1);
            }
        }
    }
}

// Ascending Unicode code-point order of the path text (which is the byte order of its UTF-8 form).
void sortByPath(QList<QString> &paths)
{
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
}

} // namespace

// --- Text utilities --------------------------------------------------------------------------------------

std::optional<QString> CredentialManager::tagValue(const QString &tag, const QString &text)
{
    // Escaping keeps characters in the tag from acting as regular-expression syntax.
    const QString escaped = QRegularExpression::escape(tag);
    // Non-greedy capture with dot-matches-everything takes the first element only, even across
    // line breaks. For example, "<store_number>\n 42 \n</store_number>" yields "42".
    const QRegularExpression expression(QStringLiteral("<") + escaped + QStringLiteral(">(.*?)</") + escaped +
                                            QStringLiteral(">"),
                                        QRegularExpression::DotMatchesEverythingOption);
    if (!expression.isValid()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Surrounding whitespace is trimmed; a value that is empty or only whitespace counts as
    // absent.
    const QString value = match.captured(1).trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

qsizetype CredentialManager::characterCount(const QString &text)
{
    qsizetype count = 0;
    // Counts code points, not UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts once. For example, "e" followed by a combining acute accent counts as 1.
    for (const char32_t c : text.toUcs4()) {
        // A combining mark belongs to the character before it.
        if (!QChar::isMark(c)) {
            ++count;
        }
    }
    return count;
}

bool CredentialManager::isValidLocation(const QString &location)
{
    // Hyphens may appear anywhere and in any number. "ABCD-1234" becomes "ABCD1234", which has 8
    // characters and is valid.
    QString withoutHyphens = location;
    withoutHyphens.remove(QLatin1Char('-'));
    for (const char32_t c : withoutHyphens.toUcs4()) {
        // Any other punctuation or space rejects the location outright, whatever its length.
        if (!QChar::isLetterOrNumber(c) && !QChar::isMark(c)) {
            return false;
        }
    }
    return characterCount(withoutHyphens) == 8;
}

std::optional<QString> CredentialManager::normalizedLocation(const QString &location)
{
    const QList<uint> codePoints = location.toUcs4();
    // Counts only letters and digits, and ignores spaces, hyphens and marks. " AB-CD-1234 " has 8
    // and is returned trimmed as "AB-CD-1234"; the inner characters are kept.
    const auto count = std::count_if(codePoints.begin(), codePoints.end(),
                                     [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
    if (count != 8) {
        return std::nullopt;
    }
    return location.trimmed();
}

QString CredentialManager::xmlEscape(const QString &text)
{
    QString result = text;
    // The ampersand is replaced first. Doing it later would turn the "&" of "&lt;" and the other
    // entities into "&amp;".
    result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    result.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    result.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return result;
}

// --- Files -----------------------------------------------------------------------------------------------

QString CredentialManager::setKey(const QString &fileName)
{
    // The extension is matched case-insensitively but cut from the original text, so case is
    // preserved.
    const QString lower = fileName.toLower();
    const QString rest = (lower.endsWith(QStringLiteral(".xml")) || lower.endsWith(QStringLiteral(".txt")))
                             ? fileName.chopped(4)
                             : fileName;
    // Empty pieces are skipped, so runs of underscores collapse. "credentials_store_7.xml" gives
    // "store_7", "credentials__a.txt" gives "a", and "credentials.xml" keeps "credentials".
    const QStringList pieces = rest.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.size() > 1) {
        return pieces.mid(1).join(QLatin1Char('_'));
    }
    return rest;
}

std::optional<QList<QUrl>> CredentialManager::credentialFiles(const QUrl &folder, bool recursive)
{
    // Only local files can be listed; any other URL yields an empty result rather than an empty
    // list.
    if (!folder.isLocalFile()) {
        return std::nullopt;
    }
    const QString root = folder.toLocalFile();
    QList<QString> found;
    if (recursive) {
        const QFileInfo info(root);
        // In recursive mode the root must exist and be a folder. In flat mode, failure to open it
        // is what makes the result empty.
        if (!info.exists() || !info.isDir()) {
            return std::nullopt;
        }
        const std::optional<QStringList> names = entryNames(root);
        if (!names) {
            return std::nullopt;
        }
        collectRecursively(root, *names, found, 0);
    } else {
        const std::optional<QStringList> names = entryNames(root);
        if (!names) {
            return std::nullopt;
        }
        for (const QString &name : *names) {
            const QString path = joinPath(root, name);
            if (isRetainedEntry(path, name)) {
                found.append(path);
            }
        }
    }
    // Sorting makes the order independent of readdir. scan depends on this order, because the
    // first file to claim a set name wins.
    sortByPath(found);
    QList<QUrl> urls;
    urls.reserve(found.size());
    for (const QString &path : found) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

std::optional<CredentialSet> CredentialManager::parseCredentialsFile(const QUrl &file, const QString &setKey)
{
    if (!file.isLocalFile()) {
        return std::nullopt;
    }
    // Regular files only (links followed): a named pipe or device would block or never end.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(file.toLocalFile()).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    QFile handle(file.toLocalFile());
    // The size is checked before reading and again on the bytes read. Reading one byte past the
    // limit catches a file that grew in between.
    if (!handle.open(QIODevice::ReadOnly) || handle.size() > kMaxCredentialsFileSize) {
        return std::nullopt;
    }
    const QByteArray bytes = handle.read(kMaxCredentialsFileSize + 1);
    if (bytes.size() > kMaxCredentialsFileSize) {
        return std::nullopt;
    }
    // The stateless decoder records invalid UTF-8 in hasError(), so a file with bad bytes is
    // rejected instead of being read with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.contains(QStringLiteral("<credentials>"))) {
        return std::nullopt;
    }

    CredentialSet set;
    set.name = setKey;
    set.storeNumber = tagValue(QStringLiteral("store_number"), text);
    set.date = tagValue(QStringLiteral("date"), text);
    set.kx5Account = tagValue(QStringLiteral("kx5_account"), text);
    set.kx5Location = tagValue(QStringLiteral("kx5_location"), text);
    set.kx52Account = tagValue(QStringLiteral("kx5_2_account"), text);
    set.kx52Location = tagValue(QStringLiteral("kx5_2_location"), text);
    set.kx53Account = tagValue(QStringLiteral("kx5_3_account"), text);
    set.kx53Location = tagValue(QStringLiteral("kx5_3_location"), text);
    set.selectedPipeline = QLatin1String(kPipelineKX5);

    // At least one account and location pair must be complete, or the file is not a usable set.
    const bool anyComplete = (set.kx5Account && set.kx5Location) || (set.kx52Account && set.kx52Location) ||
                             (set.kx53Account && set.kx53Location);
    if (!anyComplete) {
        return std::nullopt;
    }
    // Every location that is present must be valid, even one whose account is absent. A single bad
    // location rejects the whole file.
    for (const auto *location : {&set.kx5Location, &set.kx52Location, &set.kx53Location}) {
        if (*location && !isValidLocation(**location)) {
            return std::nullopt;
        }
    }
    return set;
}

// --- The scan --------------------------------------------------------------------------------------------

int CredentialManager::scan(bool force)
{
    // 1. Locations: the Desktop first, then the additional locations.
    QList<CredentialScanLocation> locations;
    std::optional<QUrl> providedDesktop;
    // With a provider installed, a nil result means the Desktop is left out entirely rather than
    // falling back to the default Desktop path.
    if (m_desktopURLProvider) {
        providedDesktop = m_desktopURLProvider();
        if (providedDesktop) {
            locations.append({*providedDesktop, false});
        } else {
            log(QStringLiteral("CREDENTIALS scan: no Desktop access (provider returned nil)"));
        }
    } else {
        locations.append({defaultDesktopURL(), false});
    }
    // The Desktop comes first. Together with first-claim-wins below, a set found on the Desktop
    // beats the same set name found in additional locations.
    locations.append(m_additionalScanLocations);

    // 2.
    QList<CredentialSet> scanned;
    QSet<QString> claimed;
    int imported = 0;
    const QList<CredentialSet> before = m_currentSets;
    // Points into `before`, which lives for the whole scan, so the returned pointers stay valid.
    const auto findBefore = [&before](const QString &name) -> const CredentialSet * {
        for (const CredentialSet &set : before) {
            if (set.name == name) {
                return &set;
            }
        }
        return nullptr;
    };

    for (const CredentialScanLocation &location : locations) {
        // 3.
        const std::optional<QList<QUrl>> files = credentialFiles(location.url, location.recursive);
        if (!files) {
            const QString path = location.url.isLocalFile() ? location.url.toLocalFile() : location.url.toString();
            // Only folders that exist but cannot be listed are logged. Missing folders and
            // non-local URLs are skipped silently.
            if (location.url.isLocalFile() && QFileInfo::exists(path)) {
                log(QStringLiteral("CREDENTIALS scan: cannot list ") + path);
            }
            continue;
        }
        // 4.
        for (const QUrl &file : *files) {
            const QString path = file.toLocalFile();
            const QString key = setKey(file.fileName());
            // A key already claimed, by an earlier location or an earlier path in sort order,
            // makes this file a logged duplicate.
            if (claimed.contains(key)) {
                log(QStringLiteral("CREDENTIALS scan: skipped duplicate set '") + key + QStringLiteral("' at ") + path);
                continue;
            }
            const QFileInfo info(path);
            const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
            // A file that vanished since it was listed has no valid modification time and is
            // skipped.
            if (!modified.isValid()) {
                continue;
            }
            // Seconds with a fractional part, compared against the stored import timestamps.
            const double modificationTime = double(modified.toMSecsSinceEpoch()) / 1000.0;

            if (!force) {
                const auto stamp = m_importTimestamps.constFind(key);
                // The file has not changed since the last import, so the previous set is reused
                // without parsing. If no previous set exists under the key, the key stays
                // unclaimed and the file is not parsed either.
                if (stamp != m_importTimestamps.constEnd() && *stamp >= modificationTime) {
                    if (const CredentialSet *existing = findBefore(key)) {
                        scanned.append(*existing);
                        claimed.insert(key);
                    }
                    continue;
                }
            }

            std::optional<CredentialSet> set = parseCredentialsFile(file, key);
            // A file that fails to parse leaves its key unclaimed. A later file with the same key
            // can then still provide the set, and a preserved earlier set keeps its place.
            if (!set) {
                continue;
            }
            const bool isNew = findBefore(key) == nullptr;
            set->lastReadAt = m_clock.now();
            scanned.append(*set);
            claimed.insert(key);
            // The timestamp is stored and saved per imported file. A scan interrupted part way
            // still remembers the files it did import.
            m_importTimestamps.insert(key, modificationTime);
            saveImportTimestamps();
            // Counts only files actually parsed this time, not sets reused from the previous
            // state.
            ++imported;
            log(QStringLiteral("CREDENTIALS imported set: ") + key);
            audit(isNew ? AuditEvent::credentialSetAdded : AuditEvent::credentialSetUpdated,
                  QStringLiteral("Imported '") + key + QStringLiteral("' from ") + path);
        }
    }

    // 5. The administrator's pipeline choices win over the files.
    for (CredentialSet &set : scanned) {
        const auto selection = m_pipelineSelections.constFind(set.name);
        if (selection != m_pipelineSelections.constEnd()) {
            set.selectedPipeline = *selection;
        }
    }

    // 6., 7. Sets whose file was not seen this time keep their place after the scanned ones.
    QList<CredentialSet> preserved;
    for (const CredentialSet &set : before) {
        if (!claimed.contains(set.name)) {
            preserved.append(set);
        }
    }
    QList<CredentialSet> updated = scanned + preserved;

    // 8.-10.
    const bool changed = updated != before;
    const qsizetype scannedCount = scanned.size();
    const qsizetype preservedCount = preserved.size();
    setCurrentSets(std::move(updated));
    if (changed) {
        saveCredentialSets();
        log(QStringLiteral("CREDENTIALS updated: %1 scanned + %2 preserved = %3 set(s)")
                .arg(scannedCount)
                .arg(preservedCount)
                .arg(m_currentSets.size()));
    }

    // 11.
    if (providedDesktop && m_desktopURLCleanup) {
        m_desktopURLCleanup(*providedDesktop);
    }
    return imported;
}

} // namespace morvane
