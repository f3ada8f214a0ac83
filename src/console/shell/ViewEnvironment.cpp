#include "console/shell/ViewEnvironment.h"

#include "core/AppLock.h"
#include "core/AppLog.h"
#include "core/MachineSerial.h"
#include "core/UserDefaults.h"

#include <QPointer>

namespace vigilex {

AppLock &AppLockKey::defaultValue()
{
    // Owned by the standard defaults it reads, so it goes when they are replaced and the next use makes
    // a fresh one over the new defaults.
    static QPointer<AppLock> instance;
    if (!instance) {
        UserDefaults &defaults = UserDefaults::standard();
        instance = new AppLock(defaults, machineSerialNumber(), KeychainStore::forBundle(AppLog::bundleIdentifier()),
                               &defaults);
    }
    return *instance;
}

AppLock &ViewEnvironment::lock() const
{
    return appLock ? *appLock : AppLockKey::defaultValue();
}

} // namespace vigilex
