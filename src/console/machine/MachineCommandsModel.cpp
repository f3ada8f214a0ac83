/*
 * Holds a machine page's page-level command feedback and its restart-scheduling sheet. Feedback
 * comes from two sources: a transient notice that clears itself after kPageFeedbackSeconds, and
 * the lasting outcome of the last page command; the notice takes precedence while it stands.
 * sendPageCommand brackets every send with beginPageCommand and endPageCommand, which set the
 * sending flag that canScheduleRestart checks. Scheduling a restart takes two steps:
 * beginRestartSchedule opens the sheet with a target and a default date, and scheduleRestart
 * consumes both.
 */
#include "console/machine/MachineCommandsModel.h"

#include "console/base/TransientText.h"
#include "console/kit/Formatters.h"
#include "console/machine/MachineDetailModel.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/Clock.h"
#include "records/ServerTime.h"

#include <QPointer>

#include <exception>

namespace vigilex {

MachineCommandsModel::MachineCommandsModel(MachineDetailModel &page)
    : QObject(&page), m_page(page),
      m_notice(new view::TransientText(page.clock(), std::chrono::seconds(kPageFeedbackSeconds), this)),
      m_restartDate(page.now().addSecs(3600))
{
    // Forwards every notice change, including its own expiry, as this model's changed.
    connect(m_notice, &view::TransientText::changed, this, &MachineCommandsModel::changed);
}

MachineCommandsModel::~MachineCommandsModel()
{
    m_lifetime.cancel();
}

std::optional<QString> MachineCommandsModel::commandFeedback() const
{
    // A standing notice hides the lasting outcome.
    if (!m_notice->isEmpty()) {
        return m_notice->text();
    }
    return m_commandOutcome;
}

bool MachineCommandsModel::commandFeedbackFailed() const
{
    // The failure flag comes from the same source that commandFeedback reads.
    return m_notice->isEmpty() ? m_commandOutcomeFailed : m_notice->isError();
}

QCoro::Task<> MachineCommandsModel::showCommandFeedback(QString text, FeedbackKind kind)
{
    // The outcome is dropped so that nothing older reappears when the notice expires.
    m_commandOutcome.reset();
    m_notice->show(text, kind == FeedbackKind::failure);
    // Returns when the text has been on show for its time (cleared by then unless a newer text stands).
    co_await m_page.clock().sleep(m_notice->lifetime(), m_lifetime);
}

void MachineCommandsModel::beginPageCommand()
{
    m_isSendingCommand = true;
    m_commandOutcome.reset();
    m_commandOutcomeFailed = false;
    // Clearing the notice and the outcome leaves no text while the command is sent.
    m_notice->clear();
    Q_EMIT changed();
}

void MachineCommandsModel::endPageCommand(const QString &text, bool failed)
{
    // Cleared so that the new outcome is what commandFeedback returns.
    m_notice->clear();
    m_commandOutcome = text;
    m_commandOutcomeFailed = failed;
    m_isSendingCommand = false;
    Q_EMIT changed();
}

QCoro::Task<bool> MachineCommandsModel::sendPageCommand(QString command, std::optional<QMap<QString, QString>> params,
                                                        std::function<QString(qint64)> queuedText)
{
    QPointer<MachineCommandsModel> self(this);
    beginPageCommand();
    QString outcome;
    bool queued = false;
    try {
        const FleetCommandResponse reply = co_await m_page.fleet().sendCommand(m_page.serial(), command, params);
        queued = reply.queued;
        // queuedText builds the success text from the server's command id.
        outcome = reply.queued ? queuedText(reply.commandId) : QStringLiteral("Error: Command was not queued");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("Error: ") + errorText(e);
    }
    if (!self) {
        // A destroyed model returns false without touching any member.
        co_return false;
    }
    endPageCommand(outcome, !queued);
    co_return queued;
}

QCoro::Task<> MachineCommandsModel::sendRestartNow()
{
    // While locked, nothing is sent and no feedback is shown.
    if (m_page.isLocked()) {
        co_return;
    }
    QPointer<MachineCommandsModel> self(this);
    // Named before the await: a lambda converted to std::function as a temporary of an awaited call
    // corrupts the heap with this compiler (GCC 12).
    const std::function<QString(qint64)> queuedText = [](qint64 id) {
        return QStringLiteral("Restart command queued (ID: %1)").arg(id);
    };
    const bool queued = co_await sendPageCommand(QStringLiteral("restart"), std::nullopt, queuedText);
    // The page refreshes only after a queued restart and while the model exists; the refresh is
    // not awaited.
    if (self && queued) {
        m_page.refreshAfterCommand(); // runs on by itself
    }
}

QCoro::Task<> MachineCommandsModel::queuePageCommand(QString command, QMap<QString, QString> params,
                                                     QString queuedPrefix)
{
    if (m_page.isLocked()) {
        co_return;
    }
    const std::function<QString(qint64)> queuedText = [queuedPrefix](qint64 id) {
        // For instance, a prefix ending in "(ID: " and the id 42 give a text ending in "(ID: 42)".
        return queuedPrefix + QString::number(id) + QLatin1Char(')');
    };
    co_await sendPageCommand(std::move(command), std::move(params), queuedText);
}

void MachineCommandsModel::beginRestartSchedule(RestartScheduleTarget target)
{
    // Every opening resets the date to one hour after the page's now.
    m_restartDate = m_page.now().addSecs(3600);
    m_restartTarget = std::move(target);
    Q_EMIT changed();
}

void MachineCommandsModel::endRestartSchedule()
{
    // Emits only when a sheet was open.
    if (m_restartTarget) {
        m_restartTarget.reset();
        Q_EMIT changed();
    }
}

void MachineCommandsModel::setRestartScheduleDate(const QDateTime &date)
{
    if (m_restartDate != date) {
        m_restartDate = date;
        Q_EMIT changed();
    }
}

bool MachineCommandsModel::canScheduleRestart() const
{
    // Needs an open sheet, no page command being sent, an unlocked console and a valid date
    // strictly after now.
    return m_restartTarget && !m_isSendingCommand && !m_page.isLocked() && m_restartDate.isValid() &&
           m_restartDate > m_page.now();
}

QCoro::Task<bool> MachineCommandsModel::scheduleRestart()
{
    if (!canScheduleRestart()) {
        co_return false;
    }
    QPointer<MachineCommandsModel> self(this);
    // Target and date are copied before the reset. Closing the sheet before the await makes a
    // second press fail canScheduleRestart.
    const RestartScheduleTarget target = *m_restartTarget;
    const QDateTime when = m_restartDate;
    m_restartTarget.reset();
    QMap<QString, QString> params{{QStringLiteral("scheduled_at"), internetTimeText(when)}};
    QString command = QStringLiteral("restart");
    // An app target turns the machine restart into restart_app for that bundle id.
    if (target.bundleId) {
        command = QStringLiteral("restart_app");
        params.insert(QStringLiteral("bundle_id"), *target.bundleId);
    }
    // The moment chosen at the press, in this computer's locale and zone (the reply may come later).
    const QString whenText = kit::abbreviatedDateTimeText(when);
    const std::function<QString(qint64)> queuedText = [name = target.displayName, whenText](qint64 id) {
        // For the display name "Editor" and the id 7, this gives "Editor restart scheduled for
        // <whenText> (ID: 7)".
        return QStringLiteral("%1 restart scheduled for %2 (ID: %3)").arg(name, whenText).arg(id);
    };
    co_await sendPageCommand(std::move(command), std::move(params), queuedText);
    // True whenever the model still exists, whether or not the command was queued.
    co_return !self.isNull();
}

} // namespace vigilex
