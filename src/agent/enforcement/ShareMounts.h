#pragma once

#include "platform/NetworkShares.h"
#include "records/ShareRecords.h"

#include <optional>
#include <vector>

namespace vigilex {

// The mount point of the first mount in `table` that is this share: same server (a short name and its
// fully qualified name match each other, without regard to case) and the same whole path (percent-decoded,
// without regard to case). SMB sources read "//[user@]host/path", NFS sources "host:/path".
std::optional<QString> findMountPoint(const MonitoredShare &share, const std::vector<MountEntry> &table);

// The text for a failed mount's system error number (Linux numbering): sign-in refused, share not found,
// already mounted, too slow, cancelled, else the system's own text; "Mount failed (error <code>)" for 0
// and negative codes.
QString mountErrorMessage(int code);

} // namespace vigilex
