/*
 * Every edit of the policy under edit runs the same way: the target is found, a value is written
 * only when it differs, and changed() is called only when something was written. changed() strips
 * share passwords, counts the save, hands the whole policy to onSave and then emits sectionChanged
 * for the section. Edits of list entries go through the
 * editKeepAlive/editAppRestart/editRetention/editShare templates, which look up the first entry
 * with the id and run a lambda that reports whether it changed anything. The paths that add a
 * serial never append one that is already assigned.
 */
#include "console/policy/PolicyEditorModel.h"

#include <algorithm>

namespace vigilex {

using namespace policyeditor;

namespace {

// Only the first match is returned, or nullptr when there is none; the pointer into the vector
// stays valid only until the vector is resized or erased.
template<typename T> T *firstWithId(std::vector<T> &list, const QUuid &id)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const T &item) { return item.id == id; });
    return it == list.end() ? nullptr : &*it;
}

template<typename T> bool removeAllWithId(std::vector<T> &list, const QUuid &id)
{
    // std::erase_if removes every entry with the id and returns how many it removed, so duplicates
    // from a file all go and the result is true only when at least one was removed.
    return std::erase_if(list, [&](const T &item) { return item.id == id; }) > 0;
}

// T needs operator==. The return value tells the caller whether to save, so writing an equal value
// saves nothing.
template<typename T> bool assignIfChanged(T &field, const T &value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

// Construction neither saves nor emits anything, and saveCount starts at 0.
PolicyEditorModel::PolicyEditorModel(DevicePolicy policy, std::vector<RosterMachine> knownMachines,
                                     QString thisComputerSerial, FolderCheck folderCheck, OnSave onSave,
                                     QObject *parent)
    : QObject(parent), m_policy(std::move(policy)), m_machines(std::move(knownMachines)),
      m_thisComputerSerial(std::move(thisComputerSerial)), m_folderCheck(std::move(folderCheck)),
      m_onSave(std::move(onSave))
{
}

void PolicyEditorModel::setKnownMachines(std::vector<RosterMachine> machines)
{
    // The four-iterator std::equal is false when the lengths differ. It compares serial and
    // displayName position by position, so a reordered list counts as changed and a change to any
    // other field does not.
    const bool same = std::equal(machines.begin(), machines.end(), m_machines.begin(), m_machines.end(),
                                 [](const RosterMachine &a, const RosterMachine &b) {
                                     return a.serialNumber == b.serialNumber && a.displayName == b.displayName;
                                 });
    // The list is stored even when judged the same, so fields that are not compared stay current
    // without a repaint.
    m_machines = std::move(machines);
    if (!same) {
        Q_EMIT sectionChanged(Section::machines);
    }
}

void PolicyEditorModel::changed(Section section)
{
    // Passwords are stripped on every save, whatever section changed, so an address edited earlier
    // can never reach onSave with one.
    removeSharePasswords(m_policy);
    // The count rises even when no onSave callback was given.
    ++m_saveCount;
    if (m_onSave) {
        m_onSave(m_policy);
    }
    Q_EMIT sectionChanged(section);
}

template<typename Edit> void PolicyEditorModel::editKeepAlive(const QUuid &id, Edit edit)
{
    // An unknown id is a silent no-op; when the id is found, the lambda's result alone decides
    // whether anything is saved.
    if (KeepAliveRule *rule = firstWithId(m_policy.keepAliveRules, id); rule && edit(*rule)) {
        changed(Section::keepAlive);
    }
}

template<typename Edit> void PolicyEditorModel::editAppRestart(const QUuid &id, Edit edit)
{
    // Same pattern as editKeepAlive, announcing the appRestart section.
    if (AppRestartRule *rule = firstWithId(m_policy.appRestartRules, id); rule && edit(*rule)) {
        changed(Section::appRestart);
    }
}

template<typename Edit> void PolicyEditorModel::editRetention(const QUuid &id, Edit edit)
{
    // Same pattern, announcing the cleanup section.
    if (RetentionRule *rule = firstWithId(m_policy.retentionRules, id); rule && edit(*rule)) {
        changed(Section::cleanup);
    }
}

template<typename Edit> void PolicyEditorModel::editShare(const QUuid &id, Edit edit)
{
    // Same pattern, announcing the shares section.
    if (MonitoredShare *share = firstWithId(m_policy.monitoredShares, id); share && edit(*share)) {
        changed(Section::shares);
    }
}

// --- Name ---

void PolicyEditorModel::setName(const QString &name)
{
    if (assignIfChanged(m_policy.name, name)) {
        changed(Section::name);
    }
}

// --- Machines ---

bool PolicyEditorModel::canAddManualSerial() const
{
    // The check runs on the normalised text, so a field holding only spaces leaves Add disabled.
    return !normalisedManualSerial(m_newSerial).isEmpty();
}

bool PolicyEditorModel::addManualSerial()
{
    const QString serial = normalisedManualSerial(m_newSerial);
    // A duplicate returns false and keeps the pending text, so the field is not emptied.
    if (serial.isEmpty() || m_policy.assignedSerials.contains(serial)) {
        return false;
    }
    m_policy.assignedSerials.append(serial);
    m_newSerial.clear();
    changed(Section::machines);
    return true;
}

bool PolicyEditorModel::canAddThisComputer() const
{
    // unknownSerial is the sentinel for a serial that could not be read, and is treated like an
    // empty one.
    return !m_thisComputerSerial.isEmpty() && m_thisComputerSerial != unknownSerial;
}

bool PolicyEditorModel::addThisComputer()
{
    if (!canAddThisComputer() || m_policy.assignedSerials.contains(m_thisComputerSerial)) {
        return false;
    }
    m_policy.assignedSerials.append(m_thisComputerSerial);
    changed(Section::machines);
    return true;
}

void PolicyEditorModel::assignMachine(const QString &serial)
{
    // The serial is used as given, without the normalisation that manual entry gets.
    if (serial.isEmpty() || m_policy.assignedSerials.contains(serial)) {
        return;
    }
    m_policy.assignedSerials.append(serial);
    changed(Section::machines);
}

void PolicyEditorModel::removeSerial(const QString &serial)
{
    // removeAll drops every copy of the serial, and nothing is saved when none was present.
    if (m_policy.assignedSerials.removeAll(serial) > 0) {
        changed(Section::machines);
    }
}

// --- Restart schedule ---

void PolicyEditorModel::setRestartEnabled(bool enabled)
{
    if (assignIfChanged(m_policy.restartSchedule.enabled, enabled)) {
        changed(Section::restart);
    }
}

void PolicyEditorModel::setRestartTime(const QTime &time)
{
    RestartSchedule &schedule = m_policy.restartSchedule;
    // An invalid time falls back to 01:00. The two results are kept in separate variables so both
    // fields are always written; a single `||` expression would skip the minute once the hour
    // changed.
    const bool hour = assignIfChanged(schedule.hour, qint64(time.isValid() ? time.hour() : 1));
    const bool minute = assignIfChanged(schedule.minute, qint64(time.isValid() ? time.minute() : 0));
    if (hour || minute) {
        changed(Section::restart);
    }
}

void PolicyEditorModel::setRestartDays(Weekdays days)
{
    if (assignIfChanged(m_policy.restartSchedule.days, days)) {
        changed(Section::restart);
    }
}

// --- Keep-alive rules ---

void PolicyEditorModel::addKeepAliveRule()
{
    // A new default rule is always a change, so it is always saved.
    m_policy.keepAliveRules.push_back(KeepAliveRule{});
    changed(Section::keepAlive);
}

void PolicyEditorModel::removeKeepAliveRule(const QUuid &id)
{
    if (removeAllWithId(m_policy.keepAliveRules, id)) {
        changed(Section::keepAlive);
    }
}

void PolicyEditorModel::setKeepAliveName(const QUuid &id, const QString &name)
{
    editKeepAlive(id, [&](KeepAliveRule &rule) { return assignIfChanged(rule.name, name); });
}

void PolicyEditorModel::setKeepAliveDays(const QUuid &id, Weekdays days)
{
    editKeepAlive(id, [&](KeepAliveRule &rule) { return assignIfChanged(rule.days, days); });
}

void PolicyEditorModel::setKeepAliveApps(const QUuid &id, const QStringList &bundleIds)
{
    editKeepAlive(id, [&](KeepAliveRule &rule) { return assignIfChanged(rule.bundleIds, bundleIds); });
}

void PolicyEditorModel::addWindow(const QUuid &ruleId)
{
    editKeepAlive(ruleId, [](KeepAliveRule &rule) {
        // Adding a window always changes the rule, so the lambda reports true.
        rule.windows.push_back(TimeWindow{});
        return true;
    });
}

void PolicyEditorModel::removeWindow(const QUuid &ruleId, const QUuid &windowId)
{
    editKeepAlive(ruleId, [&](KeepAliveRule &rule) { return removeAllWithId(rule.windows, windowId); });
}

void PolicyEditorModel::setWindowStart(const QUuid &ruleId, const QUuid &windowId, const QTime &time)
{
    editKeepAlive(ruleId, [&](KeepAliveRule &rule) {
        TimeWindow *window = firstWithId(rule.windows, windowId);
        if (!window) {
            return false;
        }
        // An invalid time sets the window start to 00:00.
        const bool hour = assignIfChanged(window->startHour, qint64(time.isValid() ? time.hour() : 0));
        const bool minute = assignIfChanged(window->startMinute, qint64(time.isValid() ? time.minute() : 0));
        return hour || minute;
    });
}

void PolicyEditorModel::setWindowEnd(const QUuid &ruleId, const QUuid &windowId, const QTime &time)
{
    editKeepAlive(ruleId, [&](KeepAliveRule &rule) {
        TimeWindow *window = firstWithId(rule.windows, windowId);
        if (!window) {
            return false;
        }
        const bool hour = assignIfChanged(window->endHour, qint64(time.isValid() ? time.hour() : 0));
        const bool minute = assignIfChanged(window->endMinute, qint64(time.isValid() ? time.minute() : 0));
        return hour || minute;
    });
}

// --- App restart rules ---

void PolicyEditorModel::addAppRestartRule()
{
    m_policy.appRestartRules.push_back(AppRestartRule{});
    changed(Section::appRestart);
}

void PolicyEditorModel::removeAppRestartRule(const QUuid &id)
{
    if (removeAllWithId(m_policy.appRestartRules, id)) {
        changed(Section::appRestart);
    }
}

void PolicyEditorModel::setAppRestartApp(const QUuid &id, const QStringList &bundleIds)
{
    // Only the last identifier counts; an empty list stores an empty QString, which clears the
    // rule's app.
    const QString bundleId = bundleIds.isEmpty() ? QString() : bundleIds.last();
    editAppRestart(id, [&](AppRestartRule &rule) { return assignIfChanged(rule.bundleId, bundleId); });
}

void PolicyEditorModel::setTrigger(const QUuid &id, AppRestartRule::Trigger trigger)
{
    editAppRestart(id, [&](AppRestartRule &rule) {
        if (!assignIfChanged(rule.trigger, trigger)) {
            return false;
        }
        // This runs only when the trigger actually changed. A rule that already has times keeps
        // them, and any other trigger leaves the list untouched.
        if (trigger == AppRestartRule::Trigger::scheduled && rule.scheduledTimes.empty()) {
            rule.scheduledTimes.push_back(RestartTime{});
        }
        return true;
    });
}

void PolicyEditorModel::setIntervalHours(const QUuid &id, qint64 hours)
{
    editAppRestart(id, [&](AppRestartRule &rule) { return assignIfChanged(rule.intervalHours, hours); });
}

void PolicyEditorModel::setRestartIfHung(const QUuid &id, bool on)
{
    editAppRestart(id, [&](AppRestartRule &rule) { return assignIfChanged(rule.restartIfHung, on); });
}

void PolicyEditorModel::addRestartTime(const QUuid &id)
{
    editAppRestart(id, [](AppRestartRule &rule) {
        rule.scheduledTimes.push_back(RestartTime{});
        return true;
    });
}

void PolicyEditorModel::removeRestartTime(const QUuid &id, const QUuid &timeId)
{
    editAppRestart(id, [&](AppRestartRule &rule) { return removeAllWithId(rule.scheduledTimes, timeId); });
}

void PolicyEditorModel::setRestartTimeOfRule(const QUuid &id, const QUuid &timeId, const QTime &time)
{
    editAppRestart(id, [&](AppRestartRule &rule) {
        RestartTime *restart = firstWithId(rule.scheduledTimes, timeId);
        if (!restart) {
            return false;
        }
        // An invalid time falls back to 03:00, the same default the trigger switch adds.
        const bool hour = assignIfChanged(restart->hour, qint64(time.isValid() ? time.hour() : 3));
        const bool minute = assignIfChanged(restart->minute, qint64(time.isValid() ? time.minute() : 0));
        return hour || minute;
    });
}

void PolicyEditorModel::setAppRestartDays(const QUuid &id, Weekdays days)
{
    editAppRestart(id, [&](AppRestartRule &rule) { return assignIfChanged(rule.days, days); });
}

MemoryInput PolicyEditorModel::setMemoryLimit(const QUuid &id, const QString &text)
{
    const MemoryInput input = readMemoryLimit(text);
    // A refused entry returns before any edit, so the rule keeps its old limit and nothing is
    // saved.
    if (input.kind == MemoryInput::Kind::refused) {
        return input;
    }
    // Only the limit kind carries megabytes; an accepted empty field becomes nullopt, which clears
    // the limit. The input is returned even when the id matches no rule.
    const std::optional<qint64> limit =
        input.kind == MemoryInput::Kind::limit ? std::optional(input.megabytes) : std::nullopt;
    editAppRestart(id, [&](AppRestartRule &rule) { return assignIfChanged(rule.maxMemoryMB, limit); });
    return input;
}

// --- Software updates ---

void PolicyEditorModel::setUpdateMode(UpdatePolicy::UpdateMode mode)
{
    if (assignIfChanged(m_policy.updatePolicy.mode, mode)) {
        changed(Section::updates);
    }
}

void PolicyEditorModel::setUpdateWindowStart(qint64 hour)
{
    if (assignIfChanged(m_policy.updatePolicy.windowStart, hour)) {
        changed(Section::updates);
    }
}

void PolicyEditorModel::setUpdateWindowEnd(qint64 hour)
{
    if (assignIfChanged(m_policy.updatePolicy.windowEnd, hour)) {
        changed(Section::updates);
    }
}

void PolicyEditorModel::setUpdateDays(Weekdays days)
{
    if (assignIfChanged(m_policy.updatePolicy.days, days)) {
        changed(Section::updates);
    }
}

bool PolicyEditorModel::addPin(const QString &bundleId, const QString &version)
{
    // An existing pin is never overwritten; changing a version takes removePin first.
    if (!canAddPin(bundleId, version) || m_policy.updatePolicy.pinnedVersions.contains(bundleId)) {
        return false;
    }
    m_policy.updatePolicy.pinnedVersions.insert(bundleId, version);
    changed(Section::updates);
    return true;
}

void PolicyEditorModel::removePin(const QString &bundleId)
{
    // remove returns the number of entries removed, so an app that is not pinned saves nothing.
    if (m_policy.updatePolicy.pinnedVersions.remove(bundleId) > 0) {
        changed(Section::updates);
    }
}

// --- Folder clean-up ---

void PolicyEditorModel::addRetentionRule()
{
    m_policy.retentionRules.push_back(RetentionRule{});
    changed(Section::cleanup);
}

void PolicyEditorModel::removeRetentionRule(const QUuid &id)
{
    if (removeAllWithId(m_policy.retentionRules, id)) {
        changed(Section::cleanup);
    }
}

void PolicyEditorModel::setRetentionName(const QUuid &id, const QString &name)
{
    editRetention(id, [&](RetentionRule &rule) { return assignIfChanged(rule.name, name); });
}

void PolicyEditorModel::setRetentionFolder(const QUuid &id, const QString &path)
{
    editRetention(id, [&](RetentionRule &rule) { return assignIfChanged(rule.folderPath, path); });
}

void PolicyEditorModel::setRetentionAmount(const QUuid &id, qint64 amount)
{
    editRetention(id, [&](RetentionRule &rule) {
        // The new hours are worked out from the rule's current maxAgeHours and the amount, and
        // only maxAgeHours is stored, so the save is skipped when the result equals the current
        // hours.
        return assignIfChanged(rule.maxAgeHours, kit::ageHoursForAmount(rule.maxAgeHours, amount));
    });
}

void PolicyEditorModel::setRetentionUnit(const QUuid &id, kit::AgeUnit unit)
{
    editRetention(id, [&](RetentionRule &rule) {
        return assignIfChanged(rule.maxAgeHours, kit::ageHoursForUnit(rule.maxAgeHours, unit));
    });
}

void PolicyEditorModel::setRetentionFilter(const QUuid &id, RetentionFileFilter filter)
{
    editRetention(id, [&](RetentionRule &rule) { return assignIfChanged(rule.fileFilter, filter); });
}

void PolicyEditorModel::setIncludeSubfolders(const QUuid &id, bool on)
{
    editRetention(id, [&](RetentionRule &rule) { return assignIfChanged(rule.includeSubfolders, on); });
}

void PolicyEditorModel::setUseTrash(const QUuid &id, bool on)
{
    editRetention(id, [&](RetentionRule &rule) { return assignIfChanged(rule.useTrash, on); });
}

void PolicyEditorModel::setDryRun(const QUuid &id, bool on)
{
    editRetention(id, [&](RetentionRule &rule) { return assignIfChanged(rule.dryRun, on); });
}

std::optional<QString> PolicyEditorModel::folderWarning(const QString &path) const
{
    // An empty path, or a model built without a check, gives no warning and never calls the check.
    if (path.isEmpty() || !m_folderCheck) {
        return std::nullopt;
    }
    return m_folderCheck(path);
}

// --- Network shares ---

void PolicyEditorModel::addShare()
{
    m_policy.monitoredShares.push_back(MonitoredShare{});
    changed(Section::shares);
}

void PolicyEditorModel::removeShare(const QUuid &id)
{
    if (removeAllWithId(m_policy.monitoredShares, id)) {
        changed(Section::shares);
    }
}

void PolicyEditorModel::setShareName(const QUuid &id, const QString &name)
{
    editShare(id, [&](MonitoredShare &share) { return assignIfChanged(share.name, name); });
}

void PolicyEditorModel::setShareAddress(const QUuid &id, const QString &address)
{
    // The comparison is against the converted address, so typing an address that converts to what
    // is already stored saves nothing.
    editShare(id, [&](MonitoredShare &share) { return assignIfChanged(share.address, addressForPolicy(address)); });
}

void PolicyEditorModel::setShareUsername(const QUuid &id, const QString &username)
{
    editShare(id, [&](MonitoredShare &share) { return assignIfChanged(share.username, username); });
}

void PolicyEditorModel::setShareAutoRemount(const QUuid &id, bool on)
{
    editShare(id, [&](MonitoredShare &share) { return assignIfChanged(share.autoRemount, on); });
}

} // namespace vigilex
