// Version and build texts from Info.plist files and the fleet server: the input holds up to four lines
// (a release's version and build, an installed version and build). Comparison is an order: a text equals
// itself, swapping the sides turns the sign, and no release is newer than itself or than one newer than it.

#include "fuzz/FuzzSupport.h"
#include "records/VersionRules.h"

#include <QStringList>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    const QStringList parts = QString::fromUtf8(vigilex::fuzz::bytesOf(data, size)).split(QLatin1Char('\n'));
    const auto part = [&parts](qsizetype i) { return i < parts.size() ? parts.at(i) : QString(); };
    const auto optionalPart = [&parts](qsizetype i) {
        return i < parts.size() ? std::optional<QString>(parts.at(i)) : std::nullopt;
    };
    const QString version = part(0);
    const std::optional<QString> build = optionalPart(1);
    const QString installedVersion = part(2);
    const std::optional<QString> installedBuild = optionalPart(3);

    for (const QString &text : parts) {
        const QString numeric = numericVersion(text);
        fuzz::require(text.contains(numeric), "a numeric version that is not part of its text");
        fuzz::require(numericVersion(numeric) == numeric, "the numeric version of a numeric version differs");
        buildNumber(text);
        fuzz::require(compareNumerically(text, text) == 0, "a text that differs from itself");
    }
    fuzz::require(sign(compareNumerically(version, installedVersion)) ==
                      -sign(compareNumerically(installedVersion, version)),
                  "comparison is not symmetric");
    const bool newer = isNewerRelease(version, build, installedVersion, installedBuild);
    const bool older = isNewerRelease(installedVersion, installedBuild, version, build);
    fuzz::require(!(newer && older), "each release is newer than the other");
    fuzz::require(!isNewerRelease(version, build, version, build), "a release newer than itself");
    return 0;
}
