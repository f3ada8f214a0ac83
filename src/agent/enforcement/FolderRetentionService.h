#pragma once

#include "agent/AgentContext.h"
#include "agent/ServiceTask.h"
#include "agent/enforcement/LogEntry.h"
#include "platform/Clock.h"
#include "records/RetentionRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

class Trash;

// Keeps this machine's folder clean-up rules and sweeps them: 30 seconds after the start, then every
// 900 seconds after the previous sweep ended. Two rule lists: the local rules, edited in the console and
// kept in "retention_rules.json" in Application Support, and the rules of the active device policy,
// handed over by the policy engine and never stored here. What the sweeps did is kept in an in-memory log
// and a status per rule.
//
// Lives on the main thread. The file-system work of a sweep (safety check, scan, removal, pruning) runs on
// worker threads and is awaited; only one sweep runs at a time (isSweeping()).
class FolderRetentionService : public QObject
{
    Q_OBJECT
public:
    // The outcome of a rule's latest run.
    struct RuleStatus
    {
        std::optional<QDateTime> lastRun;
        // Files removed; in a dry run, the number a live run would remove.
        int removedCount = 0;
        // Bytes freed (the scanned sizes of the removed files); in a dry run, the bytes that would be.
        qint64 freedBytes = 0;
        bool wasDryRun = false;
        // The safety refusal, "Folder not found" or "<files> could not be removed"; none on success.
        std::optional<QString> error;
        bool operator==(const RuleStatus &) const = default;
    };

    // One regular file found by a scan.
    struct FileCandidate
    {
        QString path;
        QDateTime modified;
        qint64 size = 0;
        bool operator==(const FileCandidate &) const = default;
    };

    struct RemovalResult
    {
        int removed = 0;
        qint64 freed = 0;
        int failed = 0;
        bool operator==(const RemovalResult &) const = default;
    };

    // Empty rules, policy rules, log and rule status; no last sweep; not sweeping; no task. Reads nothing.
    explicit FolderRetentionService(const AgentContext &context, QObject *parent = nullptr);

    // The local rules, in the console's order.
    const std::vector<RetentionRule> &rules() const { return m_rules; }
    // Replaces the local rules (the settings import, which then calls saveRules()).
    void setRules(std::vector<RetentionRule> rules);
    // The rules of the active device policy.
    const std::vector<RetentionRule> &policyRules() const { return m_policyRules; }
    // Replaces the policy rules whole (the policy engine: the active policy's retentionRules, or an empty
    // list without a policy). Takes effect at the next sweep.
    void setPolicyRules(std::vector<RetentionRule> rules);
    // The clean-up log, oldest first, at most 101 entries.
    const QList<LogEntry> &log() const { return m_log; }
    // The outcome of each rule's latest run, by rule id.
    const QHash<QUuid, RuleStatus> &ruleStatus() const { return m_ruleStatus; }
    // When the latest sweep that ran at least one rule ended.
    const std::optional<QDateTime> &lastSweep() const { return m_lastSweep; }
    bool isSweeping() const { return m_isSweeping; }

    // "retention_rules.json" in Application Support.
    QString rulesFilePath() const;
    // Reads the rules file into rules(). A missing file, one that cannot be read, or content that is not a
    // valid array of rules (one bad rule fails the whole file) leaves rules() as it was.
    void loadRules();
    // Writes rules() to the rules file, whole and atomically, pretty-printed. A file there that cannot be
    // read or decoded is first moved aside as "retention_rules.json.corrupt-<time>" and logged; when that
    // move fails nothing is written. Returns whether the rules were written.
    bool saveRules();
    // The longest age a rule keeps files for: 36,500 days (about a century), in hours. Larger ages are
    // stored as this, so that no later conversion to seconds or milliseconds can overflow.
    static constexpr qint64 maxAgeHoursLimit = 36'500 * 24;
    // Replaces the local rule with the same id in place, or appends the rule, its age capped at
    // maxAgeHoursLimit; then saveRules().
    bool upsertRule(const RetentionRule &rule);
    // Removes every local rule with this id and the id's status; then saveRules(). Policy rules stay.
    bool deleteRule(const QUuid &id);
    // Appends a line to the clean-up log.
    void appendLog(const QString &message);

    // The sweep loop's task.
    ServiceTask *task() const { return m_task; }
    // Nothing while the task exists; otherwise loads the rules file and starts the sweep loop.
    void start();
    // Cancels and clears the sweep loop's task (a sweep that has begun runs to its end).
    void stop();
    // One sweep over the enabled policy rules, then the enabled local rules, that have a folder; nothing
    // while another sweep runs ("Sweep Now" during a sweep). A sweep that has begun runs to its end.
    QCoro::Task<> sweepAll();
    // One run of a rule: safety check, scan, selection, removal or preview, pruning; records the rule's
    // status and writes the log.
    QCoro::Task<> runRule(RetentionRule rule);

    // --- The file-system half. None of these reads or writes the service's state. ---

    // The safety check of a clean-up folder with this machine's paths; nothing when it may be cleaned,
    // else the refusal text to show.
    std::optional<QString> validateFolder(const QString &path) const;
    // The same with the given paths (home folder, program folders). Refused, in this order:
    //  - empty after "~" expansion: "Choose a folder first."; not starting with "/": "The folder path must
    //    be a full path." ("~" and "~/..." expand to the home folder; "~user" is not expanded);
    //  - equal to "/", a folder of the fixed list of broad folders, a protected tree (below), the home
    //    folder or its Library: "That folder is too broad to clean safely. Choose a specific folder instead.";
    //  - inside a system prefix of the fixed list or a protected tree: "System and app-support folders
    //    can't be cleaned.";
    //  - a folder directly in "/Users" or "/home": "A home folder is too broad to clean safely. Choose a
    //    folder inside it."
    // Protected trees: /bin, /boot, /dev, /etc, /lib*, /proc, /run, /sys, /usr, /var, ~/.config, ~/.local,
    // ~/.cache, the applications folders, the shared credentials and backup folders, Application Support
    // and the private temporary folder. The path is checked as written (standardized) and again as its real
    // path, links resolved, so a link cannot aim a rule at a protected folder. Existence is not required.
    static std::optional<QString> validateFolder(const QString &path, const AgentPaths &paths);
    // The check of a rule's age limit: "The maximum age can't be negative." below 0, else nothing.
    // An age of 0 puts the cut-off at the moment of the sweep: every file of the rule's kind modified before
    // that moment may go, apart from the newest ones the rule keeps.
    static std::optional<QString> validateMaxAge(qint64 maxAgeHours);

    // The regular files in a folder, in enumeration order (names in sorted order, depth first). Hidden
    // files and folders (names starting with ".") are skipped, and so are the contents of packages
    // (folders such as "Name.app" or "Name.photoslibrary"); subfolders only when asked for. Links are
    // neither listed nor followed. An unreadable item is passed over; a folder that cannot be listed gives
    // an empty list. Blocking: the awaitable form runs it on a worker thread.
    static QList<FileCandidate> scanFolderNow(const QString &path, bool includeSubfolders);
    static QCoro::Task<QList<FileCandidate>> scanFolder(QString path, bool includeSubfolders);
    // The files the rule removes, newest first: the files of the rule's kind, without the keepNewestCount
    // newest of them (whatever their age), that were modified strictly before now - maxAgeHours. A
    // negative maxAgeHours selects nothing (validateMaxAge()).
    static QList<FileCandidate> selectCandidates(const QList<FileCandidate> &candidates, const RetentionRule &rule,
                                                 const QDateTime &now);
    // Removes the files, in order: into `trash` when useTrash is set and the trash takes the file, else by
    // deleting it. An item that is no longer a regular file is not touched and counts as failed. Each
    // failure is logged ("Retention could not remove <path>: <error>") on the calling thread. The blocking
    // work runs on a worker thread.
    static QCoro::Task<RemovalResult> removeFiles(QList<FileCandidate> files, bool useTrash, Trash *trash);
    // Removes the subfolders of `root`, deepest first, that hold nothing but ".DS_Store"; hidden folders
    // and every depth included, package contents not visited, the root always kept. Returns the number
    // removed. Runs on a worker thread.
    static QCoro::Task<int> pruneEmptyFolders(QString root, bool useTrash, Trash *trash);

Q_SIGNALS:
    void rulesChanged();
    void policyRulesChanged();
    void logChanged();
    void ruleStatusChanged();
    void lastSweepChanged();
    void sweepingChanged(bool sweeping);

private:
    // The loop's pass: one sweep, then 900 seconds.
    QCoro::Task<NextPass> sweepPass(CancelToken token);
    void recordStatus(const QUuid &id, int removedCount, qint64 freedBytes, bool wasDryRun,
                      std::optional<QString> error);
    void setSweeping(bool sweeping);

    const AgentContext &m_context;
    Clock &m_clock;
    std::vector<RetentionRule> m_rules;
    std::vector<RetentionRule> m_policyRules;
    QList<LogEntry> m_log;
    QHash<QUuid, RuleStatus> m_ruleStatus;
    std::optional<QDateTime> m_lastSweep;
    bool m_isSweeping = false;
    ServiceTask *m_task;
};

} // namespace vigilex
