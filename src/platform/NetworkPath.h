#pragma once

#include <QObject>
#include <QString>

namespace vigilex {

// Watches whether the machine has a usable network path ("satisfied") over all its interfaces.
//
// After start() it reports the current state once, on a later turn of the event loop, and then every
// change, through pathUpdated, until stop(). A report may repeat the previous state.
class NetworkPathMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether path reports can arrive here at all.
    virtual bool isAvailable() const = 0;
    // Why they cannot, in a few words, when isAvailable() is false.
    virtual QString unavailableReason() const = 0;

    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void pathUpdated(bool satisfied);
};

} // namespace vigilex
