#include "records/UpdateRecords.h"

#include "records/VersionRules.h"

namespace vigilex {

bool UpdatePolicy::windowContains(qint64 hour) const
{
    if (windowStart <= windowEnd) {
        return windowStart <= hour && hour < windowEnd;
    }
    return hour >= windowStart || hour < windowEnd;
}

QMap<QString, QString> UpdatePolicy::LenientPins::decode(const QJsonValue &value, const JsonPlace &) const
{
    QMap<QString, QString> pins;
    if (!value.isObject()) {
        return pins;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            return {};
        }
        pins.insert(it.key(), it.value().toString());
    }
    return pins;
}

QString AvailableUpdate::id() const
{
    return bundleId + version + build.value_or(QString());
}

QString AvailableUpdate::displayName() const
{
    if (name) {
        return *name;
    }
    const qsizetype dot = bundleId.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? bundleId : bundleId.mid(dot + 1);
}

QString AvailableUpdate::displayVersion() const
{
    QString text = numericVersion(version);
    if (build && !build->isEmpty()) {
        text += QStringLiteral(" (b") + buildNumber(*build) + QLatin1Char(')');
    }
    return text;
}

bool AvailableUpdate::isNewer(const QString &installedVersion, const std::optional<QString> &installedBuild) const
{
    return isNewerRelease(version, build, installedVersion, installedBuild);
}

size_t qHash(const UpdatePolicy &policy, size_t seed) noexcept
{
    seed = qHashMulti(seed, static_cast<int>(policy.mode), policy.windowStart, policy.windowEnd, policy.days.rawValue);
    for (auto it = policy.pinnedVersions.begin(); it != policy.pinnedVersions.end(); ++it) { // QMap: key order
        seed = qHashMulti(seed, it.key(), it.value());
    }
    return seed;
}

size_t qHash(const AvailableUpdate &u, size_t seed) noexcept
{
    const auto opt = [](const std::optional<QString> &s) { return s.value_or(QStringLiteral("\x01none")); };
    return qHashMulti(seed, u.bundleId, opt(u.name), u.version, opt(u.build), u.downloadUrl, opt(u.releaseNotes),
                      opt(u.releasedAt), u.critical ? int(*u.critical) : 2);
}

} // namespace vigilex
