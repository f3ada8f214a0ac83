#pragma once

#include "console/kit/RetentionAge.h"
#include "console/policy/PolicyEditorRules.h"
#include "records/DevicePolicy.h"
#include "records/RosterMachine.h"

#include <QObject>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

namespace vigilex {

// The policy the editor form shows, and every edit the form makes to it. The model owns the policy being
// edited: each edit that changes something writes into it and hands the whole policy to `onSave` at once
// (an edit that changes nothing saves nothing). Share addresses never keep a password: one typed into an
// address is removed before the policy is saved.
//
// Edits of list entries name the entry by id; a list that holds one id twice (from a file) edits the first
// and deletes every entry with the id.
class PolicyEditorModel : public QObject
{
    Q_OBJECT
public:
    enum class Section { name, machines, restart, keepAlive, appRestart, updates, cleanup, shares };
    Q_ENUM(Section)

    using OnSave = std::function<void(const DevicePolicy &)>;
    // The clean-up service's check of a folder on this computer: a refusal message or nothing.
    using FolderCheck = std::function<std::optional<QString>(const QString &)>;

    PolicyEditorModel(DevicePolicy policy, std::vector<RosterMachine> knownMachines, QString thisComputerSerial,
                      FolderCheck folderCheck, OnSave onSave, QObject *parent = nullptr);

    const DevicePolicy &policy() const { return m_policy; }
    const std::vector<RosterMachine> &knownMachines() const { return m_machines; }
    // The fleet's machines changed; the machines section shows them afresh when a name or serial changed.
    void setKnownMachines(std::vector<RosterMachine> machines);
    // How many times the policy was handed to `onSave`.
    int saveCount() const { return m_saveCount; }

    // --- Name ---
    void setName(const QString &name);

    // --- Machines ---
    const QString &newSerial() const { return m_newSerial; }
    void setNewSerial(const QString &text) { m_newSerial = text; }
    bool canAddManualSerial() const;
    // Adds the manual field's serial (white space removed, upper-cased) unless it is empty or assigned;
    // empties the field after an add. True when it was added.
    bool addManualSerial();
    // "This Computer" is offered while this computer's serial is known.
    bool canAddThisComputer() const;
    bool addThisComputer();
    void assignMachine(const QString &serial);
    void removeSerial(const QString &serial);

    // --- Restart schedule ---
    void setRestartEnabled(bool enabled);
    void setRestartTime(const QTime &time);
    void setRestartDays(Weekdays days);

    // --- Keep-alive rules ---
    void addKeepAliveRule();
    void removeKeepAliveRule(const QUuid &id);
    void setKeepAliveName(const QUuid &id, const QString &name);
    void setKeepAliveDays(const QUuid &id, Weekdays days);
    void setKeepAliveApps(const QUuid &id, const QStringList &bundleIds);
    void addWindow(const QUuid &ruleId);
    void removeWindow(const QUuid &ruleId, const QUuid &windowId);
    void setWindowStart(const QUuid &ruleId, const QUuid &windowId, const QTime &time);
    void setWindowEnd(const QUuid &ruleId, const QUuid &windowId, const QTime &time);

    // --- App restart rules ---
    void addAppRestartRule();
    void removeAppRestartRule(const QUuid &id);
    // The selector's list: its last identifier, or none.
    void setAppRestartApp(const QUuid &id, const QStringList &bundleIds);
    // Switching to set times adds 03:00 when the rule has no time.
    void setTrigger(const QUuid &id, AppRestartRule::Trigger trigger);
    void setIntervalHours(const QUuid &id, qint64 hours);
    void setRestartIfHung(const QUuid &id, bool on);
    void addRestartTime(const QUuid &id);
    void removeRestartTime(const QUuid &id, const QUuid &timeId);
    void setRestartTimeOfRule(const QUuid &id, const QUuid &timeId, const QTime &time);
    void setAppRestartDays(const QUuid &id, Weekdays days);
    // Reads the memory field: empty removes the limit, a whole number above 0 sets it, anything else is
    // refused and changes nothing (the answer carries the hint).
    policyeditor::MemoryInput setMemoryLimit(const QUuid &id, const QString &text);

    // --- Software updates ---
    void setUpdateMode(UpdatePolicy::UpdateMode mode);
    void setUpdateWindowStart(qint64 hour);
    void setUpdateWindowEnd(qint64 hour);
    void setUpdateDays(Weekdays days);
    // The version is stored exactly as typed. False (nothing stored) when canAddPin refuses or the app is
    // pinned already.
    bool addPin(const QString &bundleId, const QString &version);
    void removePin(const QString &bundleId);

    // --- Folder clean-up ---
    void addRetentionRule();
    void removeRetentionRule(const QUuid &id);
    void setRetentionName(const QUuid &id, const QString &name);
    void setRetentionFolder(const QUuid &id, const QString &path);
    void setRetentionAmount(const QUuid &id, qint64 amount);
    void setRetentionUnit(const QUuid &id, kit::AgeUnit unit);
    void setRetentionFilter(const QUuid &id, RetentionFileFilter filter);
    void setIncludeSubfolders(const QUuid &id, bool on);
    void setUseTrash(const QUuid &id, bool on);
    void setDryRun(const QUuid &id, bool on);
    // The warning under a folder field: none for an empty path, else the clean-up service's refusal.
    std::optional<QString> folderWarning(const QString &path) const;

    // --- Network shares ---
    void addShare();
    void removeShare(const QUuid &id);
    void setShareName(const QUuid &id, const QString &name);
    // Stores the address without a password written into it.
    void setShareAddress(const QUuid &id, const QString &address);
    void setShareUsername(const QUuid &id, const QString &username);
    void setShareAutoRemount(const QUuid &id, bool on);

Q_SIGNALS:
    // The policy changed and was saved, or the machines offered changed; the section's controls show it
    // afresh.
    void sectionChanged(PolicyEditorModel::Section section);

private:
    // Saves and announces the change.
    void changed(Section section);
    template<typename Edit> void editKeepAlive(const QUuid &id, Edit edit);
    template<typename Edit> void editAppRestart(const QUuid &id, Edit edit);
    template<typename Edit> void editRetention(const QUuid &id, Edit edit);
    template<typename Edit> void editShare(const QUuid &id, Edit edit);

    DevicePolicy m_policy;
    std::vector<RosterMachine> m_machines;
    QString m_thisComputerSerial;
    FolderCheck m_folderCheck;
    OnSave m_onSave;
    QString m_newSerial;
    int m_saveCount = 0;
};

} // namespace vigilex
