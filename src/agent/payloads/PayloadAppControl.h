#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace vigilex {

// What a payload deploy needs of the applications on this machine: quitting the ones that use the
// payload's folder, and opening them again afterwards. Applications are named by bundle identifier,
// compared exactly. All calls are made on the main thread.
class PayloadAppControl
{
public:
    // One running instance of an application, valid while the control lives.
    using Instance = qint64;

    virtual ~PayloadAppControl() = default;

    // Every running instance of the applications whose bundle identifier is in the list.
    virtual QList<Instance> runningInstances(const QStringList &bundleIds) = 0;
    // Asks the instance to quit, as a user would.
    virtual void requestQuit(Instance instance) = 0;
    // Ends the instance at once.
    virtual void forceQuit(Instance instance) = 0;
    virtual bool hasTerminated(Instance instance) = 0;

    // Where the application with this bundle identifier is installed; empty when it is not.
    virtual QString applicationPath(const QString &bundleId) = 0;
    // Opens the application at `path` and completes once the open has completed, whatever its outcome.
    virtual QCoro::Task<> open(QString path) = 0;
};

} // namespace vigilex
