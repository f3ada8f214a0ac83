/*
 * Holds the editor's working copy of a rule and its age amount apart from the service until save()
 * writes it. Each setter goes through assign(), so changed() fires only when a value really
 * changes. runPreview() filters a scan of the folder with a copy of the form's values and a
 * generation number from m_previews. applyChosenFolder() bumps that generation, so a scan still
 * running for the old folder is thrown away when it ends. save() checks the folder again before
 * upserting the rule with the hours the form describes.
 */
#include "console/cleanup/RetentionRuleEditorModel.h"

#include "platform/Clock.h"

#include <QPointer>

namespace vigilex {

RetentionRuleEditorModel::RetentionRuleEditorModel(FolderRetentionService &retention, Clock &clock, RetentionRule rule,
                                                   QObject *parent)
    : QObject(parent), m_retention(retention), m_clock(clock), m_rule(std::move(rule))
{
    // The stored hours are split into an amount and unit for the form. The opened pair is kept so
    // ageFieldMaximum() can keep the opened amount in range while the unit stays the same.
    const kit::AgeAmount age = kit::initialAge(m_rule.maxAgeHours);
    m_ageValue = m_openedValue = age.value;
    m_ageUnit = m_openedUnit = age.unit;
}

qint64 RetentionRuleEditorModel::ageFieldMaximum() const
{
    // The range takes in the amount the rule opened with and the amount shown now (after a change of unit).
    const qint64 opened = m_ageUnit == m_openedUnit ? m_openedValue : 0;
    return cleanup::ageFieldMaximum(m_ageUnit, std::max(opened, m_ageValue));
}

qint64 RetentionRuleEditorModel::computedMaxAgeHours() const
{
    return kit::computedMaxAgeHours(m_ageValue, m_ageUnit);
}

namespace {
// Returns true only when the value differs, so a control re-sending its own value emits nothing.
template<typename T> bool assign(T &field, const T &value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}
} // namespace

void RetentionRuleEditorModel::setName(const QString &name)
{
    if (assign(m_rule.name, name)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setAgeValue(qint64 value)
{
    if (assign(m_ageValue, value)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setAgeUnit(kit::AgeUnit unit)
{
    if (assign(m_ageUnit, unit)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setFileFilter(RetentionFileFilter filter)
{
    if (assign(m_rule.fileFilter, filter)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setIncludeSubfolders(bool on)
{
    if (assign(m_rule.includeSubfolders, on)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setRemoveEmptyFolders(bool on)
{
    if (assign(m_rule.removeEmptyFolders, on)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setKeepNewestCount(qint64 count)
{
    // Clamped before the comparison: -5 stores 0 and 12000 stores 9999. A second 12000 then equals
    // the stored 9999 and emits no signal.
    if (assign(m_rule.keepNewestCount, std::clamp<qint64>(count, 0, 9999))) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setDryRun(bool on)
{
    if (assign(m_rule.dryRun, on)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::setUseTrash(bool on)
{
    if (assign(m_rule.useTrash, on)) {
        Q_EMIT changed();
    }
}

void RetentionRuleEditorModel::applyChosenFolder(const std::optional<QString> &folder)
{
    // A cancelled or empty answer returns here and leaves the message and the folder untouched.
    if (!folder || folder->isEmpty()) {
        return;
    }
    if (const auto refusal = m_retention.validateFolder(*folder)) {
        m_validationError = refusal;
        Q_EMIT changed();
        return;
    }
    m_rule.folderPath = *folder;
    m_validationError.reset();
    m_previewFiles.reset();
    // A preview of the old folder still running is stale now.
    m_previews.invalidate();
    // Set directly because the stale scan returns early and never clears the flag. This way only
    // one changed() goes out.
    m_isPreviewing = false;
    Q_EMIT changed();
}

void RetentionRuleEditorModel::setPreviewing(bool previewing)
{
    if (assign(m_isPreviewing, previewing)) {
        Q_EMIT changed();
    }
}

QCoro::Task<> RetentionRuleEditorModel::runPreview()
{
    if (!canPreview()) {
        co_return;
    }
    // Lets the scan's continuation see whether the model was destroyed during the await.
    QPointer<RetentionRuleEditorModel> self(this);
    // Copied before awaiting, so edits made during the scan do not change the values this result
    // is filtered with.
    RetentionRule copy = m_rule;
    copy.maxAgeHours = computedMaxAgeHours();
    // Once applyChosenFolder() invalidates, isCurrent(mine) turns false.
    const quint64 mine = m_previews.next();
    setPreviewing(true);
    // The local copy lives in the coroutine frame through the await, so a setScanner() meanwhile
    // cannot destroy the callable in use.
    const Scanner scan = m_scanner;
    const QList<FolderRetentionService::FileCandidate> files = co_await scan(copy.folderPath, copy.includeSubfolders);
    if (!self || !m_previews.isCurrent(mine)) {
        co_return;
    }
    // Uses the time at which the scan finished, not the time it started.
    m_previewFiles = FolderRetentionService::selectCandidates(files, copy, m_clock.now());
    m_isPreviewing = false;
    Q_EMIT changed();
}

bool RetentionRuleEditorModel::save()
{
    // Checked again because the folder may be the one the rule opened with, which never passed
    // applyChosenFolder().
    if (const auto refusal = m_retention.validateFolder(m_rule.folderPath)) {
        m_validationError = refusal;
        Q_EMIT changed();
        return false;
    }
    // Only the stored copy gets the computed hours; m_rule keeps its opened maxAgeHours.
    RetentionRule stored = m_rule;
    stored.maxAgeHours = computedMaxAgeHours();
    if (!m_retention.upsertRule(stored)) {
        // The footer shows this text, and the false result keeps the sheet open.
        m_validationError = cleanup::ruleNotSavedMessage;
        Q_EMIT changed();
        return false;
    }
    return true;
}

} // namespace vigilex
