#pragma once

#include <QString>

namespace vigilex {

// Every fixed location of the program in one place. Each has a default and an environment variable that
// overrides it, so installations and tests can point it elsewhere.
namespace AppPaths {

// Home folder ($HOME).
QString home();
// "/Applications" (VIGILEX_APPLICATIONS_DIR).
QString applicationsFolder();
// "~/Applications" (VIGILEX_USER_APPLICATIONS_DIR).
QString userApplicationsFolder();
// "/Users/Shared" (VIGILEX_SHARED_DIR): payload targets.
QString sharedFolder();
// "/Users/Shared/Morvane" (VIGILEX_MORVANE_SHARED_DIR): shared credentials files.
QString morvaneSharedFolder();
// "/Users/Shared/.vigilex-backups" (VIGILEX_BACKUPS_DIR): payload backups.
QString payloadBackupsFolder();
// $XDG_DATA_HOME/QUAVVigilex (VIGILEX_APP_SUPPORT_DIR): the program's JSON files.
QString applicationSupport();
// $XDG_DATA_HOME/QUAVVigilex/Backups (VIGILEX_APP_BACKUPS_DIR): copies of app bundles replaced by updates,
// with their manifest. Not created here.
QString appBackupsFolder();
// $XDG_CACHE_HOME/QUAVVigilex/updates (VIGILEX_UPDATE_STAGING_DIR): one private folder per update download
// or install. Not created here.
QString updateStagingFolder();
// $XDG_CONFIG_HOME/QUAVVigilex (VIGILEX_CONFIG_DIR): the user defaults file.
QString configFolder();
// $XDG_CONFIG_HOME (falls back to ~/.config).
QString xdgConfigHome();
// $XDG_DATA_HOME (falls back to ~/.local/share).
QString xdgDataHome();
// $XDG_CACHE_HOME (falls back to ~/.cache).
QString xdgCacheHome();
// A 0700 folder of our own on disk for private temporary files, large ones included (payload bodies and
// downloaded archives): $XDG_CACHE_HOME/QUAVVigilex (VIGILEX_PRIVATE_TMP_DIR), created on use. Never the
// runtime folder, which is usually small and held in memory. Empty when it cannot be created.
QString privateTempFolder();
// A 0700 folder of our own for small per-session files (the single-instance lock and socket):
// $XDG_RUNTIME_DIR/quav-vigilex, else /tmp/quav-vigilex-<uid> (VIGILEX_RUNTIME_DIR), created on use.
// Empty when it cannot be created.
QString runtimeFolder();

} // namespace AppPaths
} // namespace vigilex
