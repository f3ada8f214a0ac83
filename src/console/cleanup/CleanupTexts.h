#pragma once

// What the folder clean-up page and its rule editor show: texts, their order and what is enabled, as
// functions of the clean-up service's values. Times are written in the given locale and zone (the
// user's by default); nothing here reads the clock.

#include "agent/enforcement/FolderRetentionService.h"
#include "agent/enforcement/LogEntry.h"
#include "console/kit/Palette.h"
#include "console/kit/RetentionAge.h"
#include "records/RetentionRecords.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace vigilex::cleanup {

// ---- The page --------------------------------------------------------------------------------------------

// "All Files", "Images Only", "Videos Only", "Images & Videos".
QString fileFilterTitle(RetentionFileFilter filter);
// Every filter in the order the editor's picker lists them.
std::vector<RetentionFileFilter> fileFilterOrder();

// "Keeps 3 days · All Files · Including subfolders · Moves to Trash[ · Always keeps newest 5]".
QString ruleSummary(const RetentionRule &rule);

// The status line of a rule that has run: a symbol, its colour, the text, whether the text is the
// error (drawn in orange rather than the secondary colour), and the time of the run ("· 8:45 AM", empty
// when the run has no time).
struct StatusLine
{
    QString symbol;
    kit::SystemColor symbolColor = kit::SystemColor::gray;
    QString text;
    bool isError = false;
    QString time;
    bool operator==(const StatusLine &) const = default;
};
StatusLine ruleStatusLine(const FolderRetentionService::RuleStatus &status, const QLocale &locale = QLocale(),
                          const QTimeZone &zone = QTimeZone::systemTimeZone());

// "Last sweep 8:45 AM"; empty before the first sweep.
QString lastSweepText(const std::optional<QDateTime> &lastSweep, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());

// "Sweep Now" can start: no sweep runs and some rule, of either list, is enabled and has a folder.
bool canSweep(const std::vector<RetentionRule> &policyRules, const std::vector<RetentionRule> &rules, bool isSweeping);

// One row of "Recent Activity".
struct ActivityRow
{
    QUuid id;
    QString time; // hours, minutes and seconds
    QString message;
    bool operator==(const ActivityRow &) const = default;
};
// The last 20 entries of a log, newest first.
std::vector<ActivityRow> recentActivity(const QList<LogEntry> &log, const QLocale &locale = QLocale(),
                                        const QTimeZone &zone = QTimeZone::systemTimeZone());

// The rule a newly chosen folder gets: named after the folder, in preview mode, keeping 3 days of every
// kind of file, subfolders included, moving to the trash.
RetentionRule newRuleForFolder(const QString &folderPath);

// The alert of a refused folder, and the notices of writes that failed.
inline const QString refusedFolderTitle = QStringLiteral("Can't Watch That Folder");
inline const QString notSavedTitle = QStringLiteral("Rules Not Saved");
inline const QString notSavedMessage =
    QStringLiteral("The cleanup rules could not be written to disk. The change will be lost when Vigilex restarts.");
inline const QString chooseFolderMessage = QStringLiteral("Choose a folder for Vigilex to keep clean");
inline const QString watchFolderButton = QStringLiteral("Watch Folder");

// ---- The rule editor ---------------------------------------------------------------------------------------

// The amount and unit, their limits and the hours they describe: console/kit/RetentionAge.h.

// The top of the amount field's range: 999, or the amount the rule was opened with when larger, never
// beyond the unit's limit (a stored 5,000 days is shown as it is, not cut to 999).
qint64 ageFieldMaximum(kit::AgeUnit unit, qint64 openedValue);

// "Files older than 3 days are removed on each sweep. Sweeps run every 15 minutes."
QString ageSentence(qint64 maxAgeHours);
// "Live mode: files older than 3 days will be removed automatically."
QString liveModeWarning(qint64 maxAgeHours);

// "3 files · 1.2 MB", "1 file · 5 bytes", "Nothing matches right now".
QString previewSummary(const QList<FolderRetentionService::FileCandidate> &files);
// One line of the preview list: the file's name, its modification time and its size.
struct PreviewLine
{
    QString path;
    QString name;
    QString modified;
    QString size;
    bool operator==(const PreviewLine &) const = default;
};
// The first 50 files.
std::vector<PreviewLine> previewLines(const QList<FolderRetentionService::FileCandidate> &files,
                                      const QLocale &locale = QLocale(),
                                      const QTimeZone &zone = QTimeZone::systemTimeZone());
// "…and 3 more" beyond the first 50 files; empty otherwise.
QString previewMoreText(qsizetype fileCount);

inline const QString ruleNotSavedMessage =
    QStringLiteral("The rule could not be saved to disk. Check the disk and try again.");

} // namespace vigilex::cleanup
