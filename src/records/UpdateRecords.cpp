/*
 * Implements the update policy's window test and its lenient pin reading, plus a release's
 * identity and display texts; version comparison and formatting are handed to VersionRules.
 */
#include "records/UpdateRecords.h"

#include "records/VersionRules.h"

namespace vigilex {

bool UpdatePolicy::windowContains(qint64 hour) const
{
    // A window of 1 to 5 holds hours 1 to 4; a window of 22 to 2 wraps and holds 22, 23, 0 and 1.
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
            // One non-text value throws away every pin read so far, not only that entry.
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
    // A bundle id with no dot is shown whole; "com.example.Viewer" gives "Viewer".
    return dot < 0 ? bundleId : bundleId.mid(dot + 1);
}

QString AvailableUpdate::displayVersion() const
{
    QString text = numericVersion(version);
    if (build && !build->isEmpty()) {
        // Nothing is appended for a build that is absent or empty.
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
    return hashFields(policy, seed);
}

size_t qHash(const AvailableUpdate &u, size_t seed) noexcept
{
    return hashFields(u, seed);
}

} // namespace vigilex
