/*
 * Reads the metadata of macOS application bundles. readInfoStrings parses Contents/Info.plist with
 * libplist and keeps only a fixed set of string keys. readBundleInfo, executablePath and
 * iconFileCandidates each call readInfoStrings afresh and derive their results from that map, so
 * nothing is cached between calls. The remaining functions work on paths and names alone and never
 * read the disk.
 */
#include "platform/AppBundle.h"

#include <QFile>

#include <plist/plist.h>

#include <memory>

namespace vigilex::AppBundle {

namespace {

// Info.plist files are small; anything far larger is not one.
constexpr qint64 maxPlistBytes = 16 * 1024 * 1024;

// Lets a unique_ptr own the parsed tree, so the tree is freed on every return path.
struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Every key the program reads from an Info.plist.
constexpr const char *kInfoKeys[] = {"CFBundleIdentifier",         "CFBundleName",    "CFBundleDisplayName",
                                     "CFBundleShortVersionString", "CFBundleVersion", "CFBundleExecutable",
                                     "CFBundleIconFile",           "CFBundleIconName"};

// The text of a string node, by its stored length: a string may hold NUL characters, which the library's
// copying getters refuse with an assertion that ends the process.
std::optional<QString> stringOf(plist_t node)
{
    // A missing key arrives as a null node; integers, arrays and other non-string nodes also give
    // nullopt.
    if (!node || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char *value = plist_get_string_ptr(node, &length);
    if (!value || length > uint64_t(maxPlistBytes)) {
        return std::nullopt;
    }
    // Built from the stored length, so embedded NULs are kept; invalid UTF-8 becomes replacement
    // characters.
    return QString::fromUtf8(value, qsizetype(length));
}

} // namespace

std::optional<QMap<QString, QString>> readInfoStrings(const QString &bundlePath)
{
    QFile file(bundlePath + QStringLiteral("/Contents/Info.plist"));
    // An oversized file is refused before any bytes are read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxPlistBytes) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    // The parser's result code is not read; the root check below decides whether the file counts.
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    // Ownership is taken before the check, so a non-dictionary root is freed as well.
    PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        return std::nullopt;
    }
    // Looked up by name, never listed: the library's key getters end the process on a key that holds a NUL
    // character, and its look-up does not.
    QMap<QString, QString> strings;
    // Keys that are missing or not strings are left out of the map rather than stored as empty
    // texts.
    for (const char *key : kInfoKeys) {
        if (auto text = stringOf(plist_dict_get_item(root, key))) {
            strings.insert(QString::fromLatin1(key), *text);
        }
    }
    return strings;
}

std::optional<BundleInfo> readBundleInfo(const QString &bundlePath)
{
    const auto strings = readInfoStrings(bundlePath);
    if (!strings) {
        return std::nullopt;
    }
    auto field = [&](const char *key) -> std::optional<QString> {
        const auto it = strings->constFind(QString::fromLatin1(key));
        return it == strings->cend() ? std::nullopt : std::optional<QString>(*it);
    };
    return BundleInfo{field("CFBundleIdentifier"), field("CFBundleName"), field("CFBundleShortVersionString"),
                      field("CFBundleVersion")};
}

QString displayName(const QMap<QString, QString> &infoStrings)
{
    // The display name takes precedence; a present but empty CFBundleDisplayName is returned as it
    // is, and CFBundleName is not consulted.
    for (const char *key : {"CFBundleDisplayName", "CFBundleName"}) {
        const auto it = infoStrings.constFind(QString::fromLatin1(key));
        if (it != infoStrings.cend()) {
            return *it;
        }
    }
    return {};
}

QString executablePath(const QString &bundlePath)
{
    const auto strings = readInfoStrings(bundlePath);
    if (!strings) {
        return {};
    }
    const QString name = strings->value(QStringLiteral("CFBundleExecutable"));
    // Rejects names that could lead outside the MacOS folder: "../x" contains a slash, and "." and
    // ".." are refused outright. For example, "Tool" gives "<bundle>/Contents/MacOS/Tool".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QChar(0))) {
        return {};
    }
    return bundlePath + QStringLiteral("/Contents/MacOS/") + name;
}

QStringList iconFileCandidates(const QString &bundlePath)
{
    const auto strings = readInfoStrings(bundlePath);
    if (!strings) {
        return {};
    }
    QStringList candidates;
    const QString resources = bundlePath + QStringLiteral("/Contents/Resources/");
    for (const QString &key : {QStringLiteral("CFBundleIconFile"), QStringLiteral("CFBundleIconName")}) {
        const QString name = strings->value(key);
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
            name == QLatin1String("..") || name.contains(QChar(0))) {
            continue;
        }
        // For example, "AppIcon" gives three candidates (.png, .svg, .icns), while "AppIcon.icns"
        // gives only itself.
        const bool hasExtension = name.contains(QLatin1Char('.'));
        for (const QString &extension :
             hasExtension ? QStringList{QString()}
                          : QStringList{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".icns")}) {
            const QString path = resources + name + extension;
            // Both keys may name the same file; each path is listed once, in first-seen order.
            if (!candidates.contains(path)) {
                candidates << path;
            }
        }
    }
    return candidates;
}

QString bundlePathOfExecutable(const QString &executablePath)
{
    static const QString marker = QStringLiteral("/Contents/MacOS/");
    // Searches from the end: in "/A.app/Contents/MacOS/x", the marker is found at 6 and the bundle
    // is "/A.app". If the folder before a marker is not a bundle, the next earlier marker is
    // tried.
    qsizetype at = executablePath.lastIndexOf(marker);
    while (at > 0) {
        const QString bundle = executablePath.left(at);
        const QString folder = bundle.mid(bundle.lastIndexOf(QLatin1Char('/')) + 1);
        // Something must follow the marker, so a path that ends in "/Contents/MacOS/" yields no
        // bundle.
        if (isBundleName(folder) && executablePath.size() > at + marker.size()) {
            return bundle;
        }
        // The loop stops when no earlier marker exists (-1) or when the marker is at 0, where no
        // bundle folder could precede it.
        at = executablePath.lastIndexOf(marker, at - 1);
    }
    return {};
}

QString folderNameWithoutExtension(const QString &bundlePath)
{
    QString name = bundlePath.mid(bundlePath.lastIndexOf(QLatin1Char('/')) + 1);
    // Only a case-sensitive ".app" is removed, e.g. "/x/Foo.app" gives "Foo", while "Foo.APP"
    // stays as it is.
    if (name.endsWith(QLatin1String(".app"))) {
        name.chop(4);
    }
    return name;
}

bool isBundleName(const QString &fileName)
{
    // More than four characters are required, so a bare ".app" is not a bundle name.
    return fileName.size() > 4 && fileName.endsWith(QLatin1String(".app"), Qt::CaseSensitive);
}

} // namespace vigilex::AppBundle
