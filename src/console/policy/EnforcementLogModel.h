#pragma once

#include "agent/enforcement/LogEntry.h"

#include <QAbstractListModel>
#include <QColor>
#include <QTimeZone>

#include <optional>

namespace vigilex {

class PolicyEngine;

// The header of the enforcement log: "Paused" with an orange dot (and "— resumes in <t>" for a timed
// pause), or "Running" with a green dot.
struct EnforcementStatus
{
    bool paused = false;
    QString text;      // "Paused" / "Running"
    QString remaining; // "— resumes in 45m", or empty
    bool operator==(const EnforcementStatus &) const = default;
};
EnforcementStatus enforcementStatus(bool isPaused, const std::optional<QString> &pauseRemainingText);

// The policy engine's log as a list, newest first, one row per entry (keyed by its id). It follows the
// engine in place: new lines are inserted at the top and the lines the engine dropped are removed from
// the bottom. The time of day is written in the locale's standard time style in `zone`.
class EnforcementLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TimeTextRole = Qt::UserRole + 1,
        MessageRole,
    };

    static inline const QString emptyTitle = QStringLiteral("No Log Entries");
    static inline const QString emptySymbol = QStringLiteral("list.bullet.clipboard");
    static inline const QString emptyMessage = QStringLiteral("Enforcement actions will appear here as they occur.");

    explicit EnforcementLogModel(PolicyEngine &engine, QTimeZone zone = QTimeZone::systemTimeZone(),
                                 QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const LogEntry &entryAt(int row) const { return m_rows.at(row); }
    QString timeText(int row) const;

private:
    void sync();

    PolicyEngine &m_engine;
    QTimeZone m_zone;
    QList<LogEntry> m_rows; // newest first
};

} // namespace vigilex
