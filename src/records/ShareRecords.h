#pragma once

#include "records/JsonKit.h"

#include <QUrl>

namespace vigilex {

// The outcome of a share check. Not stored.
enum class ShareStatus { unknown, checking, mounted, notMounted, hostUnreachable, stale, remounting, disabled };

inline std::span<const RawValue<ShareStatus>> rawValues(ShareStatus)
{
    using S = ShareStatus;
    static constexpr RawValue<S> table[] = {
        {S::unknown, "unknown"},
        {S::checking, "checking"},
        {S::mounted, "mounted"},
        {S::notMounted, "notMounted"},
        {S::hostUnreachable, "hostUnreachable"},
        {S::stale, "stale"},
        {S::remounting, "remounting"},
        {S::disabled, "disabled"},
    };
    return table;
}

// True for notMounted, hostUnreachable and stale.
bool isFailure(ShareStatus status);

// The share monitor's in-memory state of one share. Not stored; its fields are declared once for
// hashing.
struct ShareHealth
{
    ShareStatus status = ShareStatus::unknown;
    QString detail;
    std::optional<QDateTime> lastChecked;
    std::optional<QString> mountPoint;
    qint64 consecutiveFailures = 0;

    bool operator==(const ShareHealth &) const = default;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("status", self.status);
        io("detail", self.detail);
        io("lastChecked", self.lastChecked);
        io("mountPoint", self.mountPoint);
        io("consecutiveFailures", self.consecutiveFailures);
    }
};

// A network share (smb, cifs, afp, nfs) this machine keeps mounted. Its password lives in the keychain
// under a name made from `id`, never in the record. Every key may be absent.
struct MonitoredShare
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString address; // "smb://server/share" or "server/share"
    QString username;
    bool enabled = true;
    bool autoRemount = true;

    // The address as a share URL: trimmed, "smb://" added without a scheme, blanks as %20; none when it
    // does not parse, has no host, or its scheme (any case) is not smb, cifs, afp or nfs.
    std::optional<QUrl> url() const;
    // The last segment of the URL's path, percent-decoded exactly once. None without a URL, for a path of
    // "" or "/", and for a segment that could leave its folder when used as a path component: empty, ".",
    // "..", or holding "/" or NUL.
    std::optional<QString> shareName() const;
    // The URL's host as the address writes it (a URL's host is lower-cased); empty without a URL.
    QString typedHost() const;
    // `name` when set; else "<share name> on <host as typed>"; else `address` as it is.
    QString displayName() const;
    // 548 for afp, 2049 for nfs, 445 otherwise (no URL included).
    int defaultPort() const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id, Presence::Defaulted);
        io("name", self.name, Presence::Defaulted);
        io("address", self.address, Presence::Defaulted);
        io("username", self.username, Presence::Defaulted);
        io("enabled", self.enabled, Presence::Defaulted);
        io("autoRemount", self.autoRemount, Presence::Defaulted);
    }
    VIGILEX_RECORD_CODING(MonitoredShare)
};

// Whether a name can serve as one path component inside a folder without leaving it.
bool isSafePathComponent(const QString &name);

size_t qHash(const MonitoredShare &share, size_t seed = 0) noexcept;
size_t qHash(const ShareHealth &health, size_t seed = 0) noexcept;

} // namespace vigilex
