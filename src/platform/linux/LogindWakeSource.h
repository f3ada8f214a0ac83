#pragma once

#include "platform/SystemWake.h"

namespace vigilex {

// Wake notices from logind: "PrepareForSleep" of org.freedesktop.login1.Manager on the system bus with
// the argument false (the machine has resumed) gives didWake; true (about to sleep) gives nothing. Only
// signals from the owner of the name org.freedesktop.login1 count.
class LogindWakeSource final : public WakeSource
{
    Q_OBJECT
public:
    // `busAddress` empty means the system bus.
    explicit LogindWakeSource(const QString &busAddress = {}, QObject *parent = nullptr);
    ~LogindWakeSource() override;

    bool isAvailable() const override { return m_available; }
    QString unavailableReason() const override { return m_reason; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    QString m_connectionName;
    bool m_privateConnection = false;
    bool m_available = false;
    QString m_reason;
};

} // namespace vigilex
