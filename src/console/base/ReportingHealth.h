#pragma once

#include <QDateTime>
#include <QString>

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

private:
    Value m_value;
};

// How many whole days ago the last check-in was, on the local calendar: "Today", "Yesterday", "<n> days ago";
// "Unknown" without a date and for a date in the future (clocks that disagree), which no count fits.
QString lastCheckInText(const std::optional<QDateTime> &lastCheckIn, const QDateTime &now);

} // namespace vigilex
