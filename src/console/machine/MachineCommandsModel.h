#pragma once

#include "platform/CancelToken.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vigilex {

class MachineDetailModel;

namespace view {
class TransientText;
}

// What the restart-schedule sheet restarts: the whole machine (no bundle id) or one app.
struct RestartScheduleTarget
{
    std::optional<QString> bundleId;
    QString displayName;

    // The bundle id, or "computer" for the machine.
    QString identity() const { return bundleId.value_or(QStringLiteral("computer")); }
    bool operator==(const RestartScheduleTarget &) const = default;
};

// The page-level commands of a machine page, over the page model: the restart now and at a chosen time, the
// sections' page-level commands (payloads), and the page's one feedback line. The line holds a command's
// outcome until the next command, or a notice (a note saved, a log collection queued) that clears itself
// after 6 seconds. Every command is refused (nothing sent) while the console is locked.
class MachineCommandsModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageFeedbackSeconds = 6;

    explicit MachineCommandsModel(MachineDetailModel &page);
    ~MachineCommandsModel() override;

    // --- the feedback line ---
    bool isSendingCommand() const { return m_isSendingCommand; }
    std::optional<QString> commandFeedback() const;
    // Whether the feedback reports a failure (kept with the text, never read from it).
    bool commandFeedbackFailed() const;
    enum class FeedbackKind { success, failure };
    // Shows `text` as the notice for 6 seconds, unless a newer text replaces it first; returns after those
    // 6 seconds.
    QCoro::Task<> showCommandFeedback(QString text, FeedbackKind kind = FeedbackKind::success);

    // --- commands ---
    // Queues "restart" for the machine now.
    QCoro::Task<> sendRestartNow();
    // Queues a page-level command (refused while locked or while another runs); a queued reply shows
    // `queuedPrefix`, the command's id and ")".
    QCoro::Task<> queuePageCommand(QString command, QMap<QString, QString> params, QString queuedPrefix);

    // --- the restart-schedule sheet ---
    const std::optional<RestartScheduleTarget> &restartScheduleTarget() const { return m_restartTarget; }
    const QDateTime &restartScheduleDate() const { return m_restartDate; }
    // Opens the sheet for a target, its date set to now plus an hour.
    void beginRestartSchedule(RestartScheduleTarget target);
    void endRestartSchedule();
    void setRestartScheduleDate(const QDateTime &date);
    // Whether the sheet's "Schedule" may be pressed: no page command runs, not locked, the date after now.
    bool canScheduleRestart() const;
    // Queues "restart" (machine) or "restart_app" (app) at restartScheduleDate; the same checks as above.
    QCoro::Task<bool> scheduleRestart();

Q_SIGNALS:
    void changed();

private:
    // Starts a page-level command: sending, no feedback.
    void beginPageCommand();
    // Ends it with its outcome.
    void endPageCommand(const QString &text, bool failed);
    // Sends a page-level command with its outcome on the feedback line (`queuedText` of the command's id
    // when queued); whether it was queued.
    // `params` none: the request carries no "params" (a restart now has none).
    QCoro::Task<bool> sendPageCommand(QString command, std::optional<QMap<QString, QString>> params,
                                      std::function<QString(qint64)> queuedText);

    MachineDetailModel &m_page;
    // Cancelled when the model goes away: the notice's wait takes it.
    CancelToken m_lifetime;
    bool m_isSendingCommand = false;
    // A command's outcome, standing until the next command; and the notices that clear themselves.
    std::optional<QString> m_commandOutcome;
    bool m_commandOutcomeFailed = false;
    view::TransientText *m_notice;
    std::optional<RestartScheduleTarget> m_restartTarget;
    QDateTime m_restartDate;
};

} // namespace vigilex
