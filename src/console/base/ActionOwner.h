#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vigilex::view {

// The owner of the work a page's button starts: it outlives every page.
//
// The main window deletes the page it leaves, but an action the user started (Update All, a capture and
// its upload, the restore after a failed delete, a command sent to each app in turn) runs to its end. Its
// work — the sends, the writes, the restore, its log lines — runs here; only showing its outcome depends on
// the page being there:
//
//     return environment.actions.run(QStringLiteral("Update All"),
//         [&updates, list, model = QPointer(this)](view::ActionOwner::Guard owner) -> QCoro::Task<> {
//             for (const auto &update : list) {
//                 co_await updates.download(update);
//                 if (!owner) co_return;          // the console itself went
//                 if (model) model->showDone(update);
//             }
//         });
//
// The work reads services (which outlive the owner) and what it captured by value, never its page; after
// every wait it returns when `!owner` and reaches its model only through a QPointer. The callable, with what
// it captured, is kept until the work ends. A work that throws (anything) is logged with its name. run() returns a task
// that finishes with the work: awaiting it is optional (a test or a model's own follow-up may), dropping it
// leaves the work running. Never write the run() call inside a co_await expression: name its task first.
class ActionOwner : public QObject
{
    Q_OBJECT
public:
    // What a running work checks after every wait: the owner is still there.
    using Guard = QPointer<ActionOwner>;
    using Work = std::function<QCoro::Task<>(Guard owner)>;

    explicit ActionOwner(QObject *parent = nullptr);
    ~ActionOwner() override;

    // Starts `work` at once and keeps it until it ends.
    QCoro::Task<> run(QString name, Work work);
    // Works started and not yet ended.
    int runningCount() const { return m_running; }

Q_SIGNALS:
    void runningCountChanged(int count);

private:
    static QCoro::Task<> keep(Guard owner, QString name, Work work);
    void setRunning(int count);

    int m_running = 0;
};

} // namespace vigilex::view
