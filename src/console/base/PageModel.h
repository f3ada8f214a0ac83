#pragma once

#include "console/base/RequestGeneration.h"
#include "core/ServiceLoop.h"

#include <QObject>

namespace vigilex {

class Clock;

namespace view {

// The asynchronous model of a page: what the page shows, the loads that fill it and the page's actions.
//
// The page starts it when shown and stops it when hidden (view::Page does both). start() runs the page's
// loop on the injected clock: pass() at once, then again after the pause it returns; a model without a loop
// keeps the default pass, which ends it at once. stop() ends the loop and makes every reply still on its
// way stale (loads()). A model emits changed() whenever what it shows really changed; the page reads it
// again then.
//
// A load numbers its request and applies the reply only while it is the newest:
//
//     const QPointer self(this);
//     const quint64 mine = loads().next();
//     auto reply = co_await ...;
//     if (!self || !loads().isCurrent(mine)) co_return;
class PageModel : public QObject
{
    Q_OBJECT
public:
    explicit PageModel(Clock &clock, QObject *parent = nullptr);
    ~PageModel() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // Whether a pass of the page's loop is under way (one of a stopped model may still be returning).
    bool isPassing() const { return m_loop.isPassing(); }

    Clock &clock() const { return m_clock; }

Q_SIGNALS:
    void changed();
    // The model started or stopped.
    void runningChanged(bool running);

protected:
    // One pass of the page's loop: loads what the page shows and returns the pause before the next pass,
    // or no value to end the loop (the default: a page without a loop).
    virtual QCoro::Task<NextPass> pass(CancelToken token);
    // Called when the model starts, before the first pass, and when it stops, after the loop ended.
    virtual void started() {}
    virtual void stopped() {}

    RequestGeneration &loads() { return m_loads; }
    const ServiceLoop &loop() const { return m_loop; }
    void notifyChanged() { Q_EMIT changed(); }

private:
    Clock &m_clock;
    ServiceLoop m_loop;
    RequestGeneration m_loads;
    bool m_running = false;
};

} // namespace view
} // namespace vigilex
