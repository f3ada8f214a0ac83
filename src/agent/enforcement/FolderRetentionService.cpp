/*
 * Runs folder clean-up rules on a repeating task and keeps their results for the user interface.
 * Policy rules are set from outside and are never saved; user rules are read from and written back
 * to a JSON file in the application-support folder. On each pass, every enabled rule with a folder
 * is run in turn. Each run has three steps: a worker thread checks and scans the folder, the main
 * thread picks which files to remove, and workers then remove them and any emptied folders. Each
 * run stores a status for its rule id and adds a log entry, and both changes raise signals.
 */
#include "agent/enforcement/FolderRetentionService.h"

#include "agent/LogCategories.h"
#include "core/AppLog.h"
#include "core/ByteCountText.h"
#include "core/RecordFile.h"
#include "platform/WorkPool.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vigilex {

namespace {

const QString kRulesFileName = QStringLiteral("retention_rules.json");

// "1 file", otherwise "<n> files" (0 included).
QString filesText(qint64 count)
{
    // For example, a count of 0 gives "0 files", 1 gives "1 file" and 3 gives "3 files".
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// The rules of a rules file; none unless the whole content is an array of rules that all decode.
std::optional<std::vector<RetentionRule>> decodeRules(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    std::vector<RetentionRule> rules;
    rules.reserve(size_t(array.size()));
    // One element that is not an object, or one rule that fails to decode, rejects the whole file
    // rather than only that rule.
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            return std::nullopt;
        }
        try {
            rules.push_back(RetentionRule::fromJson(array.at(i).toObject(), KeyStyle::File));
        } catch (const DecodingError &) {
            return std::nullopt;
        }
    }
    return rules;
}

// The rules file at `path`: pretty-printed JSON, a damaged file kept aside before it is replaced.
RecordFile<std::vector<RetentionRule>> rulesFile(const QString &path)
{
    return {path, logcat::retention, &decodeRules, [](const std::vector<RetentionRule> &rules) {
                QJsonArray array;
                for (const RetentionRule &rule : rules) {
                    array.append(rule.toJson(KeyStyle::File));
                }
                return QJsonDocument(array).toJson(QJsonDocument::Indented);
            }};
}

// What a rule's run finds before anything is selected, worked out on a worker thread.
struct RuleSurvey
{
    std::optional<QString> refusal;
    bool folderMissing = false;
    QList<FolderRetentionService::FileCandidate> files;
};

// Runs on a worker thread, so it only reads its copied arguments and calls static helpers. A
// folder refusal is reported ahead of an age refusal.
RuleSurvey surveyRule(const RetentionRule &rule, const AgentPaths &paths)
{
    RuleSurvey survey;
    survey.refusal = FolderRetentionService::validateFolder(rule.folderPath, paths);
    if (!survey.refusal) {
        survey.refusal = FolderRetentionService::validateMaxAge(rule.maxAgeHours);
    }
    if (survey.refusal) {
        return survey;
    }
    // The folder is looked for as written: "~/..." passes the safety check by its expansion but names no
    // folder here, and a relative path must never be taken against the process's current folder.
    if (!QDir::isAbsolutePath(rule.folderPath) || !QFileInfo::exists(rule.folderPath)) {
        survey.folderMissing = true;
        return survey;
    }
    survey.files = FolderRetentionService::scanFolderNow(rule.folderPath, rule.includeSubfolders);
    return survey;
}

} // namespace

// The clock is held by reference, so the context's clock must outlive the service.
FolderRetentionService::FolderRetentionService(const AgentContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_clock(*context.clock), m_task(new ServiceTask(this))
{
}

void FolderRetentionService::setRules(std::vector<RetentionRule> rules)
{
    // Assigning an equal list changes nothing and raises no signal.
    if (rules == m_rules) {
        return;
    }
    m_rules = std::move(rules);
    Q_EMIT rulesChanged();
}

void FolderRetentionService::setPolicyRules(std::vector<RetentionRule> rules)
{
    if (rules == m_policyRules) {
        return;
    }
    m_policyRules = std::move(rules);
    Q_EMIT policyRulesChanged();
}

QString FolderRetentionService::rulesFilePath() const
{
    return m_context.paths.applicationSupport + QLatin1Char('/') + kRulesFileName;
}

void FolderRetentionService::loadRules()
{
    QDir().mkpath(m_context.paths.applicationSupport); // a failure shows as a missing file
    // A file that is missing or fails to decode leaves the current rules untouched.
    if (std::optional<std::vector<RetentionRule>> rules = rulesFile(rulesFilePath()).read().value) {
        setRules(std::move(*rules));
    }
}

bool FolderRetentionService::saveRules()
{
    QDir().mkpath(m_context.paths.applicationSupport);
    return rulesFile(rulesFilePath()).write(m_rules);
}

bool FolderRetentionService::upsertRule(const RetentionRule &given)
{
    RetentionRule rule = given;
    // Only the upper end is clamped; a negative age passes through here and is refused later, when
    // the rule runs.
    rule.maxAgeHours = std::min(rule.maxAgeHours, maxAgeHoursLimit);
    auto existing =
        std::find_if(m_rules.begin(), m_rules.end(), [&rule](const RetentionRule &r) { return r.id == rule.id; });
    // A rule with a known id replaces the old one, and the signal fires only if something differs.
    // The file is saved in every case.
    if (existing != m_rules.end()) {
        if (*existing != rule) {
            *existing = rule;
            Q_EMIT rulesChanged();
        }
    } else {
        m_rules.push_back(rule);
        Q_EMIT rulesChanged();
    }
    return saveRules();
}

bool FolderRetentionService::deleteRule(const QUuid &id)
{
    // The rule's last status is dropped along with the rule. The file is saved even when no rule
    // had that id.
    const auto removed = std::erase_if(m_rules, [&id](const RetentionRule &r) { return r.id == id; });
    if (removed > 0) {
        Q_EMIT rulesChanged();
    }
    if (m_ruleStatus.remove(id) > 0) {
        Q_EMIT ruleStatusChanged();
    }
    return saveRules();
}

void FolderRetentionService::appendLog(const QString &message)
{
    appendLogEntry(m_log, LogEntry{QUuid::createUuid(), m_clock.now(), message});
    Q_EMIT logChanged();
}

void FolderRetentionService::start()
{
    // Calling start a second time while the task exists does nothing. The rules are loaded before
    // the first pass is scheduled.
    if (m_task->exists()) {
        return;
    }
    loadRules();
    m_task->start(m_clock, this, &FolderRetentionService::sweepPass, Seconds(30));
}

void FolderRetentionService::stop()
{
    m_task->cancel();
}

QCoro::Task<NextPass> FolderRetentionService::sweepPass(CancelToken)
{
    // A sweep that has begun runs to its end; the loop looks at its token once the sweep is over.
    QPointer<FolderRetentionService> self(this);
    co_await sweepAll();
    // The service may be destroyed while the sweep is suspended. In that case no member is touched
    // and no next pass is asked for.
    if (!self) {
        co_return std::nullopt;
    }
    co_return Seconds(900);
}

QCoro::Task<> FolderRetentionService::sweepAll()
{
    // Guards against a second sweep overlapping one in progress. The flag is raised only once
    // there is at least one rule to run.
    if (m_isSweeping) {
        co_return;
    }
    std::vector<RetentionRule> due;
    // Policy rules run before user rules. The rules are copied, so edits made during the sweep do
    // not change the list being run.
    for (const auto *list : {&m_policyRules, &m_rules}) {
        for (const RetentionRule &rule : *list) {
            if (rule.enabled && !rule.folderPath.isEmpty()) {
                due.push_back(rule);
            }
        }
    }
    if (due.empty()) {
        co_return;
    }
    setSweeping(true);
    QPointer<FolderRetentionService> self(this);
    for (const RetentionRule &rule : due) {
        co_await runRule(rule);
        if (!self) {
            co_return;
        }
    }
    m_lastSweep = m_clock.now();
    Q_EMIT lastSweepChanged();
    setSweeping(false);
}

QCoro::Task<> FolderRetentionService::runRule(RetentionRule rule)
{
    QPointer<FolderRetentionService> self(this);
    // The trash pointer is read once, before any suspension, and the same pointer is used for
    // removal and for pruning.
    Trash *const trash = m_context.platform.trash;
    // A function and copied arguments for the worker; see scanFolder().
    QFuture<RuleSurvey> surveying = QtConcurrent::run(&workPool(), &surveyRule, rule, m_context.paths);
    const RuleSurvey survey = co_await surveying;
    if (!self) {
        co_return;
    }
    // A refused or missing folder is recorded as an error status with zero counts, so nothing is
    // scanned or removed.
    if (survey.refusal) {
        recordStatus(rule.id, 0, 0, false, survey.refusal);
        appendLog(QStringLiteral("%1: %2").arg(rule.name, *survey.refusal));
        co_return;
    }
    if (survey.folderMissing) {
        recordStatus(rule.id, 0, 0, false, QStringLiteral("Folder not found"));
        appendLog(QStringLiteral("%1: folder not found at %2").arg(rule.name, rule.folderPath));
        co_return;
    }

    // Take maxAgeHours 24, keepNewestCount 2 and five matching files, all three days old. The two
    // newest are kept, and the other three are older than the cutoff, so they are selected.
    const QList<FileCandidate> selected = selectCandidates(survey.files, rule, m_clock.now());

    // A dry run records what would be removed without touching anything. It logs only when
    // something was selected and never prunes folders.
    if (rule.dryRun) {
        qint64 total = 0;
        for (const FileCandidate &file : selected) {
            total += file.size;
        }
        recordStatus(rule.id, int(selected.size()), total, true, std::nullopt);
        if (!selected.isEmpty()) {
            appendLog(
                QStringLiteral("%1: preview %2 %3 (%4) would be removed")
                    .arg(rule.name, QString(QChar(0x2014)), filesText(selected.size()), fileByteCountText(total)));
        }
        co_return;
    }
    // With nothing to remove, the status is reset with no error and nothing is logged.
    if (selected.isEmpty()) {
        recordStatus(rule.id, 0, 0, false, std::nullopt);
        co_return;
    }

    const RemovalResult result = co_await removeFiles(selected, rule.useTrash, trash);
    if (!self) {
        co_return;
    }
    // A partial failure still records what was removed and freed. The error reads, for example, "2
    // files could not be removed".
    recordStatus(rule.id, result.removed, result.freed, false,
                 result.failed > 0 ? std::optional(filesText(result.failed) + QStringLiteral(" could not be removed"))
                                   : std::nullopt);
    QString message = QStringLiteral("%1: removed %2 (%3)")
                          .arg(rule.name, filesText(result.removed), fileByteCountText(result.freed));
    if (result.failed > 0) {
        message += QStringLiteral(", %1 failed").arg(result.failed);
    }
    appendLog(message);
    logInfo(message, logcat::retention);

    // Pruning happens only after a real removal pass that had files to remove.
    if (rule.removeEmptyFolders) {
        const int pruned = co_await pruneEmptyFolders(rule.folderPath, rule.useTrash, trash);
        if (!self) {
            co_return;
        }
        if (pruned > 0) {
            // For example, 1 gives "removed 1 empty folder" and 3 gives "removed 3 empty folders".
            appendLog(QStringLiteral("%1: removed %2 empty folder%3")
                          .arg(rule.name, QString::number(pruned), pruned == 1 ? QString() : QStringLiteral("s")));
        }
    }
}

void FolderRetentionService::recordStatus(const QUuid &id, int removedCount, qint64 freedBytes, bool wasDryRun,
                                          std::optional<QString> error)
{
    // Each run replaces the previous status stored for the same rule id.
    m_ruleStatus.insert(id, RuleStatus{m_clock.now(), removedCount, freedBytes, wasDryRun, std::move(error)});
    Q_EMIT ruleStatusChanged();
}

void FolderRetentionService::setSweeping(bool sweeping)
{
    // The signal fires only when the state actually changes.
    if (m_isSweeping == sweeping) {
        return;
    }
    m_isSweeping = sweeping;
    Q_EMIT sweepingChanged(sweeping);
}

} // namespace vigilex
