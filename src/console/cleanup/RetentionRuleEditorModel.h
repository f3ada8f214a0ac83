#pragma once

#include "agent/enforcement/FolderRetentionService.h"
#include "console/base/ViewRules.h"
#include "console/cleanup/CleanupTexts.h"
#include "records/RetentionRecords.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vigilex {

class Clock;

// The state of the clean-up rule editor: the copy of the rule the form edits, the age amount and unit,
// the preview and the footer's message. Nothing reaches the service before save().
//
// The preview scans on a worker thread; a preview whose folder was changed, or that a newer preview
// replaced, is dropped when it ends, never shown.
class RetentionRuleEditorModel : public QObject
{
    Q_OBJECT
public:
    RetentionRuleEditorModel(FolderRetentionService &retention, Clock &clock, RetentionRule rule,
                             QObject *parent = nullptr);

    const RetentionRule &rule() const { return m_rule; }
    qint64 ageValue() const { return m_ageValue; }
    kit::AgeUnit ageUnit() const { return m_ageUnit; }
    // The top of the amount field's range for the current unit.
    qint64 ageFieldMaximum() const;
    // The age in hours the form describes (kit::computedMaxAgeHours).
    qint64 computedMaxAgeHours() const;
    const std::optional<QList<FolderRetentionService::FileCandidate>> &previewFiles() const { return m_previewFiles; }
    bool isPreviewing() const { return m_isPreviewing; }
    const std::optional<QString> &validationError() const { return m_validationError; }
    bool canPreview() const { return !m_isPreviewing && !m_rule.folderPath.isEmpty(); }

    // The form's edits; each emits changed() when it changes something.
    void setName(const QString &name);
    void setAgeValue(qint64 value);
    void setAgeUnit(kit::AgeUnit unit);
    void setFileFilter(RetentionFileFilter filter);
    void setIncludeSubfolders(bool on);
    void setRemoveEmptyFolders(bool on);
    void setKeepNewestCount(qint64 count);
    void setDryRun(bool on);
    void setUseTrash(bool on);

    // The answer of the folder panel: none (cancelled) changes nothing; a refused folder sets the message
    // and keeps the folder and the preview; an accepted one takes the folder, clears the message and drops
    // the preview, also one still running.
    void applyChosenFolder(const std::optional<QString> &folder);
    // Scans the folder with the form's unsaved values and shows what a sweep would remove now.
    QCoro::Task<> runPreview();
    // The folder scan the preview runs (the service's, on a worker thread, unless replaced).
    using Scanner = std::function<QCoro::Task<QList<FolderRetentionService::FileCandidate>>(QString, bool)>;
    void setScanner(Scanner scanner) { m_scanner = std::move(scanner); }
    // Checks the folder and stores the rule with the form's age. False, with the message set, when the
    // folder is refused or the rules could not be written (the rule is then kept in memory only).
    bool save();

Q_SIGNALS:
    void changed();

private:
    void setPreviewing(bool previewing);

    FolderRetentionService &m_retention;
    Clock &m_clock;
    RetentionRule m_rule;
    qint64 m_ageValue = 1;
    kit::AgeUnit m_ageUnit = kit::AgeUnit::hours;
    qint64 m_openedValue = 1;
    kit::AgeUnit m_openedUnit = kit::AgeUnit::hours;
    std::optional<QList<FolderRetentionService::FileCandidate>> m_previewFiles;
    bool m_isPreviewing = false;
    std::optional<QString> m_validationError;
    view::RequestGeneration m_previews;
    Scanner m_scanner = &FolderRetentionService::scanFolder;
};

} // namespace vigilex
