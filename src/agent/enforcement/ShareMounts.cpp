/*
 * Finds where a monitored network share is mounted by matching its URL against a mount table, and
 * turns a failed mount's system error number into text for the user. findMountPoint takes the host
 * and fully decoded path from the share's URL. splitSource turns each mount source into the same
 * two parts: lower-cased, with any user before the last '@' dropped, the path percent-decoded and
 * trimmed of slashes. hostsMatch then compares the hosts, letting a short name match its dotted
 * full name. The first entry that matches wins.
 */
#include "agent/enforcement/ShareMounts.h"

#include <cerrno>
#include <cstring>

namespace vigilex {

namespace {

struct SourceParts
{
    QString host;
    QString path;
};

// Every leading and trailing slash goes, so "/a/b/" and "a/b" compare equal; a path of slashes
// only becomes empty.
QString trimSlashes(QString path)
{
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QString percentDecoded(const QString &text)
{
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    const QByteArray raw = text.toUtf8();
    // For example, "my%20share" decodes to "my share".
    const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
    const QString result = QString::fromUtf8(decoded);
    // Text that was no valid escape sequence stays as it was.
    return result.contains(QChar::ReplacementCharacter) ? text : result;
}

// Host and path of a mount source, lower-cased; none when it names no host.
std::optional<SourceParts> splitSource(const QString &source)
{
    // Both the source and the URL side in findMountPoint are lower-cased, so case never decides a
    // match.
    QString text = source.toLower();
    QString host;
    QString path;
    if (text.startsWith(QLatin1String("//"))) {
        text.remove(0, 2);
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        // For example, "//user@server/share/sub" gives host "user@server" and path "share/sub";
        // the user part is removed below.
        host = slash < 0 ? text : text.left(slash);
        path = slash < 0 ? QString() : text.mid(slash + 1);
    } else {
        // NFS: "host:/path" (an IPv6 host in brackets keeps its colons).
        qsizetype colon = -1;
        // For "[fe80::1]:/export", the bracket closes at index 8, the colon after it is at 9, and
        // the host is "fe80::1".
        if (text.startsWith(QLatin1Char('['))) {
            const qsizetype close = text.indexOf(QLatin1Char(']'));
            colon = close < 0 ? -1 : text.indexOf(QLatin1Char(':'), close);
            host = close < 0 ? QString() : text.mid(1, close - 1);
        } else {
            colon = text.indexOf(QLatin1Char(':'));
            host = colon < 0 ? QString() : text.left(colon);
        }
        // A source with neither "//" nor a host colon names no host and is skipped.
        if (colon < 0) {
            return std::nullopt;
        }
        path = text.mid(colon + 1);
    }
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        host = host.mid(at + 1);
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return SourceParts{host, trimSlashes(percentDecoded(path))};
}

bool hostsMatch(const QString &a, const QString &b)
{
    // The prefix must end in a dot: "nas" matches "nas.office.lan", but "nas2" does not match
    // "nas".
    return a == b || a.startsWith(b + QLatin1Char('.')) || b.startsWith(a + QLatin1Char('.'));
}

} // namespace

std::optional<QString> findMountPoint(const MonitoredShare &share, const std::vector<MountEntry> &table)
{
    const std::optional<QUrl> url = share.url();
    // A share without a host or a share name cannot match any entry.
    if (!url || url->host().isEmpty() || !share.shareName()) {
        return std::nullopt;
    }
    const QString host = url->host().toLower();
    const QString path = trimSlashes(url->path(QUrl::FullyDecoded)).toLower();
    for (const MountEntry &entry : table) {
        const std::optional<SourceParts> parts = splitSource(entry.source);
        // The path must match as a whole: "share" does not match "share/sub".
        if (parts && hostsMatch(parts->host, host) && parts->path == path) {
            return entry.mountPoint;
        }
    }
    return std::nullopt;
}

QString mountErrorMessage(int code)
{
    switch (code) {
    case EPERM:
    case EACCES:
        return QStringLiteral("Sign-in failed — check the user name and password");
    case ENOENT:
        return QStringLiteral("The share name was not found on the server");
    case EEXIST:
        return QStringLiteral("The share is already mounted");
    case ETIMEDOUT:
        return QStringLiteral("The server took too long to respond");
    case ECANCELED:
        return QStringLiteral("Mount was cancelled");
    default:
        break;
    }
    // Any other positive code takes the system's own text; 0 and negative codes get the generic
    // message.
    if (code > 0) {
        return QString::fromLocal8Bit(std::strerror(code));
    }
    return QStringLiteral("Mount failed (error %1)").arg(code);
}

} // namespace vigilex
