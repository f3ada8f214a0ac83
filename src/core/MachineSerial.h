#pragma once

#include <QString>

namespace vigilex {

// The identity of this machine towards the fleet server and in every report.
//
// The DMI serial (<root>/sys/class/dmi/id/product_serial) when it is readable and not a firmware
// placeholder ("To Be Filled By O.E.M.", "Not Specified", "Default string", "0", empty, ...: compared
// after trimming, without regard to case); else the installation's machine id (<root>/etc/machine-id)
// upper-cased; else "UNKNOWN". The DMI file is readable by root only on most systems, so ordinary
// sessions use the machine id, which is stable per installation and distinct between machines.
// Read afresh on every call; callers read it once and keep it.
//
// The folder of the DMI files may be overridden by VIGILEX_DMI_DIR and the machine-id file by
// VIGILEX_MACHINE_ID_FILE. The heartbeat package reads the same two sources by the same rule (before its
// own last resort, the computer name), so every request of a machine carries one identity.
QString machineSerialNumber();
// The same rule under another root folder (fixture trees in tests). "/" gives the real machine, without
// the environment's overrides.
QString machineSerialNumber(const QString &rootDir);
// The same rule over the two given files.
QString machineSerialNumber(const QString &dmiSerialFile, const QString &machineIdFile);

} // namespace vigilex
