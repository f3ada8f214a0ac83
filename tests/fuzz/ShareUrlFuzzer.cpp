// The addresses of network shares in device policies ("smb://server/share", "server/share"): the input is a
// share's address. A share URL has a host and one of the share schemes, and the share name taken from it
// can always serve as one folder name.

#include "fuzz/FuzzSupport.h"
#include "records/ShareRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    MonitoredShare share;
    share.address = QString::fromUtf8(fuzz::bytesOf(data, size));

    if (const auto url = share.url()) {
        fuzz::require(!url->host().isEmpty(), "a share URL without a host");
        static const QStringList schemes{QStringLiteral("smb"), QStringLiteral("cifs"), QStringLiteral("afp"),
                                         QStringLiteral("nfs")};
        fuzz::require(schemes.contains(url->scheme().toLower()), "a share URL of another scheme");
    }
    if (const auto name = share.shareName()) {
        fuzz::require(share.url().has_value(), "a share name without a URL");
        fuzz::require(isSafePathComponent(*name), "a share name that leaves its folder");
    }
    share.displayName();
    const int port = share.defaultPort();
    fuzz::require(port == 445 || port == 548 || port == 2049, "an unknown default port");
    return 0;
}
