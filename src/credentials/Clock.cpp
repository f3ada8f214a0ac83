#include "credentials/Clock.h"

#include <QPointer>
#include <QTimeZone>
#include <QTimer>

namespace morvane {

namespace {

class TimerCall final : public ScheduledCall
{
public:
    TimerCall(std::chrono::milliseconds delay, std::function<void()> action) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(action));
        m_timer->start(delay);
    }
    // The timer may be the one whose timeout is running right now: stop it and let the event loop
    // delete it later.
    ~TimerCall() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<ScheduledCall> SystemClock::callAfter(std::chrono::milliseconds delay, std::function<void()> action)
{
    return std::make_unique<TimerCall>(delay, std::move(action));
}

} // namespace morvane
