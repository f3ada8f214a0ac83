/*
 * Derives share facts from the typed address: url normalises and checks it, and shareName,
 * typedHost, displayName and defaultPort each build the URL again from address instead of keeping
 * it. shareName passes its result through isSafePathComponent because the name can serve as a
 * folder entry. The qHash overloads hash the fields each record declares.
 */
#include "records/ShareRecords.h"

namespace vigilex {

bool isFailure(ShareStatus status)
{
    return status == ShareStatus::notMounted || status == ShareStatus::hostUnreachable || status == ShareStatus::stale;
}

bool isSafePathComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

std::optional<QUrl> MonitoredShare::url() const
{
    QString text = address.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QLatin1String("smb://"));
    }
    // Blanks are escaped before parsing and decoded again by shareName.
    text.replace(QLatin1Char(' '), QLatin1String("%20"));
    const QUrl parsed(text, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    static const QStringList schemes{"smb", "cifs", "afp", "nfs"};
    if (!schemes.contains(parsed.scheme().toLower())) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<QString> MonitoredShare::shareName() const
{
    const auto shareUrl = url();
    if (!shareUrl) {
        return std::nullopt;
    }
    QString path = shareUrl->path(QUrl::FullyDecoded); // the one and only decoding
    if (path.size() <= 1) {
        return std::nullopt;
    }
    // Trailing slashes are chopped, so "/share/" gives "share"; "//" is left as "/", whose empty
    // segment is refused below.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!isSafePathComponent(segment)) {
        return std::nullopt;
    }
    return segment;
}

QString MonitoredShare::typedHost() const
{
    const auto shareUrl = url();
    if (!shareUrl) {
        return {};
    }
    const QString host = shareUrl->host();
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = address.indexOf(QLatin1Char('/'), from);
    const qsizetype user = address.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash);
    if (user >= from) {
        from = user + 1;
    }
    const qsizetype at = address.indexOf(host, from, Qt::CaseInsensitive);
    // When the host is not found in the address text, the URL's lower-cased host is returned.
    return at < 0 ? host : address.mid(at, host.size());
}

QString MonitoredShare::displayName() const
{
    if (!name.isEmpty()) {
        return name;
    }
    // When no share name passes, the address is shown as typed.
    const auto share = shareName();
    const auto shareUrl = url();
    if (share && shareUrl && !shareUrl->host().isEmpty()) {
        return *share + QStringLiteral(" on ") + typedHost();
    }
    return address;
}

int MonitoredShare::defaultPort() const
{
    const auto shareUrl = url();
    const QString scheme = shareUrl ? shareUrl->scheme().toLower() : QString();
    if (scheme == QLatin1String("afp")) {
        return 548;
    }
    if (scheme == QLatin1String("nfs")) {
        return 2049;
    }
    // Covers smb, cifs and an address with no URL.
    return 445;
}

size_t qHash(const MonitoredShare &s, size_t seed) noexcept
{
    return hashFields(s, seed);
}

size_t qHash(const ShareHealth &health, size_t seed) noexcept
{
    return hashFields(health, seed);
}

} // namespace vigilex
