#pragma once

// Stand-ins for the wake source and the network path monitor: the test says when the machine wakes and
// what the path is.

#include "platform/NetworkPath.h"
#include "platform/SystemWake.h"

#include <QMetaObject>

#include <optional>

namespace vigilex::test {

class FakeWakeSource final : public WakeSource
{
    Q_OBJECT
public:
    bool isAvailable() const override { return available; }
    QString unavailableReason() const override { return available ? QString() : QStringLiteral("no sleep here"); }
    void wake() { Q_EMIT didWake(); }

    bool available = true;
};

// Reports `current` once on the turn after start() (when set), then what the test reports, while started.
class FakeNetworkPathMonitor final : public NetworkPathMonitor
{
    Q_OBJECT
public:
    bool isAvailable() const override { return available; }
    QString unavailableReason() const override { return available ? QString() : QStringLiteral("no paths here"); }
    void start() override
    {
        started = true;
        ++starts;
        const int generation = starts;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (started && generation == starts && current) {
                    Q_EMIT pathUpdated(*current);
                }
            },
            Qt::QueuedConnection);
    }
    void stop() override { started = false; }
    // A change of the path: remembered, and reported while started.
    void report(bool satisfied)
    {
        current = satisfied;
        if (started) {
            Q_EMIT pathUpdated(satisfied);
        }
    }

    bool available = true;
    bool started = false;
    int starts = 0;
    std::optional<bool> current;
};

} // namespace vigilex::test
