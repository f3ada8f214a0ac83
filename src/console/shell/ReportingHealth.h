#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

namespace vigilex {

class VigilexHeartbeatManager;

// How recent a machine's last check-in is, graded in hours: under 2 healthy, under 6 drifting, under 12
// away, under 24 not reporting, under 48 stale, otherwise offline; no time, a time in the future or an
// interval that is not a number is unknown. Never persisted or sent.
class ReportingHealth
{
public:
    enum Value { healthy, drifting, away, notReporting, stale, offline, unknown };

    constexpr ReportingHealth(Value value = unknown) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The grade of `lastSeen` at `now`.
    static ReportingHealth fromLastSeen(const std::optional<QDateTime> &lastSeen, const QDateTime &now);
    // This machine: the last successful beat of the heartbeat manager's sender; unknown without a sender.
    static ReportingHealth thisMac(const VigilexHeartbeatManager &manager, const QDateTime &now);

    // "Reporting", "Drifting", "Away", "Not reporting", "Silent over a day", "Silent over two days",
    // "No check-in yet".
    QString label() const;
    // The system symbol of the grade ("checkmark.circle.fill", ...).
    QString symbolName() const;
    // The view colour: green, yellow, orange, red (three grades) or the secondary foreground.
    QColor color() const;
    // The same mapping for the tray icon's image, except that unknown is a mid grey that shows on any
    // panel.
    QColor statusColor() const;

private:
    Value m_value;
};

// How many whole days ago the last check-in was, on the local calendar: "Today", "Yesterday", "<n> days ago";
// "Unknown" without a date and for a date in the future (clocks that disagree), which no count fits.
QString lastCheckInText(const std::optional<QDateTime> &lastCheckIn, const QDateTime &now);

// The grade's symbol in its colour, and nothing else; its accessible name and tooltip are the grade's label.
class ReportingHealthBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ReportingHealthBadge(ReportingHealth health = ReportingHealth::unknown, qreal size = 14,
                                  QWidget *parent = nullptr);

    ReportingHealth health() const { return m_health; }
    void setHealth(ReportingHealth health);

    QSize sizeHint() const override;

    // Draws the badge of `health` centred in `rect` (item delegates paint it this way, without a widget).
    static void paint(QPainter &painter, const QRectF &rect, ReportingHealth health, qreal size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportingHealth m_health;
    qreal m_size;
};

} // namespace vigilex
