/*
 * Turns the engine's pause state into the header's status text, and mirrors the engine's log as a
 * list model in reverse, with the newest entry at row 0. The model copies the log once at
 * construction. On each logChanged, sync matches entry ids: rows the engine dropped are removed
 * from the bottom and new entries are inserted at the top. When the model's newest row has left
 * the log, sync falls back to a full reset.
 */
#include "console/policy/EnforcementLogModel.h"

#include "agent/enforcement/PolicyEngine.h"
#include "console/kit/Formatters.h"

namespace vigilex {

EnforcementStatus enforcementStatus(bool isPaused, const std::optional<QString> &pauseRemainingText)
{
    if (!isPaused) {
        return {false, QStringLiteral("Running"), QString()};
    }
    // The remaining text is used only when one is given, as for a timed pause. Without it the
    // field stays empty.
    return {true, QStringLiteral("Paused"),
            pauseRemainingText ? QStringLiteral("— resumes in ") + *pauseRemainingText : QString()};
}

EnforcementLogModel::EnforcementLogModel(PolicyEngine &engine, QTimeZone zone, QObject *parent)
    : QAbstractListModel(parent), m_engine(engine), m_zone(std::move(zone))
{
    const QList<LogEntry> &log = m_engine.log();
    m_rows.reserve(log.size());
    // Walks the log backwards, so the newest entry, which is at the log's end, becomes row 0.
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        m_rows.append(*it);
    }
    connect(&m_engine, &PolicyEngine::logChanged, this, &EnforcementLogModel::sync);
}

int EnforcementLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString EnforcementLogModel::timeText(int row) const
{
    return kit::standardTimeText(m_rows.at(row).date, QLocale(), m_zone);
}

QVariant EnforcementLogModel::data(const QModelIndex &index, int role) const
{
    // A row at or past the end gives an empty variant instead of reaching at().
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case MessageRole:
        return m_rows.at(index.row()).message;
    case TimeTextRole:
        return timeText(index.row());
    case Qt::AccessibleTextRole:
        // Screen readers get the time and the message as one string, "<time>, <message>".
        return timeText(index.row()) + QStringLiteral(", ") + m_rows.at(index.row()).message;
    default:
        return {};
    }
}

void EnforcementLogModel::sync()
{
    const QList<LogEntry> &log = m_engine.log();
    // The log only grows at its end and drops its oldest lines: find where the rows' newest line stands.
    qsizetype newestAt = -1;
    // Searches from the log's end, where the newest row stands unless several entries were added
    // after it.
    if (!m_rows.isEmpty()) {
        for (qsizetype i = log.size() - 1; i >= 0; --i) {
            if (log.at(i).id == m_rows.first().id) {
                newestAt = i;
                break;
            }
        }
    }
    // The newest row is no longer in the log, so every row is stale: the model resets and copies
    // the log again. An empty model falls through with newestAt at -1, so kept is 0 and the whole
    // log is inserted below.
    if (!m_rows.isEmpty() && newestAt < 0) {
        beginResetModel();
        m_rows.clear();
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            m_rows.append(*it);
        }
        endResetModel();
        return;
    }
    // Lines the engine dropped: the oldest rows, at the bottom.
    const qsizetype kept = newestAt + 1; // rows still in the log
    // Example: with 5 rows, and the newest found at log index 2, kept is 3. The three newest rows
    // stay, and rows 3 and 4 are removed.
    if (kept < m_rows.size()) {
        beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
        m_rows.resize(kept);
        endRemoveRows();
    }
    // New lines: after the rows' newest, inserted at the top, newest first.
    const qsizetype added = log.size() - kept;
    if (added > 0) {
        beginInsertRows({}, 0, int(added - 1));
        for (qsizetype i = kept; i < log.size(); ++i) {
            m_rows.prepend(log.at(i));
        }
        endInsertRows();
    }
}

} // namespace vigilex
