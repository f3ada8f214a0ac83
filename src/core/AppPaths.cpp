/*
 * Resolves each fixed location at call time, with nothing cached. A non-empty environment variable
 * wins and is cleaned; otherwise a default is used, often built on another location. Changing HOME
 * or an XDG variable therefore moves every path built on it, unless that path has its own
 * override. The private temporary folder and the runtime folder are also created on use, and come
 * back empty when creation fails.
 */
#include "core/AppPaths.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace vigilex::AppPaths {

namespace {

QString fromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset. Example: "/srv//shared/" becomes "/srv/shared". The
    // fallback is returned as given.
    return value.isEmpty() ? fallback : QDir::cleanPath(value);
}

} // namespace

QString home()
{
    // When HOME is empty, QDir::homePath() supplies the home folder.
    return fromEnv("HOME", QDir::homePath());
}

QString applicationsFolder()
{
    return fromEnv("VIGILEX_APPLICATIONS_DIR", QStringLiteral("/Applications"));
}

QString userApplicationsFolder()
{
    return fromEnv("VIGILEX_USER_APPLICATIONS_DIR", home() + QStringLiteral("/Applications"));
}

QString sharedFolder()
{
    return fromEnv("VIGILEX_SHARED_DIR", QStringLiteral("/Users/Shared"));
}

QString morvaneSharedFolder()
{
    // This follows VIGILEX_SHARED_DIR unless its own variable is set.
    return fromEnv("VIGILEX_MORVANE_SHARED_DIR", sharedFolder() + QStringLiteral("/Morvane"));
}

QString payloadBackupsFolder()
{
    return fromEnv("VIGILEX_BACKUPS_DIR", sharedFolder() + QStringLiteral("/.vigilex-backups"));
}

QString xdgConfigHome()
{
    return fromEnv("XDG_CONFIG_HOME", home() + QStringLiteral("/.config"));
}

QString xdgDataHome()
{
    return fromEnv("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
}

QString applicationSupport()
{
    return fromEnv("VIGILEX_APP_SUPPORT_DIR", xdgDataHome() + QStringLiteral("/QUAVVigilex"));
}

QString appBackupsFolder()
{
    return fromEnv("VIGILEX_APP_BACKUPS_DIR", applicationSupport() + QStringLiteral("/Backups"));
}

QString updateStagingFolder()
{
    return fromEnv("VIGILEX_UPDATE_STAGING_DIR", xdgCacheHome() + QStringLiteral("/QUAVVigilex/updates"));
}

QString configFolder()
{
    return fromEnv("VIGILEX_CONFIG_DIR", xdgConfigHome() + QStringLiteral("/QUAVVigilex"));
}

QString xdgCacheHome()
{
    return fromEnv("XDG_CACHE_HOME", home() + QStringLiteral("/.cache"));
}

QString privateTempFolder()
{
    const QString folder = fromEnv("VIGILEX_PRIVATE_TMP_DIR", xdgCacheHome() + QStringLiteral("/QUAVVigilex"));
    // The path is handed out only when ensurePrivateFolder() reports success, so callers must
    // handle an empty result.
    return ensurePrivateFolder(folder) ? folder : QString();
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Example: with XDG_RUNTIME_DIR unset, uid 1000 and a /tmp temporary folder, the result is
    // "/tmp/quav-vigilex-1000". The uid keeps users apart in the shared temporary folder.
    const QString fallback = runtime.isEmpty()
                                 ? QDir::tempPath() + QStringLiteral("/quav-vigilex-") + QString::number(::getuid())
                                 : runtime + QStringLiteral("/quav-vigilex");
    const QString folder = fromEnv("VIGILEX_RUNTIME_DIR", QDir::cleanPath(fallback));
    return ensurePrivateFolder(folder) ? folder : QString();
}

} // namespace vigilex::AppPaths
