// The file-system half of folder clean-up: the folder safety check, the scan, the selection, the removal
// and the pruning of emptied folders.

#include "agent/LogCategories.h"
#include "agent/enforcement/FolderRetentionService.h"

#include "core/AppLog.h"
#include "platform/Trash.h"
#include "platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vigilex {

namespace {

const QString kChooseFirst = QStringLiteral("Choose a folder first.");
const QString kNotFullPath = QStringLiteral("The folder path must be a full path.");
const QString kTooBroad = QStringLiteral("That folder is too broad to clean safely. Choose a specific folder instead.");
const QString kSystemFolder = QStringLiteral("System and app-support folders can't be cleaned.");
const QString kHomeFolder = QStringLiteral("A home folder is too broad to clean safely. Choose a folder inside it.");
const QString kNegativeAge = QStringLiteral("The maximum age can't be negative.");

// ---- paths ----

// "~" and "~/..." name the home folder; anything else (including "~user") stays as written.
QString expandTilde(const QString &path, const QString &home)
{
    if (path == QLatin1String("~")) {
        return home;
    }
    if (path.startsWith(QLatin1String("~/"))) {
        return home + path.mid(1);
    }
    return path;
}

bool existsOrIsLink(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Empty and "." components removed, ".." resolved, no trailing "/", a leading "/private" dropped when the
// shorter path exists.
QString standardized(const QString &path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString clean = QDir::cleanPath(path);
    if (clean.startsWith(QLatin1String("/private/")) && existsOrIsLink(clean.mid(8))) {
        clean = clean.mid(8);
    }
    return clean;
}

// The real location of an absolute path: every link resolved. What does not exist of the path
// is kept as written behind the real location of what does; a dangling link is followed to the
// place it names.
QString realPath(const QString &path, int depth = 0)
{
    if (depth > 40) {
        return path; // a loop of links: nothing can be swept through it anyway
    }
    QString existing = QDir::cleanPath(path);
    QStringList rest;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString real = info.canonicalFilePath();
            if (!real.isEmpty()) {
                return QDir::cleanPath(rest.isEmpty() ? real : real + QLatin1Char('/') + rest.join(QLatin1Char('/')));
            }
        } else if (info.isSymLink()) {
            const QString target = info.symLinkTarget();
            if (!target.isEmpty()) {
                return realPath(rest.isEmpty() ? target : target + QLatin1Char('/') + rest.join(QLatin1Char('/')),
                                depth + 1);
            }
        }
        if (existing == QLatin1String("/") || existing.isEmpty()) {
            return QDir::cleanPath(path);
        }
        rest.prepend(info.fileName());
        existing = info.path();
    }
}

bool isInside(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/")) {
        return path.startsWith(folder) && path != folder;
    }
    return path.startsWith(folder + QLatin1Char('/'));
}

// The folders a rule may not be aimed at, for one home folder and program layout.
struct ProtectedFolders
{
    QString home;
    // Refused when equal ("too broad").
    QStringList broad;
    // Refused when the path starts with one of them ("system"), tried in order.
    QStringList systemPrefixes;
    // Refused when equal ("too broad") or inside ("system").
    QStringList trees;
};

void addWithRealPath(QStringList &list, const QString &path)
{
    const QString clean = standardized(path);
    if (clean.isEmpty() || !clean.startsWith(QLatin1Char('/'))) {
        return;
    }
    list.append(clean);
    const QString real = realPath(clean);
    if (real != clean) {
        list.append(real);
    }
}

ProtectedFolders protectedFolders(const AgentPaths &paths)
{
    ProtectedFolders p;
    p.home = standardized(paths.home);
    const QString &h = p.home;

    p.broad = {QStringLiteral("/"), QStringLiteral("/Users"), QStringLiteral("/Volumes"),
               QStringLiteral("/Applications"), QStringLiteral("/Library"), QStringLiteral("/System"),
               QStringLiteral("/bin"), QStringLiteral("/sbin"), QStringLiteral("/usr"), QStringLiteral("/etc"),
               QStringLiteral("/var"), QStringLiteral("/tmp"), QStringLiteral("/private"), QStringLiteral("/opt"),
               QStringLiteral("/cores"), QStringLiteral("/dev"), QStringLiteral("/Network"),
               // Where Linux keeps homes and mounted volumes.
               QStringLiteral("/home"), QStringLiteral("/media"), QStringLiteral("/mnt")};
    if (!h.isEmpty()) {
        addWithRealPath(p.broad, h);
        addWithRealPath(p.broad, h + QStringLiteral("/Library"));
    }
    // The shared folder holds what payloads put there; a folder inside it may be cleaned.
    addWithRealPath(p.broad, paths.shared);

    p.systemPrefixes = {QStringLiteral("/System/"), QStringLiteral("/usr/"),     QStringLiteral("/bin/"),
                        QStringLiteral("/sbin/"),   QStringLiteral("/Library/"), QStringLiteral("/private/"),
                        QStringLiteral("/etc/"),    QStringLiteral("/var/"),     QStringLiteral("/dev/"),
                        QStringLiteral("/cores/")};
    if (!h.isEmpty()) {
        p.systemPrefixes.append(h + QStringLiteral("/Library/"));
    }

    for (const char *tree : {"/bin", "/boot", "/dev", "/etc", "/proc", "/sys", "/usr", "/var"}) {
        addWithRealPath(p.trees, QString::fromLatin1(tree));
    }
    if (!h.isEmpty()) {
        for (const char *own : {"/.config", "/.local", "/.cache"}) {
            addWithRealPath(p.trees, h + QLatin1String(own));
        }
    }
    for (const QString &own : {paths.applications, paths.userApplications, paths.morvaneShared, paths.payloadBackups,
                               paths.applicationSupport, paths.privateTemp}) {
        addWithRealPath(p.trees, own);
    }
    return p;
}

// "/lib", "/lib32", "/lib64", "/libx32", ...: every top-level name that starts with "lib".
bool isLibraryTreeRoot(const QString &path)
{
    return path.startsWith(QLatin1String("/lib")) && !path.mid(1).contains(QLatin1Char('/'));
}

bool isInLibraryTree(const QString &path)
{
    return path.startsWith(QLatin1String("/lib")) && path.mid(1).contains(QLatin1Char('/'));
}

// /run is the system's, except removable media (/run/media/<user>/<volume>/…) and the shares GVfs shows
// (/run/user/<uid>/gvfs/<share>/…): the folders that hold them are too broad, the rest is a system folder.
std::optional<QString> runRefusal(const QString &path)
{
    if (path != QLatin1String("/run") && !path.startsWith(QLatin1String("/run/"))) {
        return std::nullopt;
    }
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    const bool media = parts.size() >= 2 && parts[1] == QLatin1String("media");
    const bool gvfs = parts.size() >= 4 && parts[1] == QLatin1String("user") && parts[3] == QLatin1String("gvfs");
    if ((media && parts.size() >= 4) || (gvfs && parts.size() >= 5)) {
        return std::nullopt;
    }
    if (parts.size() == 1 || media || gvfs) {
        return kTooBroad;
    }
    return kSystemFolder;
}

std::optional<QString> refusalFor(const QString &path, const ProtectedFolders &p)
{
    if (p.broad.contains(path)) {
        return kTooBroad;
    }
    if (path == QLatin1String("/run") || path.startsWith(QLatin1String("/run/"))) {
        return runRefusal(path);
    }
    for (const QString &tree : p.trees) {
        if (path == tree) {
            return kTooBroad;
        }
    }
    if (isLibraryTreeRoot(path)) {
        return kTooBroad;
    }
    for (const QString &prefix : p.systemPrefixes) {
        if (path.startsWith(prefix)) {
            return kSystemFolder;
        }
    }
    for (const QString &tree : p.trees) {
        if (isInside(path, tree)) {
            return kSystemFolder;
        }
    }
    if (isInLibraryTree(path)) {
        return kSystemFolder;
    }
    for (const QLatin1String homes : {QLatin1String("/Users/"), QLatin1String("/home/")}) {
        if (path.startsWith(homes) && path.split(QLatin1Char('/')).size() < 4) {
            return kHomeFolder;
        }
    }
    return std::nullopt;
}

// ---- listing ----

// The names in a folder (without "." and ".."), sorted; none when it cannot be listed.
std::optional<QStringList> listNames(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return std::nullopt;
    }
    QStringList names;
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            const bool failed = errno != 0;
            ::closedir(dir);
            if (failed) {
                return std::nullopt;
            }
            break;
        }
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        names.append(QFile::decodeName(name));
    }
    names.sort();
    return names;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Folders that stand for one document or app (their contents are not visited).
bool isPackageName(const QString &name)
{
    static const QSet<QString> extensions{
        QStringLiteral("app"),           QStringLiteral("appex"),         QStringLiteral("bundle"),
        QStringLiteral("framework"),     QStringLiteral("plugin"),        QStringLiteral("kext"),
        QStringLiteral("xpc"),           QStringLiteral("pkg"),           QStringLiteral("mpkg"),
        QStringLiteral("rtfd"),          QStringLiteral("photoslibrary"), QStringLiteral("fcpbundle"),
        QStringLiteral("imovielibrary"), QStringLiteral("lrdata"),        QStringLiteral("lrlibrary")};
    return extensions.contains(lowerCaseExtension(name));
}

bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Walks the folders below `root`, depth first, names sorted. `visit` gets each entry's path, name and
// lstat data and answers whether to descend into it (only folders are descended into).
template<typename Visit> void walk(const QString &root, Visit visit)
{
    struct Level
    {
        QString folder;
        QStringList names;
        qsizetype next = 0;
    };
    const std::optional<QStringList> top = listNames(root);
    if (!top) {
        return;
    }
    std::vector<Level> stack;
    stack.push_back({root, *top, 0});
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.names.size()) {
            stack.pop_back();
            continue;
        }
        const QString name = level.names.at(level.next++);
        const QString path = childPath(level.folder, name);
        struct stat info
        {
        };
        if (!lstatPath(path, info)) {
            continue;
        }
        if (visit(path, name, info) && S_ISDIR(info.st_mode)) {
            if (std::optional<QStringList> names = listNames(path)) {
                stack.push_back({path, std::move(*names), 0}); // `level` is not used after this
            }
        }
    }
}

QDateTime modificationDate(const struct stat &info)
{
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

int componentCount(const QString &path)
{
    return int(path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

// Trash first when asked for and possible, else delete. Returns the deletion's error on failure.
std::optional<QString> trashOrDeleteFile(const QString &path, bool useTrash, Trash *trash)
{
    struct stat info
    {
    };
    if (!lstatPath(path, info)) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // The scan saw a regular file; whatever took its place since is left alone.
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("Not a regular file any more");
    }
    if (useTrash && trash && trash->moveToTrash(path)) {
        return std::nullopt;
    }
    QFile file(path);
    if (file.remove()) {
        return std::nullopt;
    }
    return file.errorString();
}

bool trashOrDeleteEmptyFolder(const QString &path, bool useTrash, Trash *trash)
{
    if (useTrash && trash && trash->moveToTrash(path)) {
        return true;
    }
    const QString dsStore = childPath(path, QStringLiteral(".DS_Store"));
    struct stat info
    {
    };
    if (lstatPath(dsStore, info)) {
        ::unlink(QFile::encodeName(dsStore).constData());
    }
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

struct RemovalWork
{
    FolderRetentionService::RemovalResult result;
    QStringList failureLines;
};

RemovalWork removeFilesNow(const QList<FolderRetentionService::FileCandidate> &files, bool useTrash, Trash *trash)
{
    RemovalWork work;
    for (const auto &file : files) {
        if (const std::optional<QString> error = trashOrDeleteFile(file.path, useTrash, trash)) {
            ++work.result.failed;
            work.failureLines.append(QStringLiteral("Retention could not remove %1: %2").arg(file.path, *error));
        } else {
            ++work.result.removed;
            work.result.freed += file.size;
        }
    }
    return work;
}

int pruneEmptyFoldersNow(const QString &root, bool useTrash, Trash *trash)
{
    QStringList folders;
    walk(root, [&folders](const QString &path, const QString &name, const struct stat &info) {
        if (!S_ISDIR(info.st_mode)) {
            return false;
        }
        folders.append(path);
        return !isPackageName(name);
    });
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString &a, const QString &b) { return componentCount(a) > componentCount(b); });
    int removed = 0;
    for (const QString &folder : std::as_const(folders)) {
        QStringList names = listNames(folder).value_or(QStringList{QStringLiteral("nonempty")});
        names.removeAll(QStringLiteral(".DS_Store"));
        if (names.isEmpty() && trashOrDeleteEmptyFolder(folder, useTrash, trash)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

std::optional<QString> FolderRetentionService::validateFolder(const QString &path) const
{
    return validateFolder(path, m_context.paths);
}

std::optional<QString> FolderRetentionService::validateFolder(const QString &path, const AgentPaths &paths)
{
    const QString expanded = expandTilde(path, paths.home);
    if (expanded.isEmpty()) {
        return kChooseFirst;
    }
    if (!expanded.startsWith(QLatin1Char('/'))) {
        return kNotFullPath;
    }
    const ProtectedFolders folders = protectedFolders(paths);
    const QString written = standardized(expanded);
    if (std::optional<QString> refusal = refusalFor(written, folders)) {
        return refusal;
    }
    const QString real = realPath(written);
    if (real != written) {
        return refusalFor(real, folders);
    }
    return std::nullopt;
}

std::optional<QString> FolderRetentionService::validateMaxAge(qint64 maxAgeHours)
{
    if (maxAgeHours < 0) {
        return kNegativeAge;
    }
    return std::nullopt;
}

QList<FolderRetentionService::FileCandidate> FolderRetentionService::scanFolderNow(const QString &path,
                                                                                   bool includeSubfolders)
{
    QList<FileCandidate> found;
    walk(path, [&found, includeSubfolders](const QString &item, const QString &name, const struct stat &info) {
        if (name.startsWith(QLatin1Char('.'))) {
            return false; // hidden: neither listed nor entered
        }
        if (S_ISREG(info.st_mode)) {
            found.append({item, modificationDate(info), qint64(info.st_size)});
            return false;
        }
        return S_ISDIR(info.st_mode) && includeSubfolders && !isPackageName(name);
    });
    return found;
}

// The worker's work is handed over as a function with copied arguments, and its result is taken into a
// named value before it is returned: no lambda captures the coroutine's parameters and no temporary lives
// across the suspension (g++ 12 destroys such captured parameters twice).
QCoro::Task<QList<FolderRetentionService::FileCandidate>> FolderRetentionService::scanFolder(QString path,
                                                                                             bool includeSubfolders)
{
    QFuture<QList<FileCandidate>> work =
        QtConcurrent::run(&workPool(), &FolderRetentionService::scanFolderNow, path, includeSubfolders);
    QList<FileCandidate> found = co_await work;
    co_return found;
}

QList<FolderRetentionService::FileCandidate>
FolderRetentionService::selectCandidates(const QList<FileCandidate> &candidates, const RetentionRule &rule,
                                         const QDateTime &now)
{
    if (validateMaxAge(rule.maxAgeHours)) {
        return {};
    }
    // In floating point, so that no age limit overflows.
    const double cutoffMs = double(now.toMSecsSinceEpoch()) - double(rule.maxAgeHours) * 3'600'000.0;

    QList<FileCandidate> ofKind;
    for (const FileCandidate &candidate : candidates) {
        if (fileFilterMatches(rule.fileFilter, candidate.path)) {
            ofKind.append(candidate);
        }
    }
    std::stable_sort(ofKind.begin(), ofKind.end(),
                     [](const FileCandidate &a, const FileCandidate &b) { return a.modified > b.modified; });

    const qint64 keep = std::max<qint64>(rule.keepNewestCount, 0);
    QSet<QString> kept;
    for (qsizetype i = 0; i < ofKind.size() && i < keep; ++i) {
        kept.insert(ofKind.at(i).path);
    }
    QList<FileCandidate> selected;
    for (const FileCandidate &candidate : std::as_const(ofKind)) {
        if (!kept.contains(candidate.path) && double(candidate.modified.toMSecsSinceEpoch()) < cutoffMs) {
            selected.append(candidate);
        }
    }
    return selected;
}

QCoro::Task<FolderRetentionService::RemovalResult> FolderRetentionService::removeFiles(QList<FileCandidate> files,
                                                                                       bool useTrash, Trash *trash)
{
    QFuture<RemovalWork> future = QtConcurrent::run(&workPool(), &removeFilesNow, files, useTrash, trash);
    const RemovalWork work = co_await future;
    for (const QString &line : work.failureLines) {
        logError(line, logcat::retention);
    }
    co_return work.result;
}

QCoro::Task<int> FolderRetentionService::pruneEmptyFolders(QString root, bool useTrash, Trash *trash)
{
    QFuture<int> future = QtConcurrent::run(&workPool(), &pruneEmptyFoldersNow, root, useTrash, trash);
    const int removed = co_await future;
    co_return removed;
}

} // namespace vigilex
