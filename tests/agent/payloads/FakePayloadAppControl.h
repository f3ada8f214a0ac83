/*
 * Stands in for PayloadAppControl with an in-memory map of numbered instances that addRunning
 * fills and the overrides read and change. Each quit request, force quit and open is appended to a
 * public list for the test to check. A quit request stops an instance unless it was added with
 * ignoresQuit, so only forceQuit ends such an instance. hasTerminated reads the running flag, and
 * applicationPath looks the bundle id up in installed.
 */
#pragma once

#include "agent/payloads/PayloadAppControl.h"

#include <QMap>

#include <map>

namespace vigilex::test {

// Applications as a test arranges them: running instances that quit when asked (or ignore it), and
// installed locations. Records every request.
class FakePayloadAppControl final : public PayloadAppControl
{
public:
    struct App
    {
        QString bundleId;
        bool running = true;
        bool ignoresQuit = false;
    };

    Instance addRunning(const QString &bundleId, bool ignoresQuit = false)
    {
        // Numbers start at 100 and go up by one per call, so the first two instances are 100 and
        // 101 and no number is reused.
        const Instance instance = m_next++;
        apps[instance] = App{bundleId, true, ignoresQuit};
        return instance;
    }

    QList<Instance> runningInstances(const QStringList &bundleIds) override
    {
        QList<Instance> found;
        // std::map walks keys in ascending order, so matching instances come back in the order
        // they were added.
        for (const auto &[instance, app] : apps) {
            if (app.running && bundleIds.contains(app.bundleId)) {
                found.push_back(instance);
            }
        }
        return found;
    }
    void requestQuit(Instance instance) override
    {
        quitRequests.push_back(instance);
        // operator[] inserts a default App, which is running and not ignoring quits, for an
        // unknown instance, so that instance is marked stopped.
        if (!apps[instance].ignoresQuit) {
            apps[instance].running = false;
        }
    }
    void forceQuit(Instance instance) override
    {
        forceQuits.push_back(instance);
        apps[instance].running = false;
    }
    bool hasTerminated(Instance instance) override { return !apps[instance].running; }
    // A bundle id missing from installed yields an empty QString.
    QString applicationPath(const QString &bundleId) override { return installed.value(bundleId); }
    QCoro::Task<> open(QString path) override
    {
        opened.push_back(path);
        co_return;
    }

    std::map<Instance, App> apps;
    QMap<QString, QString> installed; // bundle id -> location
    QList<Instance> quitRequests;
    QList<Instance> forceQuits;
    QStringList opened;

private:
    Instance m_next = 100;
};

} // namespace vigilex::test
