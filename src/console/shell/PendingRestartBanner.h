#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace vigilex {

namespace view {
class PageTick;
class TickSubscription;
} // namespace view

// The countdown to a pending restart: the whole seconds from `now` to `restartAt` (truncated toward zero, 0
// when past) as minutes and seconds, "%d:%02d" (90 s read 1:30, two hours 120:00).
QString restartCountdownText(const QDateTime &restartAt, const QDateTime &now);

// "This computer will restart at <time>", the time in the locale's short time format, local time.
QString restartTimeText(const QDateTime &restartAt);

// The banner over the main window's content while a scheduled restart is pending: "Scheduled Restart", when
// the computer restarts, the countdown (redrawn every second of the console's tick while the banner is on
// screen) and "Postpone". It is shown exactly while it holds a restart time.
class PendingRestartBanner : public QWidget
{
    Q_OBJECT
public:
    // `clock` gives the time the countdown is measured at; `tick` redraws it every second.
    PendingRestartBanner(Clock &clock, view::PageTick &tick, QWidget *parent = nullptr);
    ~PendingRestartBanner() override;

    // The pending restart's time; none hides the banner.
    void setRestartAt(const std::optional<QDateTime> &restartAt);
    const std::optional<QDateTime> &restartAt() const { return m_restartAt; }
    QString countdownText() const;
    // Whether the countdown ticks (only while the banner is on screen).
    bool isCounting() const;

Q_SIGNALS:
    // "Postpone" was pressed.
    void postponeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    Clock &m_clock;
    view::PageTick &m_tick;
    std::optional<QDateTime> m_restartAt;
    QLabel *m_timeLine;
    QLabel *m_countdown;
    QPushButton *m_postpone;
    // Held while the banner is on screen.
    std::unique_ptr<view::TickSubscription> m_ticking;
};

} // namespace vigilex
