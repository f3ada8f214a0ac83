// The set in force on a date, and the administrator's changes with their audit events.

#include "credentials/CredentialManager.h"

#include <algorithm>

namespace morvane {

namespace {

// Indices of the schedules that match `date` in `zone`, highest priority first; among equal
// priorities the schedule stored first ranks higher.
QList<qsizetype> rank(const QList<CredentialSchedule> &schedules, const QDateTime &date, const QTimeZone &zone)
{
    QList<qsizetype> matching;
    for (qsizetype i = 0; i < schedules.size(); ++i) {
        if (schedules[i].matches(date, zone)) {
            matching.append(i);
        }
    }
    // Sorting by greater-than puts the highest priority first; for example, matching indices 0, 1
    // and 2 with priorities 1, 3 and 3 come out as 1, 2, 0.
    std::stable_sort(matching.begin(), matching.end(),
                     [&schedules](qsizetype a, qsizetype b) { return schedules[a].priority > schedules[b].priority; });
    return matching;
}

// Returns the first set with that exact name, or nullptr. The pointer refers into `sets`, so it is
// valid only while that list lives and is unchanged.
const CredentialSet *findSet(const QList<CredentialSet> &sets, const QString &name)
{
    const auto it = std::find_if(sets.begin(), sets.end(), [&name](const CredentialSet &s) { return s.name == name; });
    return it == sets.end() ? nullptr : &*it;
}

QString dayRange(const CredentialSchedule &schedule)
{
    // Formats start month/day, a separator character, then end month/day. For example, 12/15 to
    // 1/15 gives "12/15", the separator, then "1/15".
    return QStringLiteral("%1/%2%3%4/%5")
        .arg(schedule.startMonth)
        .arg(schedule.startDay)
        .arg(QChar(0x2013))
        .arg(schedule.endMonth)
        .arg(schedule.endDay);
}

} // namespace

std::optional<CredentialSet> CredentialManager::activeSet(const QDateTime &date) const
{
    // The highest-ranked schedule decides. When no schedule matches, or the set it names is not
    // among the current sets, the first current set is used instead. The result is empty only when
    // there are no sets at all.
    const QList<qsizetype> ranked = rank(m_schedules, date, m_locationTimezone);
    if (!ranked.isEmpty()) {
        if (const CredentialSet *set = findSet(m_currentSets, m_schedules[ranked.first()].credentialSetName)) {
            return *set;
        }
    }
    if (m_currentSets.isEmpty()) {
        return std::nullopt;
    }
    return m_currentSets.first();
}

std::optional<QString> CredentialManager::activeSetName(const QDateTime &date) const
{
    // Unlike activeSet there is no fallback: the name comes from the top schedule even when no
    // current set carries it, and it is empty when no schedule matches.
    const QList<qsizetype> ranked = rank(m_schedules, date, m_locationTimezone);
    if (ranked.isEmpty()) {
        return std::nullopt;
    }
    return m_schedules[ranked.first()].credentialSetName;
}

std::optional<CredentialManager::ActiveCredentials> CredentialManager::activeCredentials(const QDateTime &date) const
{
    const std::optional<CredentialSet> set = activeSet(date);
    if (!set) {
        return std::nullopt;
    }
    // The chosen set yields one account and location pair. An empty value on either side counts as
    // no usable credentials.
    ActiveCredentials credentials{set->activeAccount(), set->activeLocation()};
    if (credentials.account.isEmpty() || credentials.location.isEmpty()) {
        return std::nullopt;
    }
    return credentials;
}

std::optional<CredentialSet> CredentialManager::storedActiveSet(const QDateTime &date, const CredentialStorage &storage,
                                                                const QTimeZone &timeZone)
{
    // Reads only what `storage` holds, not the manager's in-memory lists. The fallback rules
    // differ from activeSet.
    const QList<CredentialSet> sets = storedCredentialSets(storage);
    if (sets.isEmpty()) {
        return std::nullopt;
    }
    const QList<CredentialSchedule> schedules = storedSchedules(storage);
    if (schedules.isEmpty()) {
        // The first set is the default only when no schedules are stored at all. If schedules
        // exist but none matches, or the named set is absent, the result is empty.
        return sets.first();
    }
    const QList<qsizetype> ranked = rank(schedules, date, timeZone);
    if (ranked.isEmpty()) {
        return std::nullopt;
    }
    if (const CredentialSet *set = findSet(sets, schedules[ranked.first()].credentialSetName)) {
        return *set;
    }
    return std::nullopt;
}

void CredentialManager::upsertSet(const CredentialSet &set)
{
    CredentialSet copy = set;
    // A saved pipeline choice for this name overrides whatever the caller passed, so the
    // administrator's selection survives edits.
    const auto selection = m_pipelineSelections.constFind(copy.name);
    if (selection != m_pipelineSelections.constEnd()) {
        copy.selectedPipeline = *selection;
    }
    QList<CredentialSet> sets = m_currentSets;
    // Replaces the first set with the same name, or appends when none has it. The choice also
    // picks the audit event and message.
    const auto it =
        std::find_if(sets.begin(), sets.end(), [&copy](const CredentialSet &s) { return s.name == copy.name; });
    QString event;
    QString message;
    if (it != sets.end()) {
        *it = copy;
        event = AuditEvent::credentialSetUpdated;
        message = QStringLiteral("Updated set '") + copy.name + QStringLiteral("'");
    } else {
        sets.append(copy);
        event = AuditEvent::credentialSetAdded;
        message = QStringLiteral("Added set '") + copy.name + QStringLiteral("' manually");
    }
    // The whole new list is installed before the audit entry and the save, so both see the updated
    // state.
    setCurrentSets(std::move(sets));
    audit(event, message);
    saveCredentialSets();
}

void CredentialManager::deleteSet(const QString &name)
{
    QList<CredentialSet> sets = m_currentSets;
    // Removes every set with the name, then every schedule that names it. `count` is the number of
    // schedules removed and is reported in the audit message.
    sets.removeIf([&name](const CredentialSet &s) { return s.name == name; });
    setCurrentSets(std::move(sets));
    saveCredentialSets();

    QList<CredentialSchedule> schedules = m_schedules;
    const qsizetype count =
        schedules.removeIf([&name](const CredentialSchedule &s) { return s.credentialSetName == name; });
    setSchedules(std::move(schedules));

    // Dropping the import timestamp means the next non-forced scan parses this set's file again,
    // even if the file has not changed since its last import.
    m_importTimestamps.remove(name);
    saveImportTimestamps();

    audit(AuditEvent::credentialSetDeleted,
          QStringLiteral("Deleted set '%1' and %2 schedule(s)").arg(name, QString::number(count)));
}

void CredentialManager::choosePipeline(const QString &pipeline, const QString &setName)
{
    // The choice is stored even when no current set has this name, so upsertSet and scan apply it
    // once such a set appears.
    m_pipelineSelections.insert(setName, pipeline);
    savePipelineSelections();

    const auto it = std::find_if(m_currentSets.begin(), m_currentSets.end(),
                                 [&setName](const CredentialSet &s) { return s.name == setName; });
    // The matching set is edited in place and the change signal is emitted here directly. It fires
    // only when a set was actually changed.
    if (it != m_currentSets.end()) {
        it->selectedPipeline = pipeline;
        Q_EMIT currentSetsChanged();
    }
    audit(AuditEvent::credentialActiveSetChanged,
          QStringLiteral("Pipeline for '") + setName + QStringLiteral("' set to ") + pipeline);
}

void CredentialManager::addSchedule(const CredentialSchedule &schedule)
{
    QList<CredentialSchedule> schedules = m_schedules;
    // Appends without checking for an existing schedule with the same id or range. Ranking then
    // decides among overlapping seasons.
    schedules.append(schedule);
    setSchedules(std::move(schedules));
    audit(AuditEvent::seasonScheduleAdded, QStringLiteral("Season '") + schedule.credentialSetName +
                                               QStringLiteral("' ") + dayRange(schedule) + QStringLiteral(" P") +
                                               QString::number(schedule.priority));
}

void CredentialManager::removeSchedule(const QUuid &id)
{
    std::optional<CredentialSchedule> removed;
    QList<CredentialSchedule> remaining;
    // Drops every schedule with the id but keeps only the first one for the audit message. When
    // none matches, the list is still reinstalled but nothing is audited.
    for (const CredentialSchedule &schedule : m_schedules) {
        if (schedule.id == id) {
            if (!removed) {
                removed = schedule;
            }
        } else {
            remaining.append(schedule);
        }
    }
    setSchedules(std::move(remaining));
    if (removed) {
        audit(AuditEvent::seasonScheduleDeleted, QStringLiteral("Removed season '") + removed->credentialSetName +
                                                     QStringLiteral("' ") + dayRange(*removed));
    }
}

} // namespace morvane
