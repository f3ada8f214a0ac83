#pragma once

#include "records/JsonKit.h"
#include "records/Weekdays.h"

namespace vigilex {

// How software updates may install on the machines a device policy covers. Every key may be absent.
struct UpdatePolicy
{
    enum class UpdateMode { adminApproved, automatic, localAllowed };

    UpdateMode mode = UpdateMode::adminApproved;
    qint64 windowStart = 1; // hour the install window opens
    qint64 windowEnd = 5;   // hour it closes
    Weekdays days = Weekdays::allDays();
    // Bundle identifier -> held version. Keys are kept letter for letter in both key styles.
    QMap<QString, QString> pinnedVersions;

    // windowStart <= hour < windowEnd, or across midnight when windowEnd < windowStart; equal bounds: empty.
    bool windowContains(qint64 hour) const;

    // "pinnedVersions" that is missing, null, not an object or holds a non-text value reads as empty.
    struct LenientPins
    {
        QMap<QString, QString> decode(const QJsonValue &value, const JsonPlace &place) const;
        QJsonValue encode(const QMap<QString, QString> &pins, KeyStyle style) const
        {
            return JsonCodec<QMap<QString, QString>>::encode(pins, style);
        }
    };

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("mode", self.mode, Presence::Defaulted);
        io("windowStart", self.windowStart, Presence::Defaulted);
        io("windowEnd", self.windowEnd, Presence::Defaulted);
        io("days", self.days, Presence::Defaulted);
        io.custom("pinnedVersions", self.pinnedVersions, LenientPins{});
    }
    VIGILEX_RECORD_CODING(UpdatePolicy)
};

inline std::span<const RawValue<UpdatePolicy::UpdateMode>> rawValues(UpdatePolicy::UpdateMode)
{
    using M = UpdatePolicy::UpdateMode;
    static constexpr RawValue<M> table[] = {
        {M::adminApproved, "admin_approved"},
        {M::automatic, "automatic"},
        {M::localAllowed, "local_allowed"},
    };
    return table;
}

// One release offered by the fleet server.
struct AvailableUpdate
{
    QString bundleId;
    std::optional<QString> name;
    QString version;
    std::optional<QString> build;
    QString downloadUrl;
    std::optional<QString> releaseNotes;
    std::optional<QString> releasedAt; // server text, never parsed
    std::optional<bool> critical;

    // bundleId + version + build (empty without a build), no separator.
    QString id() const;
    // `name` when present (even empty), else the bundle id after its last ".".
    QString displayName() const;
    // The numeric version, plus " (b<build number>)" when the build is non-empty.
    QString displayVersion() const;
    // Whether this release is newer than an installed version and build (see isNewerRelease).
    bool isNewer(const QString &version, const std::optional<QString> &build) const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("bundleId", self.bundleId);
        io("name", self.name);
        io("version", self.version);
        io("build", self.build);
        io("downloadUrl", self.downloadUrl);
        io("releaseNotes", self.releaseNotes);
        io("releasedAt", self.releasedAt);
        io("critical", self.critical);
    }
    VIGILEX_RECORD_CODING(AvailableUpdate)
};

// The fleet server's list of current releases; one bad entry fails it.
struct AppUpdatesResponse
{
    std::vector<AvailableUpdate> updates;

    template<typename Io, typename Self> static void fields(Io &io, Self &self) { io("updates", self.updates); }
    VIGILEX_RECORD_CODING(AppUpdatesResponse)
};

size_t qHash(const UpdatePolicy &policy, size_t seed = 0) noexcept;
size_t qHash(const AvailableUpdate &update, size_t seed = 0) noexcept;

} // namespace vigilex
