#pragma once

#include <QObject>
#include <QString>

namespace vigilex {

// Tells when the machine has woken from sleep.
class WakeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether wake notices can arrive here at all (the system facility behind them is reachable).
    virtual bool isAvailable() const = 0;
    // Why they cannot, in a few words, when isAvailable() is false.
    virtual QString unavailableReason() const = 0;

Q_SIGNALS:
    // The machine has just woken.
    void didWake();
};

} // namespace vigilex
