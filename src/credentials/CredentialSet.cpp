/*
 * Models one credential set of up to three upload pipelines, works out which pipelines are usable
 * and which one is active, and converts the set to and from its stored JSON form. A pipeline
 * counts as configured only when both its account and its location hold non-empty text.
 * configuredPipelines, configuredPipelineIDs and activePipeline are all built on those three
 * checks. toJson and fromJson mirror each other key for key, and the JsonCoding readers do the
 * strict decoding and the reference-epoch date conversion.
 */
#include "credentials/CredentialSet.h"

#include "credentials/JsonCoding.h"

namespace morvane {

namespace {

// An optional that holds an empty string counts as absent here, although toJson still writes it
// out as an empty value.
bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Two absent dates are equal, while a present date and an absent one never are. Present dates are
// compared by milliseconds since the epoch, so the same instant held in different time zones is
// equal.
bool sameInstant(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch();
}

// An absent optional leaves no key at all, and fromJson reads that back as nullopt.
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value) {
        object.insert(key, *value);
    }
}

} // namespace

bool CredentialSet::operator==(const CredentialSet &other) const
{
    return name == other.name && storeNumber == other.storeNumber && date == other.date &&
           sameInstant(lastReadAt, other.lastReadAt) && kx5Account == other.kx5Account &&
           kx5Location == other.kx5Location && kx52Account == other.kx52Account && kx52Location == other.kx52Location &&
           kx53Account == other.kx53Account && kx53Location == other.kx53Location &&
           selectedPipeline == other.selectedPipeline;
}

bool CredentialSet::kx5Configured() const
{
    return present(kx5Account) && present(kx5Location);
}

bool CredentialSet::kx52Configured() const
{
    return present(kx52Account) && present(kx52Location);
}

bool CredentialSet::kx53Configured() const
{
    return present(kx53Account) && present(kx53Location);
}

QList<CredentialSet::PipelineEntry> CredentialSet::configuredPipelines() const
{
    QList<PipelineEntry> entries;
    if (kx5Configured()) {
        entries.append({QStringLiteral("Watermark (KX5)"), *kx5Account, *kx5Location});
    }
    if (kx52Configured()) {
        entries.append({QStringLiteral("Digital Download (KX5-2)"), *kx52Account, *kx52Location});
    }
    if (kx53Configured()) {
        entries.append({QStringLiteral("Alternate (KX5-3)"), *kx53Account, *kx53Location});
    }
    return entries;
}

QStringList CredentialSet::configuredPipelineIDs() const
{
    QStringList ids;
    if (kx5Configured()) {
        ids.append(QLatin1String(kPipelineKX5));
    }
    if (kx52Configured()) {
        ids.append(QLatin1String(kPipelineKX52));
    }
    if (kx53Configured()) {
        ids.append(QLatin1String(kPipelineKX53));
    }
    return ids;
}

const CredentialSet::PipelineEntry *CredentialSet::activePipeline(PipelineEntry &storage) const
{
    // The selected pipeline wins only when it is configured. Example: selectedPipeline is "kx5-3"
    // but kx53Location is empty, KX5 is unconfigured and KX5-2 is configured. Both selected checks
    // fail, KX5 fails, and the fallback below returns the KX5-2 entry.
    if (selectedPipeline == QLatin1String(kPipelineKX52) && kx52Configured()) {
        storage = {QString(), *kx52Account, *kx52Location};
        return &storage;
    }
    if (selectedPipeline == QLatin1String(kPipelineKX53) && kx53Configured()) {
        storage = {QString(), *kx53Account, *kx53Location};
        return &storage;
    }
    if (kx5Configured()) {
        storage = {QString(), *kx5Account, *kx5Location};
        return &storage;
    }
    // This point is reached only when KX5 is unconfigured, so the first entry is KX5-2 or KX5-3.
    // Unlike the branches above, this entry keeps its label.
    const QList<PipelineEntry> entries = configuredPipelines();
    if (!entries.isEmpty()) {
        storage = entries.first();
        return &storage;
    }
    return nullptr;
}

QString CredentialSet::activeAccount() const
{
    // The returned pointer points into this local entry, so it must be read before the function
    // returns.
    PipelineEntry entry;
    const PipelineEntry *active = activePipeline(entry);
    return active ? active->account : QString();
}

QString CredentialSet::activeLocation() const
{
    PipelineEntry entry;
    const PipelineEntry *active = activePipeline(entry);
    return active ? active->location : QString();
}

QJsonObject CredentialSet::toJson() const
{
    QJsonObject object;
    // name and selectedPipeline are always written, even when empty, because fromJson requires
    // both keys.
    object.insert(QStringLiteral("name"), name);
    putOptional(object, QStringLiteral("storeNumber"), storeNumber);
    putOptional(object, QStringLiteral("date"), date);
    if (lastReadAt) {
        // The date is stored as a double of seconds, and fromJson rounds it back to whole
        // milliseconds.
        object.insert(QStringLiteral("lastReadAt"), detail::referenceSeconds(*lastReadAt));
    }
    putOptional(object, QStringLiteral("kx5Account"), kx5Account);
    putOptional(object, QStringLiteral("kx5Location"), kx5Location);
    putOptional(object, QStringLiteral("kx52Account"), kx52Account);
    putOptional(object, QStringLiteral("kx52Location"), kx52Location);
    putOptional(object, QStringLiteral("kx53Account"), kx53Account);
    putOptional(object, QStringLiteral("kx53Location"), kx53Location);
    object.insert(QStringLiteral("selectedPipeline"), selectedPipeline);
    return object;
}

CredentialSet CredentialSet::fromJson(const QJsonObject &object)
{
    using namespace detail;
    CredentialSet set;
    // Each reader below throws CredentialDecodingError on a wrongly typed value, so a half-filled
    // set is never returned.
    set.name = requiredString(object, QStringLiteral("name"));
    set.storeNumber = optionalString(object, QStringLiteral("storeNumber"));
    set.date = optionalString(object, QStringLiteral("date"));
    set.lastReadAt = optionalDate(object, QStringLiteral("lastReadAt"));
    set.kx5Account = optionalString(object, QStringLiteral("kx5Account"));
    set.kx5Location = optionalString(object, QStringLiteral("kx5Location"));
    set.kx52Account = optionalString(object, QStringLiteral("kx52Account"));
    set.kx52Location = optionalString(object, QStringLiteral("kx52Location"));
    set.kx53Account = optionalString(object, QStringLiteral("kx53Account"));
    set.kx53Location = optionalString(object, QStringLiteral("kx53Location"));
    set.selectedPipeline = requiredString(object, QStringLiteral("selectedPipeline"));
    return set;
}

} // namespace morvane
