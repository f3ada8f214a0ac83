/*
 * Turns the clean-up service's rules, statuses, log entries and preview candidates into the
 * strings, rows and enabled states that the clean-up page and its rule editor show. Each function
 * maps its arguments only, and times are formatted through kit helpers in the caller's locale and
 * zone. The one side effect is that newRuleForFolder draws a fresh UUID. The three limits below
 * cap the editor's amount field and the length of the activity and preview lists; previewLines and
 * previewMoreText share the preview cap, so the "more" count starts where the list stops.
 */
#include "console/cleanup/CleanupTexts.h"

#include "console/kit/Formatters.h"

#include <QFileInfo>

#include <algorithm>

namespace vigilex::cleanup {

namespace {

// Default top of the amount field. ageFieldMaximum raises it to a larger opened value, but never
// past the unit's limit.
constexpr qint64 kFieldTop = 999;
// The most rows recentActivity returns.
constexpr qsizetype kActivityRows = 20;
// Shared by previewLines and previewMoreText: the number of lines listed, and the point past which
// "…and N more" starts counting.
constexpr qsizetype kPreviewLines = 50;

// Only exactly 1 is singular: 0 gives "0 files", 1 gives "1 file", 2 gives "2 files".
QString filesText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// Borrows RetentionRule::ageDescription so that sentences word an hour count the same way rule
// summaries do. Only maxAgeHours is set; the other fields keep their defaults.
QString ageText(qint64 maxAgeHours)
{
    RetentionRule rule;
    rule.maxAgeHours = maxAgeHours;
    return rule.ageDescription();
}

} // namespace

QString fileFilterTitle(RetentionFileFilter filter)
{
    switch (filter) {
    case RetentionFileFilter::all:
        return QStringLiteral("All Files");
    case RetentionFileFilter::images:
        return QStringLiteral("Images Only");
    case RetentionFileFilter::videos:
        return QStringLiteral("Videos Only");
    case RetentionFileFilter::media:
        return QStringLiteral("Images & Videos");
    }
    // Reached only for a value outside the four enumerators, and gives an empty title.
    return QString();
}

// The editor maps a segment index to a filter through this order in both directions, so reordering
// it changes which segment stands for which filter.
std::vector<RetentionFileFilter> fileFilterOrder()
{
    return {RetentionFileFilter::all, RetentionFileFilter::images, RetentionFileFilter::videos,
            RetentionFileFilter::media};
}

QString ruleSummary(const RetentionRule &rule)
{
    // These four parts are always present, in this order. The keep-newest part is appended only
    // when the count is positive: keepNewestCount 5 adds "Always keeps newest 5", while 0 adds
    // nothing.
    QStringList parts{
        QStringLiteral("Keeps ") + rule.ageDescription(),
        fileFilterTitle(rule.fileFilter),
        rule.includeSubfolders ? QStringLiteral("Including subfolders") : QStringLiteral("Top level only"),
        rule.useTrash ? QStringLiteral("Moves to Trash") : QStringLiteral("Deletes permanently"),
    };
    if (rule.keepNewestCount > 0) {
        parts << QStringLiteral("Always keeps newest ") + QString::number(rule.keepNewestCount);
    }
    return parts.join(QStringLiteral(" · "));
}

StatusLine ruleStatusLine(const FolderRetentionService::RuleStatus &status, const QLocale &locale,
                          const QTimeZone &zone)
{
    StatusLine line;
    // Formatted up front, but used only by the preview and removal texts.
    const QString size = kit::fileSizeText(status.freedBytes);
    // An error takes precedence over the dry-run flag: a preview run that failed shows the error,
    // not a preview line.
    if (status.error) {
        line.symbol = QStringLiteral("exclamationmark.triangle.fill");
        line.symbolColor = kit::SystemColor::orange;
        line.text = *status.error;
        line.isError = true;
    } else if (status.wasDryRun) {
        line.symbol = QStringLiteral("eye");
        line.symbolColor = kit::SystemColor::blue;
        // A removedCount below 1 gives the "nothing" text. For example, 3 files of 1.2 MB give
        // "Preview: 3 files (1.2 MB) would be removed".
        line.text = status.removedCount < 1 ? QStringLiteral("Preview: nothing to remove")
                                            : QStringLiteral("Preview: ") + filesText(status.removedCount) +
                                                  QStringLiteral(" (") + size + QStringLiteral(") would be removed");
    } else {
        line.symbol = QStringLiteral("checkmark.circle");
        line.symbolColor = kit::SystemColor::green;
        line.text = status.removedCount < 1 ? QStringLiteral("Nothing to remove")
                                            : QStringLiteral("Removed ") + filesText(status.removedCount) +
                                                  QStringLiteral(" (") + size + QStringLiteral(")");
    }
    // Without a last-run time, time stays empty.
    if (status.lastRun) {
        line.time = QStringLiteral("· ") + kit::shortTimeText(*status.lastRun, locale, zone);
    }
    return line;
}

QString lastSweepText(const std::optional<QDateTime> &lastSweep, const QLocale &locale, const QTimeZone &zone)
{
    return lastSweep ? QStringLiteral("Last sweep ") + kit::shortTimeText(*lastSweep, locale, zone) : QString();
}

// A running sweep disables the action whatever the rules say. Otherwise one enabled rule with a
// non-empty folder, in either list, is enough; two empty lists give false.
bool canSweep(const std::vector<RetentionRule> &policyRules, const std::vector<RetentionRule> &rules, bool isSweeping)
{
    if (isSweeping) {
        return false;
    }
    const auto runnable = [](const RetentionRule &rule) { return rule.enabled && !rule.folderPath.isEmpty(); };
    return std::any_of(policyRules.begin(), policyRules.end(), runnable) ||
           std::any_of(rules.begin(), rules.end(), runnable);
}

std::vector<ActivityRow> recentActivity(const QList<LogEntry> &log, const QLocale &locale, const QTimeZone &zone)
{
    std::vector<ActivityRow> rows;
    // Walks the log from its end and stops at kActivityRows. A log of 30 entries yields entries 29
    // down to 10; an empty log yields no rows.
    for (qsizetype i = log.size() - 1; i >= 0 && qsizetype(rows.size()) < kActivityRows; --i) {
        const LogEntry &entry = log.at(i);
        rows.push_back({entry.id, kit::standardTimeText(entry.date, locale, zone), entry.message});
    }
    return rows;
}

RetentionRule newRuleForFolder(const QString &folderPath)
{
    RetentionRule rule;
    // Each call creates a new id, so adding the same folder twice gives two distinct rules.
    rule.id = QUuid::createUuid();
    // The name is the path's last component, so a path ending in a separator gives an empty name.
    rule.name = QFileInfo(folderPath).fileName();
    rule.folderPath = folderPath;
    rule.enabled = true;
    // Starts in preview mode, so a new rule deletes nothing until preview is turned off.
    rule.dryRun = true;
    // 72 hours, the three days the header describes.
    rule.maxAgeHours = 72;
    rule.fileFilter = RetentionFileFilter::all;
    rule.includeSubfolders = true;
    rule.removeEmptyFolders = false;
    rule.useTrash = true;
    rule.keepNewestCount = 0;
    return rule;
}

qint64 ageFieldMaximum(kit::AgeUnit unit, qint64 openedValue)
{
    // The opened value can lift the top above 999, and the unit's limit caps it. With a limit of
    // 500, an opened 12 gives 500; with a limit of 10,000, an opened 5,000 gives 5,000 and an
    // opened 12 gives 999.
    return std::min(std::max(kFieldTop, openedValue), kit::ageLimit(unit));
}

QString ageSentence(qint64 maxAgeHours)
{
    return QStringLiteral("Files older than ") + ageText(maxAgeHours) +
           QStringLiteral(" are removed on each sweep. Sweeps run every 15 minutes.");
}

QString liveModeWarning(qint64 maxAgeHours)
{
    return QStringLiteral("Live mode: files older than ") + ageText(maxAgeHours) +
           QStringLiteral(" will be removed automatically.");
}

QString previewSummary(const QList<FolderRetentionService::FileCandidate> &files)
{
    if (files.isEmpty()) {
        return QStringLiteral("Nothing matches right now");
    }
    qint64 total = 0;
    for (const auto &file : files) {
        // Negative sizes count as 0, so they never lower the total.
        total += std::max<qint64>(0, file.size);
    }
    // The empty case returned above, so the count here is at least 1 and the text is never "0
    // files".
    return filesText(files.size()) + QStringLiteral(" · ") + kit::fileSizeText(total);
}

std::vector<PreviewLine> previewLines(const QList<FolderRetentionService::FileCandidate> &files, const QLocale &locale,
                                      const QTimeZone &zone)
{
    std::vector<PreviewLine> lines;
    // Takes only the first kPreviewLines candidates, in the order given; previewMoreText accounts
    // for the rest.
    for (qsizetype i = 0; i < files.size() && i < kPreviewLines; ++i) {
        const auto &file = files.at(i);
        // Keeps the full path next to its last component so the editor can show the name and offer
        // the path as a tooltip.
        lines.push_back({file.path, QFileInfo(file.path).fileName(),
                         kit::abbreviatedDateTimeText(file.modified, locale, zone), kit::fileSizeText(file.size)});
    }
    return lines;
}

QString previewMoreText(qsizetype fileCount)
{
    // Exactly 50 files yields an empty string; 53 yields "…and 3 more".
    if (fileCount <= kPreviewLines) {
        return QString();
    }
    return QStringLiteral("…and ") + QString::number(fileCount - kPreviewLines) + QStringLiteral(" more");
}

} // namespace vigilex::cleanup
